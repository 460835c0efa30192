/*
 * Checks `MG_Cookie`, which decides whether a stored cookie goes with a request to an address. The
 * stored entry is the address that set the cookie, then `kCookieOriginSeparator`, then the
 * Set-Cookie text. The tables cover domain and host-only matching, default and explicit paths, the
 * Secure flag, IP hosts and malformed entries or addresses, each as address-to-expected-result
 * pairs.
 */
#include <gtest/gtest.h>

#include "text/cookie.h"

namespace yomi {
namespace {

// Builds a jar entry the way the jar stores one: the origin address, the separator, then the
// cookie text.
std::string Entry(const std::string& origin, const std::string& value) {
  return origin + kCookieOriginSeparator + value;
}

// `want` is whether the cookie should be sent to `address`.
struct CookieCase {
  const char* origin;
  const char* value;
  const char* address;
  bool want;
};

// A domain attribute widens a cookie to that domain and whole-label subdomains. A leading dot,
// letter case and a user part or port in the address make no difference. The domain must cover the
// setting host: "other.test" set from login.a.test is dropped, and the cookie stays host-only on
// login.a.test.
TEST(Cookie, DomainAttributeMatchesTheDomainAndItsSubdomainsOnly) {
  const char* login = "https://login.a.test/login/";
  const CookieCase cases[] = {
      {login, "sid=1; path=/; domain=.a.test", "https://b.a.test/z", true},
      {login, "sid=1; path=/; domain=.a.test", "http://b.a.test/z", true},
      {login, "sid=1; path=/; domain=.a.test", "https://a.test/z", true},
      {login, "sid=1; path=/; domain=.a.test", "https://w.b.test/z", false},
      {login, "sid=1; Path=/; Domain=A.TEST", "https://b.a.test/z", true},
      {login, "sid=1; path=/; domain=a.test", "https://W.A.TEST/z", true},
      // A suffix that is not a whole label is another site.
      {login, "sid=1; path=/; domain=a.test", "https://w.ba.test/z", false},
      {login, "sid=1; path=/; domain=a.test", "https://evila.test/z", false},
      // A domain that does not cover the host that set it is not honoured.
      {login, "sid=1; path=/; domain=other.test", "https://other.test/z", false},
      {login, "sid=1; path=/; domain=other.test", "https://login.a.test/z", true},
      {login, "sid=1; path=/; domain=test", "https://x.test/", true},  // no public-suffix list
      // An empty domain attribute is ignored: the cookie stays with its own host.
      {login, "sid=1; path=/; domain=", "https://w.a.test/z", false},
      {login, "sid=1; domain=", "https://login.a.test/login/x", true},
      // User part and port are not part of the host.
      {login, "sid=1; domain=a.test", "https://user:pw@b.a.test/login/", true},
      {"https://w.a.test:8443/d/b.html", "sid=1", "https://w.a.test:8443/d/x", true},
      {"https://w.a.test:8443/d/b.html", "sid=1", "https://w.a.test/d/x", true},
      // A host name that only contains the domain text elsewhere.
      {login, "sid=1; domain=a.test", "https://evil.test/?a.test/", false},
      {login, "sid=1; domain=a.test", "https://a.test.evil.test/", false},
  };
  // The message names the cookie text and address of a failing row, since the origin is the same
  // for most rows.
  for (const CookieCase& c : cases)
    EXPECT_EQ(MG_Cookie(c.address, Entry(c.origin, c.value)), c.want) << c.value << " -> " << c.address;
}

TEST(Cookie, HostOnlyCookiesAndPaths) {
  const CookieCase cases[] = {
      {"https://w.a.test/d/b.html", "sid=1", "https://w.a.test/d/x", true},
      {"https://w.a.test/d/b.html", "sid=1", "https://w.a.test/d", true},
      {"https://w.a.test/d/b.html", "sid=1", "https://w.a.test/D/x", false},
      {"https://w.a.test/d/b.html", "sid=1", "https://sub.w.a.test/d/x", false},
      {"https://w.a.test/d/b.html", "sid=1", "https://xw.a.test/d/x", false},
      {"https://w.a.test/d/b.html", "sid=1", "https://w.a.test/e/x", false},
      {"https://w.a.test/d/b.html", "sid=1", "https://w.a.test/dx", false},
      {"https://w.a.test/d/b/", "sid=1", "https://w.a.test/d/b/c", true},
      {"https://w.a.test/d/b/", "sid=1", "https://w.a.test/d/c", false},
      {"https://w.a.test", "sid=1", "https://w.a.test", true},
      {"https://w.a.test", "sid=1", "https://w.a.test/any/where?q=1", true},
      {"https://w.a.test/d/b.html?x=1/2", "sid=1", "https://w.a.test/d/y", true},
      {"https://login.a.test/login/", "sid=1; path=/zz; domain=a.test", "https://b.a.test/zz/q", true},
      {"https://login.a.test/login/", "sid=1; path=/zz; domain=a.test", "https://b.a.test/zz", true},
      {"https://login.a.test/login/", "sid=1; path=/zz; domain=a.test", "https://b.a.test/zz?q", true},
      {"https://login.a.test/login/", "sid=1; path=/zz; domain=a.test", "https://b.a.test/ZZ/q", false},
      {"https://login.a.test/login/", "sid=1; path=/zz; domain=a.test", "https://b.a.test/zzz", false},
      {"https://login.a.test/login/", "sid=1; path=/zz; domain=a.test", "https://b.a.test/z/q", false},
      {"https://login.a.test/login/", "sid=1; path=/zz/; domain=a.test", "https://b.a.test/zz/q", true},
      // A path attribute not starting with "/" falls back to the folder of the origin.
      {"https://login.a.test/login/", "sid=1; path=z; domain=a.test", "https://b.a.test/z", false},
      {"https://login.a.test/login/", "sid=1; path=z; domain=a.test", "https://b.a.test/login/x", true},
      // Attributes count only after the name=value pair, by their whole name.
      {"https://w.a.test/d/b.html", "xpath=/q", "https://w.a.test/q", false},
      {"https://w.a.test/d/b.html", "a=1; xpath=/q", "https://w.a.test/q", false},
      {"https://w.a.test/d/b.html", "a=1; path=/q; path=/d", "https://w.a.test/q", false},
      {"https://w.a.test/d/b.html", "a=1; path=/d; path=/q", "https://w.a.test/q", true},
  };
  for (const CookieCase& c : cases)
    EXPECT_EQ(MG_Cookie(c.address, Entry(c.origin, c.value)), c.want)
        << c.origin << " | " << c.value << " -> " << c.address;
}

// A Secure cookie is refused over http even for the same host; without Secure, a cookie set over
// https is also sent over http.
TEST(Cookie, SecureOnlyOverHttps) {
  const std::string entry = Entry("https://w.a.test/", "sid=1; Path=/; Secure; HttpOnly");
  EXPECT_TRUE(MG_Cookie("https://w.a.test/x", entry));
  EXPECT_FALSE(MG_Cookie("http://w.a.test/x", entry));
  EXPECT_TRUE(MG_Cookie("http://w.a.test/x", Entry("https://w.a.test/", "sid=1; Path=/")));
}

// Each entry lacks a part a usable entry needs: the separator, an origin, a value, an "=" or a
// name before it, or a scheme. An empty or schemeless request address also never matches.
TEST(Cookie, MalformedEntriesNeverMatch) {
  const char* const entries[] = {"https://w.a.test/", "", "\x01sid=1", "https://w.a.test/\x01",
                                 "https://w.a.test/\x01noequals", "https://w.a.test/\x01=v",
                                 "w.a.test/\x01sid=1"};
  for (const char* e : entries) EXPECT_FALSE(MG_Cookie("https://w.a.test/", e)) << e;
  EXPECT_FALSE(MG_Cookie("", Entry("https://w.a.test/", "sid=1")));
  EXPECT_FALSE(MG_Cookie("w.a.test/x", Entry("https://w.a.test/", "sid=1")));
}

TEST(Cookie, IpHostsMatchOnlyThemselves) {
  EXPECT_TRUE(MG_Cookie("http://127.0.0.1:8080/x", Entry("http://127.0.0.1:9/", "a=1")));
  EXPECT_TRUE(MG_Cookie("http://10.0.0.1/x", Entry("http://10.0.0.1/", "a=1; domain=0.0.1")));
  EXPECT_FALSE(MG_Cookie("http://210.0.0.1/x", Entry("http://10.0.0.1/", "a=1; domain=0.0.1")));
  EXPECT_FALSE(MG_Cookie("http://110.0.0.1/x", Entry("http://10.0.0.1/", "a=1; domain=10.0.0.1")));
}

}  // namespace
}  // namespace yomi
