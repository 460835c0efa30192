// Redirects of the page-fetch core: target resolution, the limit, the cookie jar and the
// credentials that must not leave their origin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "info_harness.h"
#include "net/url_ref.h"
#include "text/cookie.h"

namespace yomi::test {
namespace {

std::string Redirect(const std::string& location, const std::string& extra = "") {
  return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\n" + extra + "Content-Length: 0\r\n\r\n";
}

std::string RequestLine(const std::string& request) { return request.substr(0, request.find("\r\n")); }

std::string HeaderOf(const std::string& request, const std::string& name) {
  const size_t at = request.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "<none>";
  const size_t start = at + 4 + name.size();
  return request.substr(start, request.find("\r\n", start) - start);
}

// A fetch whose owner gives a cookie, with its first request written.
void StartWithOwnerCookie(InfoHarness& h, const std::string& url) {
  h.MP_Initialize();
  h.p_ContentsCheck = true;
  h.SetCookie = {"own=1"};
  h.MP_DownloadStart(url, "", "", 0, "");
  h.ConnectIfPending();
}

// Feeds an answer, brings the next connection up and returns the Cookie header it sends.
std::string CookieSentAfter(InfoHarness& h, const std::string& answer) {
  h.Feed(answer);
  h.ConnectIfPending();
  return HeaderOf(h.LastRequest(), "Cookie");
}

TEST(InfoUrl, ResolvesReferencesAsTheStandardSays) {
  const std::string base = "http://a/b/c/d;p?q";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"g", "http://a/b/c/g"},          {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},        {"/g", "http://a/g"},
      {"//g", "http://g"},              {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},      {"#s", "http://a/b/c/d;p?q"},
      {"", "http://a/b/c/d;p?q"},       {".", "http://a/b/c/"},
      {"..", "http://a/b/"},            {"../g", "http://a/b/g"},
      {"../..", "http://a/"},           {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},           {"g/../h", "http://a/b/c/h"},
      {"../a/../b", "http://a/b/b"},    {"HTTPS://Other:8443/x", "https://Other:8443/x"},
      {"ftp://f/x", "ftp://f/x"},       {"mailto:x@y", "mailto:x@y"},
  };
  for (const auto& [ref, want] : cases) EXPECT_EQ(urlref::Resolve(base, ref), want) << ref;
  EXPECT_EQ(urlref::Resolve("https://h", "x"), "https://h/x");
  EXPECT_EQ(urlref::StripUserInfo("https://u:p@h:1/a@b"), "https://h:1/a@b");
  EXPECT_EQ(urlref::StripUserInfo("https://h/a@b"), "https://h/a@b");
  EXPECT_TRUE(urlref::SameOrigin("https://H/x", "https://h:443/y"));
  EXPECT_FALSE(urlref::SameOrigin("https://h/x", "http://h/x"));
  EXPECT_FALSE(urlref::SameOrigin("https://h/x", "https://h:8443/x"));
  EXPECT_FALSE(urlref::SameOrigin("https://h/x", "https://g/x"));
}

// The origin checks and the jar read hosts as the socket does: what that reading refuses
// has no host, no origin and no cookies, and its user information is still stripped.
TEST(InfoUrl, OriginChecksAndJarRefuseWhatTheSocketRefuses) {
  for (const std::string bad : {"http://[ssl.syos]tu.com/x", "http://[x]:80junk/", "http://a[b]c/"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(urlref::HostOf(bad), "");
    EXPECT_FALSE(urlref::SameOrigin(bad, bad));
    EXPECT_FALSE(MG_Cookie(bad, bad + kCookieOriginSeparator + "k=v"));
    EXPECT_EQ(urlref::StripUserInfo("http://u:p@" + bad.substr(7)), bad);
  }
  // Host and port as the socket connects: after the last "@", up to "/", "?" or "#".
  EXPECT_EQ(urlref::HostOf("https://a@evil.test@Ssl.Syosetu.com/p"), "ssl.syosetu.com");
  EXPECT_EQ(urlref::HostOf("https://ssl.syosetu.com?@evil.test/"), "ssl.syosetu.com");
  EXPECT_TRUE(urlref::SameOrigin("http://[::1]/x", "http://[::1]:80/y"));
  EXPECT_FALSE(urlref::SameOrigin("http://[::1]/x", "http://[::1]:8080/y"));
  EXPECT_TRUE(MG_Cookie("http://[::1]:8080/y", "http://[::1]/x\x01k=v; path=/"));
}

TEST(InfoRedirect, PostIsFollowedAsGetWithoutRefererAndSourceKeepsEveryAnswer) {
  InfoHarness h;
  h.MP_Initialize();
  h.HTTP11Check = true;
  h.p_ContentsCheck = true;
  h.UserAgent = "UA";
  h.FormSendText = "a=1";
  h.MP_DownloadStart("https://a.test/login/", "", "", 0, "https://ref.test/");
  h.ConnectIfPending();
  const std::string r1 = Redirect("../done?x=1") + "moved";
  h.Feed(r1);
  ASSERT_EQ(h.connects.size(), 2u);
  h.ConnectIfPending();
  EXPECT_EQ(RequestLine(h.LastRequest()), "GET /done?x=1 HTTP/1.1");
  EXPECT_EQ(HeaderOf(h.LastRequest(), "Referer"), "<none>");
  EXPECT_EQ(HeaderOf(h.LastRequest(), "Content-Length"), "<none>");
  EXPECT_EQ(HeaderOf(h.LastRequest(), "User-Agent"), "UA");
  const std::string final = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  h.Feed(final);
  ASSERT_EQ(h.soces.size(), 1u);
  EXPECT_EQ(h.soces[0], r1 + final);
  ASSERT_EQ(h.infos.size(), 1u);
  EXPECT_EQ(h.infos[0].header, r1 + final);
  EXPECT_EQ(h.infos[0].url, "https://a.test/done?x=1");
}

TEST(InfoRedirect, ChunkedFinalAnswerKeepsEarlierHeaders) {
  InfoHarness h;
  h.StartLikeOwner("https://ssl.syosetu.com/login/login/", "narouid=a&pass=b&skip=1");
  const std::string r1 = Redirect("https://ssl.syosetu.com/", "Set-Cookie: userl=abc; path=/; domain=.syosetu.com\r\n");
  h.Feed(r1);
  h.ConnectIfPending();
  EXPECT_EQ(HeaderOf(h.LastRequest(), "Cookie"), "userl=abc; ");
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  h.FeedInPieces(head + "4\r\npage\r\n0\r\n\r\n", 3);
  ASSERT_EQ(h.soces.size(), 1u);
  EXPECT_EQ(h.soces[0], r1 + head + "page");
}

TEST(InfoRedirect, SixAreFollowedTheSeventhFails) {
  InfoHarness h;
  h.StartLikeOwner("http://a.test/0");
  for (int i = 1; i <= 6; ++i) {
    h.Feed(Redirect("/" + std::to_string(i)));
    h.ConnectIfPending();
    EXPECT_EQ(RequestLine(h.LastRequest()), "GET /" + std::to_string(i) + " HTTP/1.1");
  }
  EXPECT_TRUE(h.errors.empty());
  h.Feed(Redirect("/7"));
  ASSERT_EQ(h.errors.size(), 1u);
  EXPECT_EQ(h.errors[0].code, 16);
  EXPECT_EQ(h.connects.size(), 7u);
}

TEST(InfoRedirect, FailuresOfTheRedirectStep) {
  struct Case {
    std::string answer;
    int64_t kinsi;
    int64_t code;
  };
  const std::vector<Case> cases = {
      {Redirect("/x"), 1, 13},
      {"HTTP/1.1 301 Moved\r\nContent-Length: 0\r\n\r\n", 0, 2},
      {"HTTP/1.1 301 Moved\r\nLocation: \r\n\r\n", 0, 2},
      {"HTTP/1.1 301 Moved\r\nX-Location: /x\r\n\r\n", 0, 2},
      {Redirect("mailto:a@b.test"), 0, 2},
      {Redirect("javascript:alert(1)"), 0, 2},
      {Redirect("/a\tb"), 0, 2},
      {Redirect(std::string("/a\0b", 4)), 0, 2},
      {Redirect("http://evil.test\x7f.a.test/"), 0, 2},
      // Hosts the shared authority reader refuses.
      {Redirect("http://[ssl.syos]tu.com/in"), 0, 2},
      {Redirect("http://[ssl.syos]#u.com/in"), 0, 2},
      {Redirect("//[::1]:80junk/"), 0, 2},
      {Redirect("https://a.test:70000/"), 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    InfoHarness h;
    h.StartLikeOwner("http://a.test/p");
    h.RedirectKinsi = c.kinsi;
    h.Feed(c.answer);
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_EQ(h.errors[0].code, c.code);
    EXPECT_EQ(h.events, (std::vector<std::string>{"Soce", "DownloadError"}));
    EXPECT_EQ(h.connects.size(), 1u);
  }
}

TEST(InfoRedirect, NoCookieCrossesBetweenHostsThatOnlyBeginAlike) {
  // Text after a bracketed name would make the connection go to one host while the jar and
  // the origin checks see another: such a target ends the fetch before any cookie moves.
  struct Case {
    std::string start;
    std::vector<std::string> locations;  // each answer sets a cookie and redirects here
  };
  const std::vector<Case> cases = {
      {"https://ssl.syosetu.com/login/login/", {"http://[ssl.syos]tu.com/in", "http://[ssl.syos]ou.com/after-login"}},
      {"http://[::1]/p", {"http://[::1]x.test/q", "http://[::1]y.test/q"}},
      {"http://a.test/p", {"//[x]:80junk/", "http://[x]/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    InfoHarness h;
    h.StartLikeOwner(c.start);
    for (size_t i = 0; i < c.locations.size() && h.open; ++i) {
      h.Feed(Redirect(c.locations[i], "Set-Cookie: k" + std::to_string(i) + "=v; path=/\r\n"));
      h.ConnectIfPending();
    }
    for (const std::string& request : h.writes) EXPECT_EQ(HeaderOf(request, "Cookie"), "<none>") << request;
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_EQ(h.errors[0].code, 2);
    EXPECT_EQ(h.errors[0].url, c.start);
    EXPECT_EQ(h.connects.size(), 1u);
  }
}

TEST(InfoRedirect, FtpTargetReportsInfoAndResets) {
  InfoHarness h;
  h.StartLikeOwner("http://a.test/p");
  h.Feed(Redirect("ftp://anon:mail@f.test/pub/file.zip"));
  EXPECT_EQ(h.events, (std::vector<std::string>{"Info"}));
  EXPECT_EQ(h.infos[0].total, -1);
  EXPECT_EQ(h.infos[0].fileName, "file.zip");
  EXPECT_EQ(h.infos[0].http11, 0);
  EXPECT_EQ(h.infos[0].url, "ftp://f.test/pub/file.zip");
  EXPECT_EQ(h.p_Buffer(), "");
  EXPECT_EQ(h.connects.size(), 1u);
}

TEST(InfoRedirect, CookieJarFollowsDomainPathAndSecureRules) {
  InfoHarness h;
  h.StartLikeOwner("https://u:pw@login.a.test/start/");
  h.Feed(Redirect("https://www.a.test/next",
                  "Set-Cookie: wide=1; Domain=a.test; Path=/\r\n"
                  "set-cookie: hostonly=2; Path=/\r\n"
                  "SET-COOKIE: foreign=3; Domain=other.test; Path=/\r\n"
                  "Set-Cookie: deep=4; Path=/private\r\n"));
  h.ConnectIfPending();
  EXPECT_EQ(HeaderOf(h.LastRequest(), "Cookie"), "wide=1; ");
  // Jar entries carry the address without its user information.
  ASSERT_EQ(h.Cookie.size(), 4u);
  EXPECT_EQ(h.Cookie[0], std::string("https://login.a.test/start/\x01") + "wide=1; Domain=a.test; Path=/");

  h.Feed(Redirect("http://www.a.test/plain", "Set-Cookie: sec=5; Secure; Path=/\r\n"));
  h.ConnectIfPending();
  EXPECT_EQ(HeaderOf(h.LastRequest(), "Cookie"), "wide=1; ");  // a Secure cookie needs https

  h.Feed(Redirect("https://www.a.test/z"));
  h.ConnectIfPending();
  EXPECT_EQ(HeaderOf(h.LastRequest(), "Cookie"), "wide=1; sec=5; ");

  h.Feed(Redirect("http://login.a.test/private/x"));
  h.ConnectIfPending();
  EXPECT_EQ(HeaderOf(h.LastRequest(), "Cookie"), "wide=1; hostonly=2; foreign=3; deep=4; ");
}

TEST(InfoRedirect, OwnerCookiesStayWithTheFirstHost) {
  InfoHarness h;
  StartWithOwnerCookie(h, "https://a.test/p");
  EXPECT_EQ(HeaderOf(h.LastRequest(), "Cookie"), "own=1; ");
  h.Feed(Redirect("https://evil.test/p"));
  h.ConnectIfPending();
  EXPECT_EQ(HeaderOf(h.LastRequest(), "Cookie"), "<none>");
  h.Feed(Redirect("https://a.test/q"));
  h.ConnectIfPending();
  EXPECT_EQ(HeaderOf(h.LastRequest(), "Cookie"), "own=1; ");

  // They belong to the host, not to the folder of the first address.
  InfoHarness d;
  StartWithOwnerCookie(d, "https://a.test/deep/dir/p");
  d.Feed(Redirect("/elsewhere"));
  d.ConnectIfPending();
  EXPECT_EQ(HeaderOf(d.LastRequest(), "Cookie"), "own=1; ");
}

TEST(InfoRedirect, LoginCookiesGoOnlyOverHttpsToTheSiteDomain) {
  // The login answer sets a domain cookie and a host-only one, neither marked Secure.
  const std::string login =
      "Set-Cookie: userl=abc; path=/; domain=.syosetu.com\r\nSet-Cookie: ses=xyz; path=/\r\n";
  struct Case {
    std::string location;
    std::string host;    // where the next request goes
    std::string cookie;  // what it carries
  };
  const std::vector<Case> cases = {
      {"http://ssl.syosetu.com/after-login", "ssl.syosetu.com", "<none>"},
      {"http://ncode.syosetu.com/x", "ncode.syosetu.com", "<none>"},
      {"https://ncode.syosetu.com/x", "ncode.syosetu.com", "userl=abc; "},
      {"/after-login", "ssl.syosetu.com", "userl=abc; ses=xyz; "},
      {"https://syosetu.com.evil.test/", "syosetu.com.evil.test", "<none>"},
      // The host is what follows the last "@", and a query does not end the path early.
      {"https://a@evil.test@ssl.syosetu.com/p", "ssl.syosetu.com", "userl=abc; ses=xyz; "},
      {"https://ssl.syosetu.com?@evil.test/", "ssl.syosetu.com", "userl=abc; ses=xyz; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    InfoHarness h;
    h.StartLikeOwner("https://ssl.syosetu.com/login/login/", "narouid=a&pass=b&skip=1");
    EXPECT_EQ(CookieSentAfter(h, Redirect(c.location, login)), c.cookie);
    ASSERT_EQ(h.connects.size(), 2u);
    EXPECT_EQ(h.connects.back().host, c.host);
  }
}

TEST(InfoRedirect, SiteCookiesStayInTheSiteDomainWhateverTheirAttributes) {
  InfoHarness h;
  h.StartLikeOwner("https://ssl.syosetu.com/login/login/");
  EXPECT_EQ(CookieSentAfter(h, Redirect("https://ncode.syosetu.com/a", "Set-Cookie: wide=1; Domain=com; Path=/\r\n")),
            "wide=1; ");
  EXPECT_EQ(CookieSentAfter(h, Redirect("https://other.com/b")), "<none>");

  // A cookie another host set keeps the ordinary rules, plain http included.
  InfoHarness o;
  o.StartLikeOwner("http://a.test/p");
  EXPECT_EQ(CookieSentAfter(o, Redirect("http://a.test/q", "Set-Cookie: k=1; Path=/\r\n")), "k=1; ");
}

TEST(InfoRedirect, OwnerCookiesGoOnlyToTheFirstOrigin) {
  struct Case {
    std::string location;
    bool sent;
  };
  const std::vector<Case> cases = {
      {"/q", true},
      {"https://A.TEST:443/q", true},
      {"http://a.test/q", false},
      {"https://a.test:8443/q", false},
      {"https://b.a.test/q", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    InfoHarness h;
    StartWithOwnerCookie(h, "https://a.test/p");
    EXPECT_EQ(CookieSentAfter(h, Redirect(c.location)), c.sent ? "own=1; " : "<none>");
  }
}

TEST(InfoRedirect, ABareHostAsksForItsRoot) {
  InfoHarness h;
  h.StartLikeOwner("https://a.test/p");
  h.Feed(Redirect("https://b.test"));
  h.ConnectIfPending();
  EXPECT_EQ(RequestLine(h.LastRequest()), "GET / HTTP/1.1");
  h.Feed(Redirect("https://c.test?x=1"));
  h.ConnectIfPending();
  EXPECT_EQ(RequestLine(h.LastRequest()), "GET /?x=1 HTTP/1.1");
  EXPECT_EQ(h.connects.back().host, "c.test");
}

TEST(InfoRedirect, CredentialsDoNotFollowToAnotherOrigin) {
  struct Case {
    std::string target;
    bool keeps;
  };
  const std::vector<Case> cases = {
      {"/same", true},
      {"https://a.test:443/x", true},
      {"http://a.test/x", false},
      {"https://a.test:8443/x", false},
      {"https://b.test/x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    InfoHarness h;
    h.StartLikeOwner("https://user:secret9@a.test/p");
    EXPECT_NE(HeaderOf(h.LastRequest(), "Authorization"), "<none>");
    h.Feed(Redirect(c.target));
    h.ConnectIfPending();
    EXPECT_EQ(HeaderOf(h.LastRequest(), "Authorization") != "<none>", c.keeps);
    EXPECT_EQ(h.LastRequest().find("secret9"), std::string::npos);
  }
}

TEST(InfoRedirect, HostHeaderCarriesANonDefaultPort) {
  InfoHarness h;
  h.StartLikeOwner("https://a.test/p");
  EXPECT_EQ(HeaderOf(h.LastRequest(), "Host"), "a.test");
  h.Feed(Redirect("https://a.test:8443/q"));
  h.ConnectIfPending();
  EXPECT_EQ(HeaderOf(h.LastRequest(), "Host"), "a.test:8443");
  EXPECT_EQ(h.connects.back().port, 8443);
  EXPECT_TRUE(h.connects.back().tls);
  h.Feed(Redirect("HTTP://b.test:80/r"));
  h.ConnectIfPending();
  EXPECT_EQ(HeaderOf(h.LastRequest(), "Host"), "b.test");
  EXPECT_FALSE(h.connects.back().tls);
  h.Feed(Redirect("http://[::1]:8080/s"));
  h.ConnectIfPending();
  EXPECT_EQ(HeaderOf(h.LastRequest(), "Host"), "[::1]:8080");
  EXPECT_EQ(h.connects.back().host, "::1");
  EXPECT_EQ(h.connects.back().port, 8080);
}

TEST(InfoRedirect, HeaderSplitAcrossReadsStillRedirects) {
  const std::string answer = Redirect("/next", "Set-Cookie: k=v\r\n");
  for (size_t cut = 1; cut < answer.size(); ++cut) {
    InfoHarness h;
    h.StartLikeOwner("http://a.test/p");
    h.Feed(answer, {cut});
    ASSERT_EQ(h.connects.size(), 2u) << cut;
    h.ConnectIfPending();
    ASSERT_EQ(RequestLine(h.LastRequest()), "GET /next HTTP/1.1") << cut;
    ASSERT_EQ(HeaderOf(h.LastRequest(), "Cookie"), "k=v; ") << cut;
  }
}

}  // namespace
}  // namespace yomi::test
