// Starting a transfer: address dissection, failures of the start, and the request bytes.
#include <gtest/gtest.h>

#include "tests/net/download_test_util.h"

using namespace dltest;
using A = DownloadSocketAccess;

TEST(DownloadStart, AddressDissection) {
  struct Case {
    std::string url;
    std::string host;      // connected to
    int port;
    bool tls;
    std::string path;      // request target
    std::string fileName;
  } cases[] = {
      {"http://example.com/a/b/file.zip", "example.com", 80, false, "/a/b/file.zip", "file.zip"},
      {"HTTPS://Example.com/x.bin", "Example.com", 443, true, "/x.bin", "x.bin"},
      {"https://h:8443/d/", "h", 8443, true, "/d/", "index.html"},
      {"http://h/get?id=7&x=y", "h", 80, false, "/get?id=7&x=y", "get?id=7&x=y"},
      {"http://h:81", "h", 81, false, "/", "index.html"},
      {"http://h/page#frag", "h", 80, false, "/page", "page"},
      {"http://[::1]:8080/f.zip", "::1", 8080, false, "/f.zip", "f.zip"},
      {"http://h?@evil.example/f", "h", 80, false, "/?@evil.example/f", "f"},
  };
  // A fragment is dropped, so "/page#frag" sends "/page". Bracketed IPv6 hosts lose their
  // brackets. A '?' right after the host ends the authority, so the '@' after it stays in the
  // target "/?@evil.example/f" and is not read as user information.
  for (const auto& c : cases) {
    Rig r;
    r.Start(c.url);
    // ASSERT, not EXPECT, because the checks below index connects[0], which would be out of range
    // if no connect had happened.
    ASSERT_EQ(r.net->connects.size(), 1u) << c.url;
    EXPECT_EQ(r.net->connects[0].host, c.host) << c.url;
    EXPECT_EQ(r.net->connects[0].port, c.port) << c.url;
    EXPECT_EQ(r.net->connects[0].tls, c.tls) << c.url;
    EXPECT_EQ(A::GETurl(*r.sock), c.path) << c.url;
    EXPECT_EQ(r.sock->FileName, c.fileName) << c.url;
    // OriginalURL keeps the address exactly as passed, uppercase scheme included, while the
    // connect host keeps its own case ("Example.com").
    EXPECT_EQ(r.sock->OriginalURL, c.url);
    // A successful start emits nothing by itself: Connected only follows once the fake peer
    // accepts.
    EXPECT_TRUE(r.rec.events.empty()) << c.url;
  }
}

// Every malformed start must fail at once with exactly one DownloadError carrying the case's code
// and must never reach Connect. The cases cover a missing or unsupported scheme, an empty host,
// malformed brackets, a port of 70000, a proxy name without a port or a port without a name, and a
// folder that does not exist.
TEST(DownloadStart, FailuresOfTheStart) {
  struct Case {
    std::string url, proxy;
    int64_t proxyPort;
    bool badFolder;
    int64_t code;
  } cases[] = {
      {"http://hostonly", "", 0, false, kDlBadUrl},
      {"no-scheme/a/b", "", 0, false, kDlBadUrl},
      {"ftp://h/a", "", 0, false, kDlBadUrl},
      {"file:///etc/passwd", "", 0, false, kDlBadUrl},
      {"http:///path", "", 0, false, kDlBadUrl},
      {"http://[h]x.test/a", "", 0, false, kDlBadUrl},
      {"http://[::1]:80junk/a", "", 0, false, kDlBadUrl},
      {"http://h:70000/a", "", 0, false, kDlBadUrl},
      {"http://h/a", "proxy", 0, false, kDlBadProxy},
      {"http://h/a", "", 8080, false, kDlBadProxy},
      {"http://h/a", "", 0, true, kDlFolderMissing},
  };
  for (const auto& c : cases) {
    Rig r;
    // "/missing" names a subfolder that a fresh QTemporaryDir never contains.
    std::string folder = c.badFolder ? r.Folder() + "/missing" : r.Folder();
    // Calls MP_DownloadStart directly instead of Rig::Start because the proxy name and port vary
    // by case.
    r.sock->MP_DownloadStart(c.url, folder, c.proxy, c.proxyPort, "");
    EXPECT_EQ(r.rec.Summary(), "DownloadError " + std::to_string(c.code)) << c.url;
    EXPECT_TRUE(r.net->connects.empty()) << c.url;
    // Even a refused start reports the address as given, so a caller can tell which start failed.
    EXPECT_EQ(r.rec.lastErrorUrl, c.url);
  }
}

// Nine starts on one socket each connect. The tenth is refused without a connect, and the error
// reports the ninth address, not the tenth. The refusal code follows CRCHashCheck: 15 when it is
// set, 16 when not. Both settings are run.
TEST(DownloadStart, TenthStartFailsAndReportsThePreviousAddress) {
  for (bool hash : {false, true}) {
    Rig r;
    for (int i = 1; i <= 9; ++i) r.Start("http://h/" + std::to_string(i));
    // Set only after the nine starts, so only the tenth start sees it.
    A::CRCHashCheck(*r.sock) = hash;
    r.Start("http://h/10");
    EXPECT_EQ(r.rec.Summary(), hash ? "DownloadError 15" : "DownloadError 16");
    EXPECT_EQ(r.rec.lastErrorUrl, "http://h/9");
    EXPECT_EQ(r.net->connects.size(), 9u);
  }
}

// The user information before '@' is split off. The connect goes to "h", the name and password
// fill AuthorizationID and AuthorizationPass, and AuthorizationOption becomes 1. OriginalURL keeps
// the whole address, while the error report gets it without the user information.
TEST(DownloadStart, UserInformationGivesCredentialsAndIsNeverReported) {
  Rig r;
  r.Start("http://user:secret@h/a/file");
  ASSERT_EQ(r.net->connects.size(), 1u);
  EXPECT_EQ(r.net->connects[0].host, "h");
  EXPECT_EQ(r.sock->AuthorizationID, "user");
  EXPECT_EQ(r.sock->AuthorizationPass, "secret");
  EXPECT_EQ(r.sock->AuthorizationOption, 1);
  EXPECT_EQ(r.sock->OriginalURL, "http://user:secret@h/a/file");
  r.net->Accept();
  // Because the start set AuthorizationOption to 1, the very first request already carries the
  // Basic header, before any 401.
  EXPECT_NE(r.Request().find("Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"), std::string::npos);
  r.net->Push("HTTP/1.1 404 Not Found\r\n\r\n");
  EXPECT_EQ(r.rec.Summary(), "Connected,DownloadError 9");
  // Unlike OriginalURL above, the reported address has the user information removed.
  EXPECT_EQ(r.rec.lastErrorUrl, "http://h/a/file");
  EXPECT_EQ(r.rec.lastErrorMessage, "404 Not Found");
}

// With a proxy, the connect carries the proxy in its proxy fields and ProxyCheck turns on. The
// request line then names the absolute address, and the Host header names the proxy rather than
// "h:8080".
TEST(DownloadStart, ThroughAProxy) {
  Rig r;
  r.sock->MP_DownloadStart("http://h:8080/a/b.txt", r.Folder(), "proxy.local", 3128, "");
  ASSERT_EQ(r.net->connects.size(), 1u);
  EXPECT_EQ(r.net->connects[0].proxyHost, "proxy.local");
  EXPECT_EQ(r.net->connects[0].proxyPort, 3128);
  EXPECT_TRUE(A::ProxyCheck(*r.sock));
  r.net->Accept();
  // Compares only the request line, which is everything before the first CRLF.
  EXPECT_EQ(r.Request().substr(0, r.Request().find("\r\n")), "GET http://h:8080/a/b.txt HTTP/1.0");
  EXPECT_NE(r.Request().find("\r\nHost: proxy.local\r\n"), std::string::npos);
}

// Fixes the exact bytes of a plain HTTP/1.0 GET. Host keeps the non-default port, then come
// User-Agent and the fixed Accept-Language. Referer comes from the last argument of the start.
// Cookies are joined by "; ", with a trailing "; " left before the CRLF.
TEST(DownloadRequest, PlainRequestBytes) {
  Rig r;
  r.sock->UserAgent = "Agent/1";
  r.sock->SetCookie = {"a=1", "b=2"};
  r.sock->MP_DownloadStart("http://h:8080/dir/f.txt", r.Folder(), "", 0, "http://ref/");
  r.net->Accept();
  EXPECT_EQ(r.Request(),
            "GET /dir/f.txt HTTP/1.0\r\n"
            "Host: h:8080\r\n"
            "User-Agent: Agent/1\r\n"
            "Accept-Language: ja,en-us\r\n"
            "Referer: http://ref/\r\n"
            "Cookie: a=1; b=2; \r\n"
            "\r\n");
  EXPECT_EQ(r.rec.Summary(), "Connected");
  // ConnectionCheck is true once Accept has run and the request has been written.
  EXPECT_TRUE(r.sock->ConnectionCheck);
}

// HTTP11Check and HTTP11ZeroResume give an HTTP/1.1 request with "Range: bytes=0-" and
// "Connection: Close" ahead of Host. A non-empty FormSendText turns the GET into a POST with a
// urlencoded Content-Type and a Content-Length of 20, the byte count of the form text, followed by
// the text itself.
TEST(DownloadRequest, Http11FormBodyAndRange) {
  Rig r;
  r.sock->HTTP11Check = true;
  r.sock->HTTP11ZeroResume = true;
  r.sock->FormSendText = "k=v&name=12345678901";  // 20 bytes
  r.Start("https://h/post");
  r.net->Accept();
  EXPECT_EQ(r.Request(),
            "POST /post HTTP/1.1\r\n"
            "Range: bytes=0-\r\n"
            "Connection: Close\r\n"
            "Host: h\r\n"
            "Accept-Language: ja,en-us\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 20\r\n"
            "\r\n"
            "k=v&name=12345678901");
  // The first request uses up the form text, so the redirect cannot send it a second time.
  EXPECT_TRUE(r.sock->FormSendText.empty());
  // The redirect of a form request is a GET without body and without a referer.
  r.net->Push("HTTP/1.1 302 Found\r\nLocation: /next\r\n\r\n");
  r.net->Accept();
  // The 20 characters are exactly "GET /next HTTP/1.1" plus CRLF (18 + 2), so the redirect keeps
  // HTTP/1.1 and switches to GET.
  EXPECT_EQ(r.Request(1).substr(0, 20), "GET /next HTTP/1.1\r\n");
  EXPECT_EQ(r.Request(1).find("Content-Length"), std::string::npos);
}

// With CustomHeaderCheck on and all eight slots in use, slots 0 and 1 write no line of their own.
// The others appear in the order 3, 2, 4, 6, 7, between User-Agent and Referer, and
// Accept-Language disappears.
TEST(DownloadRequest, CustomHeaderSlotsAndOrder) {
  Rig r;
  r.sock->CustomHeaderCheck = true;
  r.sock->UserAgent = "UA";
  for (int i = 0; i < 8; ++i) {
    r.sock->CustomHeaderUse[i] = true;
    r.sock->CustomHeader[i] = "X-Slot" + std::to_string(i) + ": v";
  }
  // An empty slot writes nothing, even with its use flag on.
  r.sock->CustomHeader[5] = "";                  // an empty slot writes nothing
  // CR and LF are removed from the slot, so "X-Bad: a" and "Injected: 1" run together on one
  // header line.
  r.sock->CustomHeader[6] = "X-Bad: a\r\nInjected: 1";  // cannot add a line
  r.sock->MP_DownloadStart("http://h/f", r.Folder(), "", 0, "http://ref/");
  r.net->Accept();
  EXPECT_EQ(r.Request(),
            "GET /f HTTP/1.0\r\nHost: h\r\nUser-Agent: UA\r\nX-Slot3: v\r\nX-Slot2: v\r\n"
            "X-Slot4: v\r\nX-Bad: aInjected: 1\r\nX-Slot7: v\r\nReferer: http://ref/\r\n\r\n");

  Rig none;
  none.sock->CustomHeaderCheck = true;
  none.sock->UserAgent = "UA";
  none.sock->MP_DownloadStart("http://h/f", none.Folder(), "", 0, "http://ref/");
  none.net->Accept();
  // With CustomHeaderCheck on but no slot in use, User-Agent and Referer are left out even though
  // both are set. Only the request line and Host remain.
  EXPECT_EQ(none.Request(), "GET /f HTTP/1.0\r\nHost: h\r\n\r\n");
}

// CR, LF and NUL inside the user agent, the cookies and the referer must not add lines. The seven
// CRLFs are the request line, Host, User-Agent, Accept-Language, Referer, Cookie and the blank
// line that ends the header.
TEST(DownloadRequest, HeaderValuesCannotSplitTheRequest) {
  Rig r;
  r.sock->UserAgent = "UA\r\nX-Evil: 1";
  // The explicit length of 4 keeps the NUL byte, which a plain literal would end at.
  r.sock->SetCookie = {"a=1\r\nX-Evil: 2", std::string("b=\0x", 4)};
  r.sock->MP_DownloadStart("http://h/f", r.Folder(), "", 0, "r\nX-Evil: 3");
  r.net->Accept();
  const std::string& req = r.Request();
  size_t lines = 0;
  // Counts CRLF pairs, resuming the search just past each one found.
  for (size_t p = req.find("\r\n"); p != std::string::npos; p = req.find("\r\n", p + 2)) ++lines;
  EXPECT_EQ(lines, 7u) << req;
  EXPECT_EQ(req.find('\0'), std::string::npos);
  // No bare LF may open a line before "X-Evil", whichever of the three values carried it.
  EXPECT_EQ(req.find("\nX-Evil"), std::string::npos);
}

// Runs a 60-character ID against each AuthorizationOption. Option 1 sends Basic credentials on the
// first request, option 0 only on the retry after a 401, and option -1 never. An empty password
// sends none, even with option 1, and the first 401 then ends the transfer with code 14.
TEST(DownloadRequest, BasicCredentialsByOption) {
  const std::string longId(60, 'i');
  struct Case {
    int64_t option;
    std::string pass;
    bool first, retry;
  } cases[] = {{0, "pw", false, true}, {1, "pw", true, true}, {-1, "pw", false, false},
               {1, "", false, false}};
  for (const auto& c : cases) {
    Rig r;
    r.sock->AuthorizationID = longId;
    r.sock->AuthorizationPass = c.pass;
    r.sock->AuthorizationOption = c.option;
    r.Start("http://h/secret");
    r.net->Accept();
    // Records whether the first request carried credentials.
    bool first = r.Request().find("Authorization: Basic ") != std::string::npos;
    EXPECT_EQ(first, c.first) << c.option;
    r.net->Push("HTTP/1.1 401 Unauthorized\r\n\r\n");
    // With an empty password no retry follows the 401, so there is no second request to inspect.
    if (c.pass.empty()) {
      EXPECT_EQ(r.rec.Summary(), "Connected,DownloadError 14");
      continue;
    }
    r.net->Accept();
    // Request(1) is "" when no retry was written, which then fails the expectation on c.retry.
    const std::string& retry = r.Request(1);
    size_t at = retry.find("Authorization: Basic ");
    EXPECT_EQ(at != std::string::npos, c.retry) << c.option;
    if (at != std::string::npos) {
      // Cuts out the header line from its start up to its CRLF.
      std::string line = retry.substr(at, retry.find("\r\n", at) - at);
      // One unbroken line, however long the credential.
      EXPECT_EQ(line.find('\n'), std::string::npos);
      // substr(21) skips "Authorization: Basic " (21 characters), leaving only the encoded value.
      EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(line.substr(21))).toStdString(),
                longId + ":pw");
    }
    // A second 401 ends the transfer.
    r.net->Push("HTTP/1.1 401 Unauthorized\r\n\r\n");
    // Both requests produced a Connected, and the second 401 ends the transfer instead of starting
    // a third try.
    EXPECT_EQ(r.rec.Summary(), "Connected,Connected,DownloadError 14");
  }
}

// ResumeCheck alone forces an HTTP/1.1 request with a Range taken from ResumeFileSize, even though
// HTTP11Check is off. 123456789012 does not fit in 32 bits, so it must be written without
// truncation.
TEST(DownloadRequest, ResumeRequestLineWhateverHttp11Says) {
  Rig r;
  r.sock->ResumeCheck = true;
  r.sock->ResumeFileSize = 123456789012;
  r.Start("http://h/big.iso");
  r.net->Accept();
  EXPECT_EQ(r.Request(),
            "GET /big.iso HTTP/1.1\r\nRange: bytes=123456789012-\r\nConnection: Close\r\n"
            "Host: h\r\nAccept-Language: ja,en-us\r\n\r\n");
}

// TimeOut is a double, and the interval is its integer part: 1500.7 gives 1500. MP_Initialize
// stops the timer and clears TimeOutCheck. After that a stray Event_Action emits nothing.
TEST(DownloadTimer, PeriodIsTruncatedAndTheResetStopsIt) {
  Rig r;
  r.sock->TimeOut = 1500.7;
  r.Start("http://h/f");
  EXPECT_EQ(r.sock->TimeOutTimer->interval(), 1500);
  EXPECT_TRUE(r.sock->TimeOutTimer->isActive());
  EXPECT_TRUE(r.sock->TimeOutTimer->TimeOutCheck);
  r.sock->MP_Initialize();
  EXPECT_FALSE(r.sock->TimeOutTimer->isActive());
  EXPECT_FALSE(r.sock->TimeOutTimer->TimeOutCheck);
  // An action while the flag is off does nothing.
  r.sock->TimeOutTimer->Event_Action();
  EXPECT_TRUE(r.rec.events.empty());
}

// With a 50 ms time-out and no answer after Accept, the timer ends the transfer. It reports code
// 11 with an empty message, stops itself and closes the transport.
TEST(DownloadTimer, SilenceEndsTheTransferWithCode11) {
  Rig r;
  r.sock->TimeOut = 50;
  r.Start("http://h/f");
  r.net->Accept();
  ASSERT_TRUE(r.Settle());
  EXPECT_EQ(r.rec.Summary(), "Connected,DownloadError 11");
  EXPECT_EQ(r.rec.lastErrorMessage, "");
  EXPECT_FALSE(r.sock->TimeOutTimer->isActive());
  EXPECT_FALSE(r.net->open);
}

// Builds the socket without Rig so its state before the first MP_Initialize can be checked.
// TimeOut is already 10000 from construction, but AuthorizationOption only becomes -1 at the
// reset.
TEST(DownloadReset, FreshAndRepeatedReset) {
  auto t = std::make_unique<FakeTransport>();
  DownloadSocket s(nullptr, std::move(t));
  EXPECT_EQ(s.TimeOut, 10000);
  EXPECT_EQ(s.AuthorizationOption, 0);  // until the first reset
  Recorder rec;
  rec.Attach(s);
  // Two resets in a row must leave the same state and emit no events.
  for (int i = 0; i < 2; ++i) {
    s.MP_Initialize();
    EXPECT_EQ(s.TimeOut, 10000);
    EXPECT_EQ(s.AuthorizationOption, -1);
    EXPECT_EQ(s.FileBufferSize, 65536);
    EXPECT_EQ(s.CustomHeader, std::vector<std::string>(8));
    EXPECT_EQ(s.CustomHeaderUse, std::vector<bool>(8, false));
    EXPECT_TRUE(s.SetCookie.empty());
    EXPECT_TRUE(s.Cookie.empty());
  }
  EXPECT_TRUE(rec.events.empty());
}

// MP_Error emits exactly one DownloadError, with its message derived from the status. Listed
// statuses give "NNN Reason", while status 0 and an unlisted one such as 418 give an empty
// message. File name and address are reported as they were before the reset.
TEST(DownloadReset, ErrorMessagesFollowTheStatus) {
  struct Case {
    int64_t code, status;
    std::string message;
  } cases[] = {{8, 403, "403 Forbidden"}, {11, 0, ""}, {17, 0, ""},
               {5, 503, "503 Service Unavailable"}, {5, 418, ""}};
  for (const auto& c : cases) {
    Rig r;
    r.Start("http://h/file.bin");
    std::string seenName = "unset";
    // Connected after the Recorder's handlers, so this lambda runs second and sees the socket as
    // it is while the signal is delivered.
    QObject::connect(r.sock.get(), &DownloadSocket::DownloadError,
                     [&](int64_t, const std::string&, const std::string&, const std::string&) {
                       seenName = r.sock->FileName;  // already reset when the handler runs
                     });
    r.sock->MP_Error(c.code, c.status);
    EXPECT_EQ(r.rec.errorCodes, std::vector<int64_t>{c.code});
    EXPECT_EQ(r.rec.lastErrorMessage, c.message);
    EXPECT_EQ(r.rec.lastErrorFile, "file.bin");
    EXPECT_EQ(r.rec.lastErrorUrl, "http://h/file.bin");
    // The socket is already reset when the signal fires, so FileName is empty inside the handler
    // while the signal argument still carries "file.bin".
    EXPECT_EQ(seenName, "");
  }
}
