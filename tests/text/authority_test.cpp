// The one reading of an address's authority that the sockets, the cookie jar and the origin
// checks share.
#include <gtest/gtest.h>

#include <string>

#include "text/authority.h"

namespace yomi {
namespace {

struct GoodCase {
  std::string address;
  std::string scheme, userInfo;  // userInfo "-": none
  std::string headerHost, originHost, connectHost;
  int64_t port, effectivePort;
  std::string rest;  // what follows the authority
};

TEST(Authority, ReadsSchemeUserInfoHostAndPort) {
  const GoodCase cases[] = {
      {"http://a.test/x", "http", "-", "a.test", "a.test", "a.test", 0, 80, "/x"},
      {"HTTPS://A.Test/x", "https", "-", "A.Test", "a.test", "A.Test", 0, 443, "/x"},
      {"https://a.test:8443/x?q#f", "https", "-", "a.test", "a.test", "a.test", 8443, 8443,
       "/x?q#f"},
      {"http://a.test:08080", "http", "-", "a.test", "a.test", "a.test", 8080, 8080, ""},
      {"http://a.test:/x", "http", "-", "a.test", "a.test", "a.test", 0, 80, "/x"},
      // A port of 0 or below stands for the scheme's default.
      {"https://a.test:0/p", "https", "-", "a.test", "a.test", "a.test", 0, 443, "/p"},
      {"http://a.test:-1/p", "http", "-", "a.test", "a.test", "a.test", 0, 80, "/p"},
      {"ftp://f.test/x", "ftp", "-", "f.test", "f.test", "f.test", 0, 0, "/x"},
      {"http://127.0.0.1:8/x", "http", "-", "127.0.0.1", "127.0.0.1", "127.0.0.1", 8, 8, "/x"},
      // The user information ends at the last "@" before the path.
      {"http://u:p:q@a.test/x@y", "http", "u:p:q", "a.test", "a.test", "a.test", 0, 80, "/x@y"},
      {"https://a@evil.test@ssl.syosetu.com/p", "https", "a@evil.test", "ssl.syosetu.com",
       "ssl.syosetu.com", "ssl.syosetu.com", 0, 443, "/p"},
      {"http://@a.test/", "http", "", "a.test", "a.test", "a.test", 0, 80, "/"},
      // A query or a fragment ends the authority: an "@" after it is no user information.
      {"https://ssl.syosetu.com?@evil.test/", "https", "-", "ssl.syosetu.com", "ssl.syosetu.com",
       "ssl.syosetu.com", 0, 443, "?@evil.test/"},
      {"http://a.test#@evil.test/", "http", "-", "a.test", "a.test", "a.test", 0, 80,
       "#@evil.test/"},
      // IP literals keep their brackets in the Host header and the jar; only a port may
      // follow them. A connection goes to the address inside.
      {"http://[::1]/x", "http", "-", "[::1]", "[::1]", "::1", 0, 80, "/x"},
      {"http://u@[FE80::1]:8080/x", "http", "u", "[FE80::1]", "[fe80::1]", "FE80::1", 8080, 8080,
       "/x"},
      {"https://[::1]:?q", "https", "-", "[::1]", "[::1]", "::1", 0, 443, "?q"},
      {"http://[::ffff:127.0.0.1]:81/", "http", "-", "[::ffff:127.0.0.1]", "[::ffff:127.0.0.1]",
       "::ffff:127.0.0.1", 81, 81, "/"},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.address);
    const std::optional<Authority> a = ParseAuthority(c.address);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->scheme, c.scheme);
    EXPECT_EQ(a->hasUserInfo ? a->userInfo : "-", c.userInfo);
    EXPECT_EQ(a->headerHost, c.headerHost);
    EXPECT_EQ(a->originHost, c.originHost);
    EXPECT_EQ(a->connectHost, c.connectHost);
    EXPECT_EQ(a->port, c.port);
    EXPECT_EQ(a->effectivePort, c.effectivePort);
    EXPECT_EQ(c.address.substr(a->span.end), c.rest);
    EXPECT_EQ(c.address.substr(a->span.hostBegin, a->span.end - a->span.hostBegin), a->hostPort);
    // The connect host written back as an authority is the host the request names.
    EXPECT_EQ(AuthorityHost(a->connectHost), a->headerHost);
  }
}

TEST(Authority, RefusesWhatReadersCouldTakeApartDifferently) {
  const char* const bad[] = {
      // Text after "]" that is not a port.
      "http://[ssl.syos]tu.com/in",
      "http://[x]:80junk/",
      "http://[x]80/",
      "http://[x]:8[0]/",
      "http://u@[ssl.syos]tu.com@[ssl.syos]ou.com/",
      // Brackets anywhere but around the host, or not closed, or empty.
      "http://a[b]c.test/",
      "http://a.test]/",
      "http://a.test:8[0]/",
      "http://[::1/x",
      "http://[]/x",
      // Anything but an IPv6 address in brackets: the connection would go to the bare name
      // while the Host header names it in brackets.
      "http://[ssl.syos]#u.com/in",
      "http://[x]/",
      "http://[ssl.syosetu.com]:443/",
      "http://[127.0.0.1]/",
      "http://[a.test:80]/",
      "http://[::1 ]/",
      "http://[::g]/",
      // No host, or a port that does not fit.
      "http:///x",
      "http://u@/x",
      "http://:80/x",
      "http://a.test:70000/x",
      // No "scheme://".
      "mailto:a@b.test",
      "//a.test/x",
      "a.test/x",
      "1http://a.test/",
      "",
  };
  for (const char* address : bad) EXPECT_FALSE(ParseAuthority(address).has_value()) << address;
}

TEST(Authority, FindsTheAuthorityOfABadAddressToo) {
  // The span alone is what user information is stripped by, also in a report of a refused
  // address.
  const std::string address = "https://u:pw@[x]tu.com/p";
  const std::optional<AuthoritySpan> span = FindAuthority(address);
  ASSERT_TRUE(span.has_value());
  EXPECT_EQ(address.substr(span->begin, span->end - span->begin), "u:pw@[x]tu.com");
  EXPECT_EQ(address.substr(span->hostBegin, span->end - span->hostBegin), "[x]tu.com");
  EXPECT_FALSE(FindAuthority("mailto:u@a.test").has_value());
}

}  // namespace
}  // namespace yomi
