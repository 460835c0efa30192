// The CONNECT request to a proxy and the reading of its answer, shared by both own sockets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/proxy_tunnel.h"

namespace yomi {
namespace {

// The port follows the host after a colon, and an IPv6 literal such as ::1 is bracketed so its own
// colons stay apart from the port; the same authority fills the Host header.
TEST(ProxyTunnel, RequestNamesTheHostAsAnAuthority) {
  EXPECT_EQ(TunnelRequest("ncode.syosetu.com", 443),
            "CONNECT ncode.syosetu.com:443 HTTP/1.1\r\nHost: ncode.syosetu.com:443\r\n\r\n");
  EXPECT_EQ(TunnelRequest("::1", 8443), "CONNECT [::1]:8443 HTTP/1.1\r\nHost: [::1]:8443\r\n\r\n");
}

// Each case feeds its pieces in order to a fresh TunnelReply; every piece but the last must leave
// it Incomplete, and the last piece decides the outcome. A 64 KiB piece without the blank line
// ends in Refused instead of waiting for more.
TEST(ProxyTunnel, AnswersInPieces) {
  using Outcome = TunnelReply::Outcome;
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    Outcome last;
  };
  const Case cases[] = {
      {"200 at once", {"HTTP/1.1 200 Connection established\r\n\r\n"}, Outcome::Open},
      {"any 2xx, head split", {"HTTP/1.0 2", "04 No Content\r\nVia: p\r", "\n\r\n"}, Outcome::Open},
      {"refused", {"HTTP/1.1 403 Forbidden\r\n\r\n"}, Outcome::Refused},
      {"authentication asked", {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n"}, Outcome::Refused},
      {"not HTTP", {"SSH-2.0-x\r\n\r\n"}, Outcome::Refused},
      {"too short", {"HTTP/1.1\r\n\r\n"}, Outcome::Refused},
      {"head not yet complete", {"HTTP/1.1 200 OK\r\n"}, Outcome::Incomplete},
      {"a head without end past 64 KiB", {"HTTP/1.1 200 OK\r\n", std::string(64 * 1024, 'x')}, Outcome::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TunnelReply reply;
    // Starts as Incomplete, so a case with no pieces would expect Incomplete.
    Outcome got = Outcome::Incomplete;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      got = reply.Add(c.pieces[i]);
      if (i + 1 < c.pieces.size()) EXPECT_EQ(got, Outcome::Incomplete);
    }
    EXPECT_EQ(got, c.last);
  }
}

}  // namespace
}  // namespace yomi
