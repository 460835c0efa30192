// The page-fetch core on arbitrary answers, cut into arbitrary reads, with every request it
// writes read back and checked (wire_check.h).
// Input: one settings byte, then records of one length byte and that many bytes, each
// record one read; a length byte of 0 makes the peer close the connection instead.
// Settings: bit 0 off collects the page source; bit 1 posts a form; bit 2 starts on a plain
// http work page instead of the https login page. Checks: the page source is handed over at
// most once per fetch, what the core holds stays within its limits, and what it writes
// keeps the request rules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/wire_check.h"
#include "net/info_download_socket_core.h"
#include "text/authority.h"

namespace {

constexpr const char* kOwnerCredentials = "owner:Secret-0wn3r";
constexpr const char* kOwnerCookie = "ownerck=Own3r-cookie";

class Core : public yomi::InfoDownloadCore {
 public:
  explicit Core(fuzzwire::WireCheck& wire) : wire_(wire) {}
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
  void TransportConnect(const yomi::InfoConnectTarget& t) override {
    ++connects;
    open = true;
    // The target names the host as a connect call takes it; the origin as the address does.
    wire_.Connected(fuzzwire::MakeOrigin(t.tls, yomi::AuthorityHost(t.host), t.port));
  }
  void TransportWrite(const std::string& bytes) override { wire_.Written(bytes); }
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

 private:
  fuzzwire::WireCheck& wire_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const uint8_t flags = in.empty() ? 0 : static_cast<uint8_t>(in[0]);
  const bool plain = flags & 4;
  const fuzzwire::Origin first = plain ? fuzzwire::MakeOrigin(false, "ncode.syosetu.com", 80)
                                       : fuzzwire::MakeOrigin(true, "ssl.syosetu.com", 443);
  fuzzwire::WireCheck wire(fuzzwire::CookieForm::Pair, first, {kOwnerCookie}, kOwnerCredentials);
  Core c(wire);
  c.MP_Initialize();
  c.HTTP11Check = true;
  c.p_ContentsCheck = (flags & 1) == 0;
  c.SetCookie = {kOwnerCookie};
  if (flags & 2) c.FormSendText = "narouid=a&pass=b&skip=1";
  c.MP_DownloadStart(plain ? std::string("http://ncode.syosetu.com/n1234ab/")
                           : std::string("https://") + kOwnerCredentials + "@ssl.syosetu.com/login/login/",
                     "", "", 0, "");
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
    wire.Received(read);
    c.Event_DataAvailable(read);
    if (c.ChunkBuffer.size() > 2 * yomi::InfoDownloadCore::kChunkLineCap + 256) __builtin_trap();
    if (c.p_Buffer().size() > yomi::InfoDownloadCore::kSourceCap + 2 * yomi::InfoDownloadCore::kHeaderBlockCap + 512)
      __builtin_trap();
    c.ConnectIfPending();
  }
  wire.Check();
  return 0;
}
