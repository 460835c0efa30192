// Shared helpers of the file-download socket tests: a scripted transport that takes bytes
// in any split, an event recorder, and a temporary folder.
#pragma once
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "net/download_socket.h"
#include "support/wait.h"

namespace dltest {

// Stands in for the network. Connect records its arguments and opens, Write keeps each request as
// one string, and ReadAll hands over what Push has queued since the last read. The peer-side
// methods call the registered sink directly, so each test decides exactly where every read ends.
class FakeTransport : public DownloadTransport {
 public:
  struct ConnectCall {
    std::string host;
    int port;
    bool tls;
    std::string proxyHost;
    int proxyPort;
  };
  // Filled by SetSink. Accept, Push and PeerClose dereference it, so they may only be used after
  // SetSink has run.
  Sink* sink = nullptr;
  std::vector<ConnectCall> connects;
  std::vector<std::string> writes;
  // Holds bytes pushed but not yet read. Tests may also set it directly to leave data in the
  // connection when it closes.
  std::string pending;
  bool open = false;
  int closes = 0;

  void SetSink(Sink* s) override { sink = s; }
  void Connect(const std::string& host, int port, bool tls, const std::string& proxyHost,
               int proxyPort) override {
    connects.push_back({host, port, tls, proxyHost, proxyPort});
    open = true;
    // A new connection starts without leftover bytes from the one before.
    pending.clear();
  }
  void Write(const std::string& bytes) override { writes.push_back(bytes); }
  std::string ReadAll() override {
    std::string out;
    // The swap also empties pending, so each byte is handed over only once.
    out.swap(pending);
    return out;
  }
  void Close() override {
    // Counts only transitions from open to closed, so repeated Close calls add one.
    if (open) ++closes;
    open = false;
    pending.clear();
  }
  // The peer's side.
  void Accept() { sink->TransportConnected(); }
  // Appends, then calls the sink's data callback within this call. Several Pushes with no
  // processEvents between them arrive as separate reads.
  void Push(const std::string& bytes) {
    pending += bytes;
    sink->TransportDataAvailable();
  }
  // Reports an error code to the sink instead of closing the fake. It defaults to kDlPeerClosed,
  // and a test may pass another code.
  void PeerClose(int code = kDlPeerClosed) { sink->TransportError(code); }
};

// Every event of a socket, as text, in order.
struct Recorder {
  // One text entry per signal, in the order received. DownloadError entries carry their code, as
  // in "DownloadError 9".
  std::vector<std::string> events;
  std::vector<int64_t> errorCodes;
  std::string lastErrorUrl, lastErrorFile, lastErrorMessage;
  double lastTotal = 0, lastSaved = 0, startTotal = 0, startResume = 0;
  std::string startName;
  // Starts at -99, which no completion size takes, so a missing DownloadComplete differs from a
  // complete of size 0.
  double completeSize = -99;

  // The lambdas have no context object, so they run directly when the signal is emitted and events
  // keep emission order. They capture this, so the Recorder must stay at its address after Attach.
  void Attach(DownloadSocket& s) {
    QObject::connect(&s, &DownloadSocket::Error, [this] { events.push_back("Error"); });
    QObject::connect(&s, &DownloadSocket::Connected, [this] { events.push_back("Connected"); });
    QObject::connect(&s, &DownloadSocket::I_FileSize, [this](double t, double v) {
      events.push_back("I_FileSize");
      lastTotal = t;
      lastSaved = v;
    });
    QObject::connect(&s, &DownloadSocket::I_DownloadStart,
                     [this](double t, double r, const std::string& n) {
                       events.push_back("I_DownloadStart");
                       startTotal = t;
                       startResume = r;
                       startName = n;
                     });
    QObject::connect(&s, &DownloadSocket::DownloadComplete, [this](double size, bool) {
      events.push_back("DownloadComplete");
      completeSize = size;
    });
    QObject::connect(&s, &DownloadSocket::DownloadError,
                     [this](int64_t code, const std::string& f, const std::string& u,
                            const std::string& m) {
                       events.push_back("DownloadError " + std::to_string(code));
                       errorCodes.push_back(code);
                       lastErrorFile = f;
                       lastErrorUrl = u;
                       lastErrorMessage = m;
                     });
  }
  // A transfer has ended at the first "Error" or any "DownloadError …". rfind with position 0 is a
  // prefix test.
  bool Ended() const {
    for (const auto& e : events)
      if (e == "Error" || e.rfind("DownloadError", 0) == 0) return true;
    return false;
  }
  // The events without the progress ones.
  std::string Summary() const {
    // Leaves out I_FileSize, whose count depends on how reads are split. For example, Connected,
    // I_FileSize, I_DownloadStart gives "Connected,I_DownloadStart".
    std::string out;
    for (const auto& e : events) {
      if (e == "I_FileSize") continue;
      if (!out.empty()) out += ",";
      out += e;
    }
    return out;
  }
};

using yomi::test::WaitFor;

inline std::string ReadFile(const std::string& path) {
  // Binary mode keeps NUL and CR bytes. A file that cannot be opened yields "".
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  // Creates or truncates the file. The temporary stream is flushed and closed at the end of the
  // statement.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Produces deterministic bytes from one linear congruential step per byte, keeping its top eight
// bits. Different seeds give different bodies, and any lost or reordered byte shows up in a
// comparison.
inline std::string Pattern(size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

// A socket over a fake transport, reset and ready for settings.
struct Rig {
  // Points into the transport that sock owns, so it is valid only while sock lives.
  FakeTransport* net;
  std::unique_ptr<DownloadSocket> sock;
  Recorder rec;
  // A fresh folder per rig, removed when the rig is destroyed.
  QTemporaryDir dir;
  Rig() {
    auto t = std::make_unique<FakeTransport>();
    net = t.get();
    sock = std::make_unique<DownloadSocket>(nullptr, std::move(t));
    // The reset comes before any setting, because it sets fields such as AuthorizationOption and
    // FileBufferSize. Settings made before it would be lost.
    sock->MP_Initialize();
    // The socket gives up only in the tests that set a time-out of their own: a slow
    // machine must not end the others.
    sock->TimeOut = 2.0 * yomi::test::kEventuallyMs;
    // A fixed day, so anything that depends on the date comes out the same on every run.
    sock->p_Today = [] { return QDate(2024, 3, 7); };
    rec.Attach(*sock);
  }
  std::string Folder() const { return dir.path().toStdString(); }
  std::string Path(const std::string& name) const { return Folder() + "/" + name; }
  // No proxy and an empty referer.
  void Start(const std::string& url) { sock->MP_DownloadStart(url, Folder(), "", 0, ""); }
  // Returns "" when fewer writes exist, so a missing request fails a comparison instead of
  // indexing out of range.
  std::string Request(size_t i = 0) const { return i < net->writes.size() ? net->writes[i] : ""; }
  // Connects and answers the latest request with `answer`, split into `piece`-byte reads.
  void Answer(const std::string& answer, size_t piece = 0) {
    net->Accept();
    if (piece == 0) piece = answer.size();
    // Piece 0 sends the whole answer as one read. The loop stops once the socket has closed the
    // transport, so nothing is pushed after a refusal. For example, 23 bytes with piece 5 become
    // reads of 5, 5, 5, 5 and 3.
    for (size_t i = 0; i < answer.size() && net->open; i += piece) net->Push(answer.substr(i, piece));
  }
  // Runs WaitFor until the recorder sees an end event or ms pass. The result tells which happened
  // first.
  bool Settle(int ms = yomi::test::kEventuallyMs) { return WaitFor([this] { return rec.Ended(); }, ms); }
};

inline std::string Ok200(const std::string& body, const std::string& extra = "") {
  // Content-Length is the body's byte count, so "data" gives 4. Extra header lines must bring
  // their own CRLF.
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
         "\r\n" + body;
}

// Frames the body in chunks of at most `chunk` bytes with hex sizes, then adds the zero chunk. For
// example, 2000 bytes at 997 give sizes 3e5, 3e5 and 6.
inline std::string Chunked(const std::string& body, size_t chunk) {
  std::string out;
  char buf[32];
  for (size_t i = 0; i < body.size(); i += chunk) {
    std::string part = body.substr(i, chunk);
    // %zx prints a size_t in lowercase hex. 32 bytes hold even 16 digits plus CRLF and the
    // terminator.
    snprintf(buf, sizeof buf, "%zx\r\n", part.size());
    out += buf + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

}  // namespace dltest

// The tests' view of the socket's protected members.
struct DownloadSocketAccess {
  static const std::string& GETurl(DownloadSocket& s) { return s.GETurl; }
  static const std::string& Host(DownloadSocket& s) { return s.Host; }
  static const std::string& TrueHost(DownloadSocket& s) { return s.TrueHost; }
  static int64_t TruePort(DownloadSocket& s) { return s.TruePort; }
  static bool ProxyCheck(DownloadSocket& s) { return s.ProxyCheck; }
  // Returns a reference so a test can set the flag, unlike the read-only accessors around it.
  static bool& CRCHashCheck(DownloadSocket& s) { return s.CRCHashCheck; }
  static int64_t RedirectCount(DownloadSocket& s) { return s.RedirectCount; }
  static const std::string& kakuchoshi(DownloadSocket& s) { return s.kakuchoshi; }
  static const std::optional<QDateTime>& ModifiedDate(DownloadSocket& s) { return s.ModifiedDate; }
  static QThreadPool& Workers(DownloadSocket& s) { return s.p_Workers; }
  static std::string URLListup(DownloadSocket& s, const std::string& t) { return s.MP_URLListup(t); }
  static std::string URLListup2(DownloadSocket& s, const std::string& t) { return s.MP_URLListup2(t); }
  static std::string URLListupMeta(DownloadSocket& s, const std::string& t) {
    return s.MP_URLListupMeta(t);
  }
  // Picks one MP_RegEX_ helper by index. Every index above 8, and any negative one, falls to
  // MP_RegEX_ContentEncoding.
  static std::string Normalise(DownloadSocket& s, int which, const std::string& t) {
    switch (which) {
      case 0: return s.MP_RegEX_META(t);
      case 1: return s.MP_RegEX_contentlength(t);
      case 2: return s.MP_RegEX_contentrange(t);
      case 3: return s.MP_RegEX_Refresh(t);
      case 4: return s.MP_RegEX_http(t);
      case 5: return s.MP_RegEX_Content_Disposition(t);
      case 6: return s.MP_RegEX_SetCookie(t);
      case 7: return s.MP_RegEX_TransferEncoding(t);
      case 8: return s.MP_RegEX_ContentType(t);
      default: return s.MP_RegEX_ContentEncoding(t);
    }
  }
};
