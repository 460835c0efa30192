// The page-fetch core's receive path on arbitrary answers, cut into arbitrary reads.
// Input: records of one length byte and that many bytes, each record one read; a length
// byte of 0 makes the peer close the connection instead. Checks: the page source is handed
// over at most once per fetch, and what the core holds stays within its limits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/info_download_socket_core.h"

namespace {

class Core : public yomi::InfoDownloadCore {
 public:
  int soces = 0;
  bool open = false;
  size_t connects = 0, connected = 0;

  void ConnectIfPending() {
    if (open && connected < connects) {
      ++connected;
      Event_Connected();
    }
  }

 protected:
  void TransportConnect(const yomi::InfoConnectTarget&) override {
    ++connects;
    open = true;
  }
  void TransportWrite(const std::string&) override {}
  void TransportClose() override { open = false; }
  void RaiseSoce(const std::string& source) override {
    if (++soces > 1) __builtin_trap();
    if (source.size() > kSourceCap + 2 * kHeaderBlockCap + 70000) __builtin_trap();
  }
  void RaiseDownloadError(int64_t, const std::string&, const std::string&, const std::string&,
                          const std::string&) override {
    soces = 0;  // the failure reset the socket; a new fetch may hand over again
  }
  void ShowMessage(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  Core c;
  c.MP_Initialize();
  c.HTTP11Check = true;
  c.p_ContentsCheck = !in.empty() && (in[0] & 1) == 0;
  c.SetCookie = {"own=1"};
  c.MP_DownloadStart("https://u:p@ssl.syosetu.com/login/login/", "", "", 0, "");
  c.ConnectIfPending();
  size_t pos = in.empty() ? 0 : 1;
  while (pos < in.size()) {
    const size_t len = static_cast<unsigned char>(in[pos++]);
    if (!c.open) break;
    if (len == 0) {
      c.Event_Error(yomi::InfoDownloadCore::kClosedByPeer);
      break;
    }
    std::string_view read = in.substr(pos, len);
    pos += read.size();
    c.Event_DataAvailable(read);
    if (c.ChunkBuffer.size() > 2 * yomi::InfoDownloadCore::kChunkLineCap + 256) __builtin_trap();
    if (c.p_Buffer().size() > yomi::InfoDownloadCore::kSourceCap + 2 * yomi::InfoDownloadCore::kHeaderBlockCap + 512)
      __builtin_trap();
    c.ConnectIfPending();
  }
  return 0;
}
