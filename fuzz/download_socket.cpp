// The file-download socket's receive path on arbitrary answers, cut into arbitrary reads,
// with every request it writes read back and checked (wire_check.h).
// Input: one settings byte, one byte choosing the first address, then records of one
// length byte and that many bytes, each record one read; a length byte of 0 makes the peer
// close the connection. Checks: the file never lands outside its base folder, what the
// socket buffers stays bounded, and what it writes keeps the request rules.
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/wire_check.h"
#include "net/download_socket.h"
#include "text/authority.h"

namespace fs = std::filesystem;

struct DownloadSocketAccess {
  static const std::string& FileBuffer(DownloadSocket& s) { return s.FileBuffer; }
};

namespace {

constexpr const char* kOwnerCookie = "ownerck=Own3r-cookie; path=/";

struct Start {
  const char* url;
  bool tls;
  const char* host;
  int port;
};
// The first address: a plain one with credentials and a port, the login host over https
// with credentials, and a work host of the site over plain http.
constexpr Start kStarts[] = {
    {"http://owner:Secret-0wn3r@h:8/a/b/f.bin", false, "h", 8},
    {"https://owner:Secret-0wn3r@ssl.syosetu.com/a/b/f.bin", true, "ssl.syosetu.com", 443},
    {"http://ncode.syosetu.com/a/f.bin", false, "ncode.syosetu.com", 80},
};

class Net : public DownloadTransport {
 public:
  explicit Net(fuzzwire::WireCheck& w) : wire(w) {}
  fuzzwire::WireCheck& wire;
  Sink* sink = nullptr;
  std::string pending;
  bool open = false;
  int connects = 0;
  int connected = 0;
  void SetSink(Sink* s) override { sink = s; }
  void Connect(const std::string& host, int port, bool tls, const std::string&, int) override {
    ++connects;
    open = true;
    pending.clear();
    // The transport gets the host as a connect call takes it; the origin names it as the
    // address does.
    wire.Connected(fuzzwire::MakeOrigin(tls, yomi::AuthorityHost(host), port));
  }
  void Write(const std::string& bytes) override { wire.Written(bytes); }
  std::string ReadAll() override {
    std::string out;
    out.swap(pending);
    return out;
  }
  void Close() override {
    open = false;
    pending.clear();
  }
};

std::string g_root;
bool g_ended = false;

void Settle(DownloadSocket& s) {
  for (int i = 0; i < 2000 && s.TrueDownloadCheck && !s.DownloadCheck && !g_ended; ++i) {
    QCoreApplication::processEvents();
    if (i > 10) QThread::yieldCurrentThread();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication* app = new QCoreApplication(*argc, *argv);
  (void)app;
  char tmpl[] = "/tmp/yomi-fuzz-dl-XXXXXX";
  g_root = mkdtemp(tmpl);
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_root, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string base = g_root + "/base";
  fs::remove_all(base);
  fs::create_directories(base);
  const uint8_t flags = in.empty() ? 0 : static_cast<uint8_t>(in[0]);
  const Start& start = kStarts[in.size() < 2 ? 0 : static_cast<uint8_t>(in[1]) % 3];
  fuzzwire::WireCheck wire(fuzzwire::CookieForm::Whole, fuzzwire::MakeOrigin(start.tls, start.host, start.port),
                           {kOwnerCookie}, "owner:Secret-0wn3r");
  if (flags & 0x80) {
    std::ofstream(base + "/f.bin", std::ios::binary) << "existing";
  }
  {
    auto owned = std::make_unique<Net>(wire);
    Net* net = owned.get();
    DownloadSocket s(nullptr, std::move(owned));
    g_ended = false;
    QObject::connect(&s, &DownloadSocket::Error, [] { g_ended = true; });
    QObject::connect(&s, &DownloadSocket::DownloadError,
                     [](int64_t, const std::string&, const std::string&, const std::string&) {
                       g_ended = true;
                     });
    s.MP_Initialize();
    s.DirectorySave = flags % 10;
    s.SameFileName = (flags >> 4) & 3;
    s.KakuchoshiCheck = flags & 0x40;
    s.ModifiedDateCheck = flags & 0x40;
    s.FileBufferSize = 1024;
    s.SetCookie = {kOwnerCookie};
    s.MP_DownloadStart(start.url, base, "", 0, "");
    size_t pos = std::min<size_t>(in.size(), 2);
    while (pos < in.size() && !g_ended) {
      if (net->open && net->connected < net->connects) {
        ++net->connected;
        net->sink->TransportConnected();
        continue;
      }
      if (!net->open) break;
      const size_t len = static_cast<unsigned char>(in[pos++]);
      if (len == 0) {
        net->sink->TransportError(kDlPeerClosed);
      } else {
        std::string_view read = in.substr(pos, len);
        pos += read.size();
        net->pending.append(read);
        wire.Received(read);
        net->sink->TransportDataAvailable();
        if (net->pending.size() > 70000) {  // nobody reads: a peer that waits
          net->Close();
          break;
        }
      }
      Settle(s);
      if (DownloadSocketAccess::FileBuffer(s).size() > 1024 + 256) __builtin_trap();
    }
    Settle(s);
  }
  wire.Check();
  // Nothing outside the base folder.
  for (const auto& e : fs::directory_iterator(g_root)) {
    if (e.path().filename() != "base") __builtin_trap();
  }
  return 0;
}
