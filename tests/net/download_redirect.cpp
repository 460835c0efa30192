// Redirects (targets, limits, cookies, credentials) and the text tables of the socket:
// reference resolution, header normalisers, link picking, safe names and folder layouts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "net/download_layout.h"
#include "net/download_socket_private.h"
#include "platform/safe_path.h"
#include "tests/net/download_test_util.h"

using namespace dltest;
using A = DownloadSocketAccess;
namespace fs = std::filesystem;

namespace {

// The address the socket asks for after a redirect answer to a request for `from`.
struct Next {
  // The host, port and TLS flag of the second connection, the one opened for the redirect target.
  std::string host;
  int port = 0;
  bool tls = false;
  // The first line of the request written on that second connection.
  std::string requestLine;
  // The first error recorded, or -1 when the transfer reported none.
  int64_t error = -1;
};

// Drives a fake-network Rig through one 302 answer and reports what the socket did next: the error
// if one was recorded, an empty Next if no second connection was opened, else that connection and
// its request line.
Next Follow(const std::string& from, const std::string& location) {
  Rig r;
  r.Start(from);
  r.Answer("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\n\r\n");
  Next n;
  if (!r.rec.errorCodes.empty()) {
    n.error = r.rec.errorCodes[0];
    return n;
  }
  if (r.net->connects.size() < 2) return n;
  n.host = r.net->connects[1].host;
  n.port = r.net->connects[1].port;
  n.tls = r.net->connects[1].tls;
  // The request on the new connection is only written once the fake connection is accepted.
  r.net->Accept();
  n.requestLine = r.Request(1).substr(0, r.Request(1).find("\r\n"));
  return n;
}

}  // namespace

// Relative targets resolve against the path of the first address, and "../" never climbs above the
// root. A query alone keeps the path, and the port follows the scheme unless given. User
// information is not carried over, and brackets are dropped from the host connected to. In the
// last case the host is the text after the last "@" before the "?", and the rest stays in the
// query.
TEST(DownloadRedirect, TargetsResolveAgainstTheAnsweringAddress) {
  struct Case {
    std::string from, location, host;
    int port;
    bool tls;
    std::string line;
  } cases[] = {
      {"http://h/a/b/c", "/x", "h", 80, false, "GET /x HTTP/1.0"},
      {"http://h/a/b/c", "x", "h", 80, false, "GET /a/b/x HTTP/1.0"},
      {"http://h/a/b/c", "./x", "h", 80, false, "GET /a/b/x HTTP/1.0"},
      {"http://h/a/b/c", "../x", "h", 80, false, "GET /a/x HTTP/1.0"},
      {"http://h/a/b/c", "../../x", "h", 80, false, "GET /x HTTP/1.0"},
      {"http://h/a/b/c", "../../../../x", "h", 80, false, "GET /x HTTP/1.0"},
      {"http://h/a/b/c", "?q=1", "h", 80, false, "GET /a/b/c?q=1 HTTP/1.0"},
      {"https://h/a/b/c", "/x", "h", 443, true, "GET /x HTTP/1.0"},
      {"https://h:8443/a", "y", "h", 8443, true, "GET /y HTTP/1.0"},
      {"http://h/a", "HTTPS://Other.example/y", "Other.example", 443, true, "GET /y HTTP/1.0"},
      {"http://h/a", "//cdn.example/z", "cdn.example", 80, false, "GET /z HTTP/1.0"},
      {"http://u:p@h/a", "/b", "h", 80, false, "GET /b HTTP/1.0"},
      {"http://h/a", "http://[::1]:8080/y", "::1", 8080, false, "GET /y HTTP/1.0"},
      {"http://h/a", "http://a@evil.example@Other.example?@evil.example/", "Other.example", 80, false,
       "GET /?@evil.example/ HTTP/1.0"},
  };
  for (const auto& c : cases) {
    Next n = Follow(c.from, c.location);
    EXPECT_EQ(n.error, -1) << c.location;
    EXPECT_EQ(n.host, c.host) << c.location;
    EXPECT_EQ(n.port, c.port) << c.location;
    EXPECT_EQ(n.tls, c.tls) << c.location;
    EXPECT_EQ(n.requestLine, c.line) << c.location;
  }
}

TEST(DownloadRedirect, OnlyHttpAndHttpsAreFollowed) {
  // The NUL case is built with an explicit length of 4, as a plain literal would end at the NUL.
  for (const std::string& loc : std::vector<std::string>{"ftp://h/x", "file:///etc/passwd", "FILE://x", "javascript:alert(1)",
                          "mailto:a@b", "", "http:///nohost", std::string("/a\0b", 4),
                          "/a\rb"}) {
    // Each of these ends the transfer with kDlBadUrl instead of a second connection.
    EXPECT_EQ(Follow("http://h/a/b", loc).error, kDlBadUrl) << loc;
  }
}

TEST(DownloadRedirect, NoCookieCrossesBetweenHostsThatOnlyBeginAlike) {
  // Text after a bracketed name would make the connection go to one host while the jar and
  // the origin checks see another: such a target ends the transfer before any cookie moves.
  struct Case {
    std::string start;
    std::vector<std::string> locations;  // each answer sets a cookie and redirects here
  } cases[] = {
      {"http://h/a", {"http://[h]x.test/in", "http://[h]y.test/f"}},
      {"http://[::1]/a", {"http://[::1]x.test/b", "http://[::1]y.test/c"}},
      {"http://h/a", {"//[x]:80junk/", "http://[x]/"}},
  };
  for (const auto& c : cases) {
    Rig r;
    r.Start(c.start);
    // The loop stops once the transfer has ended, so no answer is pushed to a finished Rig.
    for (size_t i = 0; i < c.locations.size() && !r.rec.Ended(); ++i)
      r.Answer("HTTP/1.1 302 Found\r\nSet-Cookie: k" + std::to_string(i) + "=v; path=/\r\nLocation: " +
               c.locations[i] + "\r\n\r\n");
    // When a connection is still open it is accepted, so its request is written and checked below.
    if (r.net->open) r.net->Accept();  // the last request is written
    for (const std::string& request : r.net->writes)
      EXPECT_EQ(request.find("Cookie:"), std::string::npos) << c.start << "\n" << request;
    EXPECT_EQ(r.rec.errorCodes, std::vector<int64_t>{kDlBadUrl}) << c.start;
    EXPECT_EQ(r.rec.lastErrorUrl, c.start);
    // Only the first connection is ever opened: the transfer ends on the first such target.
    EXPECT_EQ(r.net->connects.size(), 1u) << c.start;
  }
}

TEST(DownloadRedirect, Limits) {
  {
    Rig r;
    r.Start("http://h/0");
    // Seven redirect answers: six are followed and the seventh is refused.
    for (int i = 1; i <= 7; ++i) {
      r.Answer("HTTP/1.1 301 Moved\r\nLocation: /" + std::to_string(i) + "\r\n\r\n");
    }
    EXPECT_EQ(r.net->connects.size(), 7u);  // the first request and six redirects
    EXPECT_EQ(r.rec.errorCodes, std::vector<int64_t>{kDlTooManyStarts});
    // The recorded address is the one whose answer was refused, not the target it pointed to.
    EXPECT_EQ(r.rec.lastErrorUrl, "http://h/6");
  }
  {
    Rig r;
    // With RedirectKinsi set to 1, the first redirect ends the transfer with kDlRedirectForbidden.
    r.sock->RedirectKinsi = 1;
    r.Start("http://h/0");
    r.Answer("HTTP/1.1 301 Moved\r\nLocation: /1\r\n\r\n");
    EXPECT_EQ(r.rec.errorCodes, std::vector<int64_t>{kDlRedirectForbidden});
  }
}

TEST(DownloadRedirect, CookiesGoOnlyWhereTheyBelong) {
  Rig r;
  r.sock->SetCookie = {"owner=1"};
  r.Start("http://h/a/start");
  r.net->Accept();
  // Owner cookies from SetCookie go on the first request in the same "name=value; " form as jar
  // cookies.
  EXPECT_NE(r.Request(0).find("Cookie: owner=1; \r\n"), std::string::npos);
  // Same host: the redirect's cookie and the owner's go along.
  r.net->Push("HTTP/1.1 302 Found\r\nSet-Cookie: sid=abc; path=/\r\nSET-COOKIE: other=2; Path=/zzz\r\n"
              "Location: /a/next\r\n\r\n");
  r.net->Accept();
  // The jar cookie comes first and the owner cookie after it; the one with Path=/zzz does not
  // match /a/next and is not sent.
  EXPECT_NE(r.Request(1).find("Cookie: sid=abc; path=/; owner=1; \r\n"), std::string::npos)
      << r.Request(1);
  ASSERT_EQ(r.sock->Cookie.size(), 3u);
  // A jar entry is the address that set the cookie and the cookie text, joined by a 0x01 byte.
  EXPECT_EQ(r.sock->Cookie[0], "http://h/a/start\x01sid=abc; path=/");
  // Another host: none of them.
  r.net->Push("HTTP/1.1 302 Found\r\nLocation: http://elsewhere/x\r\n\r\n");
  r.net->Accept();
  EXPECT_EQ(r.Request(2).find("Cookie:"), std::string::npos) << r.Request(2);
  // A cookie whose domain does not match the host that set it is never sent.
  r.net->Push("HTTP/1.1 302 Found\r\nSet-Cookie: evil=1; Domain=h; Path=/\r\nLocation: http://h/y\r\n\r\n");
  r.net->Accept();
  // The request to h carries no trace of a cookie whose Domain attribute was just h.
  EXPECT_EQ(r.Request(3).find("evil"), std::string::npos) << r.Request(3);
}

TEST(DownloadRedirect, OwnerCookiesStayWithTheFirstHostEvenWithAnEmptyJar) {
  Rig r;
  r.sock->SetCookie = {"owner=1"};
  r.Start("http://h/a");
  r.Answer("HTTP/1.1 302 Found\r\nLocation: http://other/b\r\n\r\n");
  r.net->Accept();
  // A redirect to another host sends no owner cookie even when the jar holds nothing.
  EXPECT_EQ(r.Request(1).find("owner"), std::string::npos);
}

TEST(DownloadRedirect, OwnerCookiesGoToEveryPathOfTheFirstHost) {
  Rig r;
  r.sock->SetCookie = {"owner=1", "two=2"};
  r.Start("http://h/deep/dir/start");
  r.Answer("HTTP/1.1 302 Found\r\nLocation: /elsewhere/x\r\n\r\n");
  r.net->Accept();
  EXPECT_NE(r.Request(1).find("Cookie: owner=1; two=2; \r\n"), std::string::npos) << r.Request(1);
  // And back to the first host after a visit to another one.
  r.net->Push("HTTP/1.1 302 Found\r\nLocation: http://other/y\r\n\r\n");
  r.net->Accept();
  EXPECT_EQ(r.Request(2).find("Cookie:"), std::string::npos) << r.Request(2);
  // Host names compare without case, so "H" counts as the first host again.
  r.net->Push("HTTP/1.1 302 Found\r\nLocation: http://H/z\r\n\r\n");
  r.net->Accept();
  EXPECT_NE(r.Request(3).find("Cookie: owner=1; two=2; \r\n"), std::string::npos) << r.Request(3);
}

TEST(DownloadRedirect, OwnerCookiesGoOnlyToTheFirstOrigin) {
  struct Case {
    std::string location;
    bool sent;
  } cases[] = {{"/b", true}, {"http://H:80/b", true}, {"https://h/b", false}, {"http://h:8080/b", false}};
  for (const auto& c : cases) {
    Rig r;
    r.sock->SetCookie = {"owner=1"};
    r.Start("http://h/a");
    r.Answer("HTTP/1.1 302 Found\r\nLocation: " + c.location + "\r\n\r\n");
    r.net->Accept();
    EXPECT_EQ(r.Request(1).find("owner=1") != std::string::npos, c.sent) << c.location << "\n" << r.Request(1);
  }
}

// Cookies set over https with a domain attribute go along to another https host under that domain,
// but not over plain http nor to an unrelated domain.
TEST(DownloadRedirect, SiteCookiesGoOnlyOverHttpsToTheSiteDomain) {
  Rig r;
  r.Start("https://ssl.syosetu.com/a");
  r.Answer("HTTP/1.1 302 Found\r\nSet-Cookie: userl=abc; domain=.syosetu.com\r\nSet-Cookie: w=1; Domain=com\r\n"
           "Location: https://ncode.syosetu.com/b\r\n\r\n");
  r.net->Accept();
  EXPECT_NE(r.Request(1).find("Cookie: userl=abc; domain=.syosetu.com; w=1; Domain=com; \r\n"), std::string::npos)
      << r.Request(1);
  for (const char* elsewhere : {"http://ncode.syosetu.com/c", "https://other.com/d"}) {
    r.net->Push(std::string("HTTP/1.1 302 Found\r\nLocation: ") + elsewhere + "\r\n\r\n");
    r.net->Accept();
    // Each check looks at the latest request written.
    EXPECT_EQ(r.Request(r.net->writes.size() - 1).find("Cookie:"), std::string::npos) << elsewhere;
  }
}

TEST(DownloadRedirect, CredentialsStayWithTheirOrigin) {
  struct Case {
    std::string location;
    bool sent;
  } cases[] = {{"/same", true},
               {"http://h:80/port80", true},
               {"https://h/tls", false},
               {"http://h:8080/port", false},
               {"http://other/host", false}};
  for (const auto& c : cases) {
    Rig r;
    // Credentials in the start address go only to the same scheme, host and port.
    r.Start("http://user:pw@h/a");
    r.Answer("HTTP/1.1 302 Found\r\nLocation: " + c.location + "\r\n\r\n");
    r.net->Accept();
    EXPECT_EQ(r.Request(1).find("Authorization:") != std::string::npos, c.sent) << c.location;
  }
  // After a 401 retry, a redirect to another host carries nothing either.
  Rig r;
  r.sock->AuthorizationID = "id";
  r.sock->AuthorizationPass = "pw";
  r.sock->AuthorizationOption = 0;
  // The referrer is passed as the last argument of MP_DownloadStart.
  r.sock->MP_DownloadStart("http://h/a", r.Folder(), "", 0, "http://ref/");
  // The 401 has no WWW-Authenticate line and still leads to a retry carrying the configured
  // credentials.
  r.Answer("HTTP/1.1 401 Unauthorized\r\n\r\n");
  r.net->Accept();
  EXPECT_NE(r.Request(1).find("Authorization:"), std::string::npos);
  EXPECT_NE(r.Request(1).find("Referer: http://ref/"), std::string::npos);
  r.net->Push("HTTP/1.1 302 Found\r\nLocation: http://other/b\r\n\r\n");
  r.net->Accept();
  EXPECT_EQ(r.Request(2).find("Authorization:"), std::string::npos);
  // The Referer line is dropped together with the credentials on the move to another host.
  EXPECT_EQ(r.Request(2).find("Referer:"), std::string::npos);
}

// The fragment is dropped, dot segments are removed, a scheme in capitals comes out in lower case
// while the host keeps its case, and schemes other than http and https give an empty result.
TEST(DownloadTables, ResolveReference) {
  const std::string base = "http://h/a/b/c?q";
  struct Case {
    std::string ref, out;
  } cases[] = {{"g", "http://h/a/b/g"},       {"./g/", "http://h/a/b/g/"},
               {"/g", "http://h/g"},          {"//g", "http://g/"},
               {"?y", "http://h/a/b/c?y"},    {"g?y", "http://h/a/b/g?y"},
               {"#s", "http://h/a/b/c?q"},    {".", "http://h/a/b/"},
               {"..", "http://h/a/"},         {"../..", "http://h/"},
               {"../../../g", "http://h/g"},  {"/./g", "http://h/g"},
               {"g/../h", "http://h/a/b/h"},  {"HTTP://X/Y", "http://X/Y"},
               {"ftp://x/y", ""},             {"data:text/plain,x", ""}};
  for (const auto& c : cases) EXPECT_EQ(yomi::dl::ResolveReference(base, c.ref), c.out) << c.ref;
  // Only user information before the host is removed; an "@" in the path stays.
  EXPECT_EQ(yomi::dl::StripUserInfo("https://u:p@h:1/x@y"), "https://h:1/x@y");
  EXPECT_EQ(yomi::dl::StripUserInfo("http://h/x"), "http://h/x");
}

// The number picks which header name is lowered: 8 for Content-Type, 1 for every Content-Length
// line, 6 for Set-Cookie; the Transfer-Encoding examples with 7 come back unchanged, and values
// always keep their case.
TEST(DownloadTables, HeaderNormalisersKeepLengthAndValues) {
  Rig r;
  EXPECT_EQ(A::Normalise(*r.sock, 8, "CONTENT-TYPE: Text/HTML"), "content-type: Text/HTML");
  EXPECT_EQ(A::Normalise(*r.sock, 1, "Content-Length: 1\r\nCONTENT-LENGTH: 2"),
            "content-length: 1\r\ncontent-length: 2");
  EXPECT_EQ(A::Normalise(*r.sock, 7, "Transfer-Encoding:chunked"), "Transfer-Encoding:chunked");
  EXPECT_EQ(A::Normalise(*r.sock, 7, "Transfer-Encoding: gzip, chunked"),
            "Transfer-Encoding: gzip, chunked");
  const std::string jp = "\xE6\x97\xA5\xE6\x9C\xAC Set-Cookie: K\xE2\x84\xAA <META x HTTP://A";
  // For every number from 0 to 9 the length is kept, multi-byte text included, so a position found
  // in one text is the same position in the other.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(A::Normalise(*r.sock, i, jp).size(), jp.size()) << i;
  EXPECT_EQ(A::Normalise(*r.sock, 6, jp), "\xE6\x97\xA5\xE6\x9C\xAC set-cookie: K\xE2\x84\xAA <META x HTTP://A");
}

TEST(DownloadTables, LinkPicking) {
  Rig r;
  // A plain http link ends at a space, a ">", a non-ASCII byte or the end of the text; https links
  // are not picked by URLListup.
  EXPECT_EQ(A::URLListup(*r.sock, "see http://a.b/c d"), "http://a.b/c");
  EXPECT_EQ(A::URLListup(*r.sock, "<a href=http://a.b/c>"), "http://a.b/c");
  EXPECT_EQ(A::URLListup(*r.sock, "x http://a.b/c\xE6\x97\xA5"), "http://a.b/c");
  EXPECT_EQ(A::URLListup(*r.sock, "end http://a.b/c"), "http://a.b/c");
  EXPECT_EQ(A::URLListup(*r.sock, "only https://a.b/c"), "");
  // URLListup2 takes both schemes in any case; in the second example the query is not part of the
  // result.
  EXPECT_EQ(A::URLListup2(*r.sock, "HTTPS://A/b?c"), "HTTPS://A/b?c");
  EXPECT_EQ(A::URLListup2(*r.sock, "go to http://a/b?c=d"), "http://a/b");
  EXPECT_EQ(A::URLListup2(*r.sock, "ftp://x/y"), "");
  // Starting a transfer gives URLListupMeta the page address that relative refresh targets resolve
  // against.
  r.Start("http://h/dir/page.html");
  struct Case {
    std::string page, out;
  } cases[] = {
      {"<META http-equiv=refresh content=\"0; URL=http://x/y\">", "http://x/y"},
      {"<meta content=\"0; url=./next.html\">", "http://h/dir/next.html"},
      {"<meta content=\"0; url=../up.html\">", "http://h/up.html"},
      {"<meta content=\"0; url=/top.html\">", "http://h/top.html"},
      {"<meta content=\"0; url=next.html\">", "http://h/dir/next.html"},
      {"<meta content=\"0\">", "http://h/dir/"},
  };
  // A refresh with no URL part gives the folder of the page.
  for (const auto& c : cases) EXPECT_EQ(A::URLListupMeta(*r.sock, c.page), c.out) << c.page;
}

TEST(DownloadTables, SafeNames) {
  using yomi::SafeName;
  // "/" and control bytes become "_", "." and ".." become underscores, the empty name becomes "_",
  // while "..." and multi-byte text are kept.
  EXPECT_EQ(SafeName("a/b"), "a_b");
  EXPECT_EQ(SafeName(std::string("a\0b\x01\x7f", 5)), "a_b__");
  EXPECT_EQ(SafeName("."), "_");
  EXPECT_EQ(SafeName(".."), "__");
  EXPECT_EQ(SafeName(""), "_");
  EXPECT_EQ(SafeName("...") , "...");
  EXPECT_EQ(SafeName("日本語 ?.txt"), "日本語 ?.txt");
  std::string longJp;
  // 100 three-byte characters make 300 bytes; the cut keeps 85 whole characters, 255 bytes.
  for (int i = 0; i < 100; ++i) longJp += "\xE3\x81\x82";  // 300 bytes
  std::string cut = SafeName(longJp);
  EXPECT_EQ(cut.size(), 255u);
  // 254 + 3 bytes would pass 255, and the character is not split, so only the 254 "a" bytes
  // remain.
  EXPECT_EQ(SafeName(std::string(254, 'a') + "\xE3\x81\x82").size(), 254u);
  QTemporaryDir base, other;
  std::string b = base.path().toStdString();
  // Only paths strictly below the base count, unless the third argument allows the base itself; a
  // ".." escape and a symlink leading out both fail.
  EXPECT_TRUE(yomi::PathInside(b, b + "/x/y"));
  EXPECT_FALSE(yomi::PathInside(b, b + "/../x"));
  EXPECT_FALSE(yomi::PathInside(b, b));
  EXPECT_TRUE(yomi::PathInside(b, b, true));
  ASSERT_EQ(::symlink(other.path().toStdString().c_str(), (b + "/link").c_str()), 0);
  EXPECT_FALSE(yomi::PathInside(b, b + "/link/f"));
}

// Every layout through a whole transfer: where the file lands below the base folder.
TEST(DownloadLayouts, EveryLayoutThroughATransfer) {
  // Codes 5 to 9 repeat codes 0 to 4 below a dated folder; the host folder joins host and port
  // with "_", code 2 uses only the last path folder, and 10 and -1 save flat like 0.
  const struct {
    int64_t layout;
    const char* file;
  } cases[] = {
      {0, "f.zip"},
      {1, "h_81/a/b/f.zip"},
      {2, "b/f.zip"},
      {3, "h_81/f.zip"},
      {4, "h_81/b/f.zip"},
      {5, "20240307/f.zip"},
      {6, "20240307/h_81/a/b/f.zip"},
      {7, "20240307/b/f.zip"},
      {8, "20240307/h_81/f.zip"},
      {9, "20240307/h_81/b/f.zip"},
      {10, "f.zip"},
      {-1, "f.zip"},
  };
  for (const auto& c : cases) {
    Rig r;
    r.sock->DirectorySave = c.layout;
    r.Start("http://h:81/a/b/f.zip");
    r.Answer(Ok200("zip!"));
    ASSERT_TRUE(r.Settle()) << c.layout;
    EXPECT_EQ(ReadFile(r.Path(c.file)), "zip!") << c.layout;
  }
}

// Addresses with few or odd path parts, through the worker's layout step.
TEST(DownloadLayouts, FoldersOfOddAddresses) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  const struct {
    const char* url;
    int64_t layout;
    const char* folder;  // below the base folder
  } cases[] = {
      {"http://h:81/a/b/", 1, "/h_81/a/b"},
      {"http://h/f", 4, "/h/h"},
      {"http://h", 1, ""},
      {"http://h", 2, "/h"},
      {"http://h", 4, "/h/h"},
      {"http://h/a//b/f.zip", 1, "/h"},
      {"http://h/g?p=a/b", 1, "/h/g?p=a"},
  };
  for (const auto& c : cases) {
    DCThread t;
    t.f = base;
    t.inURL = c.url;
    t.myDirectory = c.layout;
    t.today = QDate(2024, 3, 7);
    const DirectoryLayoutResult r = t.Run();
    EXPECT_EQ(r.SaveFolder, base + c.folder) << c.url << " " << c.layout;
    EXPECT_TRUE(fs::is_directory(r.SaveFolder)) << c.url;
    EXPECT_FALSE(r.layoutFailed) << c.url;
  }
  // Numbers are padded to at least two digits; longer ones stay as they are.
  EXPECT_EQ(DCThread::MP_zeroset(7), "07");
  EXPECT_EQ(DCThread::MP_zeroset(12), "12");
  EXPECT_EQ(DCThread::MP_zeroset(2024), "2024");
}

TEST(DownloadLayouts, FoldersAreMadeAndReused) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  DCThread t;
  t.f = base;
  // The ".." part becomes a folder named "__" instead of climbing up, as SafeName makes of "..".
  t.inURL = "http://h:81/a/../b/f.zip";
  t.myDirectory = 6;
  t.today = QDate(2024, 3, 7);
  DirectoryLayoutResult r1 = t.Run();
  EXPECT_EQ(r1.SaveFolder, base + "/20240307/h_81/a/__/b");
  EXPECT_TRUE(fs::is_directory(r1.SaveFolder));
  EXPECT_FALSE(r1.baseAbsent || r1.layoutFailed);
  // A second run reuses the folder that already exists.
  EXPECT_EQ(t.Run().SaveFolder, r1.SaveFolder);

  DCThread gone;
  gone.f = base + "/absent";
  gone.inURL = "http://h/a/f";
  gone.myDirectory = 1;
  DirectoryLayoutResult r2 = gone.Run();
  // A missing base folder is reported and every folder counts as failed, yet the base is never
  // created.
  EXPECT_TRUE(r2.baseAbsent);
  EXPECT_TRUE(r2.directoryAllError);
  gone.inURL = "http://h";
  // An address with no path needs no folder, so nothing counts as failed.
  EXPECT_FALSE(gone.Run().directoryAllError);
  EXPECT_FALSE(fs::exists(base + "/absent"));
}

TEST(DownloadLayouts, UserInformationNeverBecomesAFolder) {
  Rig r;
  r.sock->DirectorySave = 9;
  r.Start("http://u:pw@h:81/a/b/f.zip");
  r.Answer(Ok200("zip!"));
  ASSERT_TRUE(r.Settle());
  // User name and password never appear in a folder name; only host and port do.
  EXPECT_EQ(ReadFile(r.Path("20240307/h_81/b/f.zip")), "zip!");
}
