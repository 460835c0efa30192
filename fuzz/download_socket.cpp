// The file-download socket's receive path on arbitrary answers, cut into arbitrary reads.
// Input: one settings byte, then records of one length byte and that many bytes, each
// record one read; a length byte of 0 makes the peer close the connection. Checks: the
// file never lands outside its base folder, and what the socket buffers stays bounded.
#include <QCoreApplication>
#include <QThread>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "net/download_socket.h"

namespace fs = std::filesystem;

struct DownloadSocketAccess {
  static const std::string& FileBuffer(DownloadSocket& s) { return s.FileBuffer; }
};

namespace {

class Net : public DownloadTransport {
 public:
  Sink* sink = nullptr;
  std::string pending;
  bool open = false;
  int connects = 0;
  int connected = 0;
  void SetSink(Sink* s) override { sink = s; }
  void Connect(const std::string&, int, bool, const std::string&, int) override {
    ++connects;
    open = true;
    pending.clear();
  }
  void Write(const std::string&) override {}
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
  if (flags & 0x80) {
    std::ofstream(base + "/f.bin", std::ios::binary) << "existing";
  }
  {
    auto owned = std::make_unique<Net>();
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
    s.MP_DownloadStart("http://u:p@h:8/a/b/f.bin", base, "", 0, "");
    size_t pos = in.empty() ? 0 : 1;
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
  // Nothing outside the base folder.
  for (const auto& e : fs::directory_iterator(g_root)) {
    if (e.path().filename() != "base") __builtin_trap();
  }
  return 0;
}
