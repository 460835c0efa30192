// The page-fetch core driven byte by byte: start, request text, status dispatch, completion,
// chunked bodies, failures and the limits that hold against a hostile server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "info_harness.h"

namespace yomi::test {
namespace {

const std::string kLoginUrl = "https://ssl.syosetu.com/login/login/";

std::string Answer200(const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// ---------------------------------------------------------------------------------------
// Starting a fetch

struct StartCase {
  std::string url;
  int64_t failure;  // 0: connects
  std::string connectHost;
  int port;
  bool tls;
  std::string target, fileName, id, pass;
};

TEST(InfoStart, AddressesConnectOrFailAsTheirFormSays) {
  const std::vector<StartCase> cases = {
      {"http://a.test/x/y.html", 0, "a.test", 80, false, "/x/y.html", "y.html", "", ""},
      {"HTTPS://A.test/p", 0, "A.test", 443, true, "/p", "p", "", ""},
      {"https://a.test/", 0, "a.test", 443, true, "/", "index.html", "", ""},
      {"http://a.test:8080/dir/file.txt", 0, "a.test", 8080, false, "/dir/file.txt", "file.txt", "", ""},
      {"http://a.test:8080", 0, "a.test", 8080, false, "", "", "", ""},
      {"http://a.test:-1/p", 0, "a.test", 80, false, "/p", "p", "", ""},
      {"https://a.test:0/p", 0, "a.test", 443, true, "/p", "p", "", ""},
      {"http://u:p:q@a.test/x@y", 0, "a.test", 80, false, "/x@y", "x@y", "u", "p:q"},
      {"http://u@a.test/z", 0, "a.test", 80, false, "/z", "z", "u", ""},
      {"http://a.test/q?r=http://b/c", 0, "a.test", 80, false, "/q?r=http://b/c", "c", "", ""},
      {"http://[::1]:8080/p", 0, "::1", 8080, false, "/p", "p", "", ""},
      {"http://a.test", 2, "", 0, false, "", "", "", ""},
      {"http:///x", 2, "", 0, false, "", "", "", ""},
      {"ftp://a.test/x", 2, "", 0, false, "", "", "", ""},
      {"mailto:someone@a.test", 2, "", 0, false, "", "", "", ""},
      {"http://a.test:70000/x", 2, "", 0, false, "", "", "", ""},
      {"http://[ssl.syos]tu.com/in", 2, "", 0, false, "", "", "", ""},
      {"http://[::1]:80junk/p", 2, "", 0, false, "", "", "", ""},
      {"http://[::1]", 2, "", 0, false, "", "", "", ""},
      // A query or fragment ends the host: what follows is no user information.
      {"https://a.test?@evil.test/", 2, "", 0, false, "", "", "", ""},
      {"https://a.test#@evil.test/", 2, "", 0, false, "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    InfoHarness h;
    h.MP_Initialize();
    h.MP_DownloadStart(c.url, "", "", 0, "");
    if (c.failure) {
      ASSERT_EQ(h.errors.size(), 1u);
      EXPECT_EQ(h.errors[0].code, c.failure);
      EXPECT_EQ(h.events, (std::vector<std::string>{"Soce", "DownloadError"}));
      EXPECT_EQ(h.soces[0], "");
      EXPECT_TRUE(h.connects.empty());
      EXPECT_EQ(h.p_ConnectTime, 0);
      continue;
    }
    ASSERT_EQ(h.connects.size(), 1u);
    EXPECT_EQ(h.connects[0].host, c.connectHost);
    EXPECT_EQ(h.connects[0].port, c.port);
    EXPECT_EQ(h.connects[0].tls, c.tls);
    EXPECT_EQ(h.GETurl(), c.target);
    EXPECT_EQ(h.FileName(), c.fileName);
    EXPECT_EQ(h.AuthorizationID, c.id);
    EXPECT_EQ(h.AuthorizationPass, c.pass);
    EXPECT_EQ(h.AuthorizationOption, c.id.empty() ? 0 : 1);
    EXPECT_EQ(h.ORiginalURL(), c.url);
    EXPECT_EQ(h.p_ConnectTime, 1);
  }
}

TEST(InfoStart, HttpsWithoutPortStores443AndSaveFileNameWins) {
  InfoHarness h;
  h.MP_Initialize();
  h.SaveFileName = "mine.bin";
  h.MP_DownloadStart("https://a.test/x/y.html", "", "", 0, "");
  EXPECT_EQ(h.TruePort(), 443);
  EXPECT_EQ(h.FileName(), "mine.bin");
}

TEST(InfoStart, ProxyNeedsHostAndPortTogether) {
  for (auto [proxy, port] : std::vector<std::pair<std::string, int64_t>>{{"p.test", 0}, {"", 3128}}) {
    InfoHarness h;
    h.MP_Initialize();
    h.MP_DownloadStart("http://a.test/x", "", proxy, port, "");
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_EQ(h.errors[0].code, 10);
  }
  InfoHarness h;
  h.MP_Initialize();
  h.HTTP11Check = true;
  h.MP_DownloadStart("http://a.test/x", "", "p.test", 3128, "");
  h.ConnectIfPending();
  EXPECT_EQ(h.connects[0].host, "p.test");
  EXPECT_EQ(h.connects[0].port, 3128);
  EXPECT_EQ(h.LastRequest().substr(0, h.LastRequest().find("\r\n")), "GET http://a.test/x HTTP/1.1");

  // HTTPS through a proxy goes through a CONNECT tunnel: the request inside names the path.
  InfoHarness t;
  t.MP_Initialize();
  t.HTTP11Check = true;
  t.MP_DownloadStart("https://a.test/x", "", "p.test", 3128, "");
  t.ConnectIfPending();
  EXPECT_EQ(t.connects[0].tunnelHost, "a.test");
  EXPECT_EQ(t.connects[0].tunnelPort, 443);
  EXPECT_EQ(t.LastRequest(), "GET /x HTTP/1.1\r\nConnection: Close\r\nHost: a.test\r\nAccept-Language: ja,en-us\r\n\r\n");
}

// ---------------------------------------------------------------------------------------
// Request text

TEST(InfoRequest, LoginPostIsWrittenByteForByte) {
  InfoHarness h;
  h.StartLikeOwner(kLoginUrl, "narouid=%E3%81%82&pass=x&skip=1");
  EXPECT_EQ(h.LastRequest(),
            "POST /login/login/ HTTP/1.1\r\n"
            "Connection: Close\r\n"
            "Host: ssl.syosetu.com\r\n"
            "User-Agent: UA\r\n"
            "Accept-Language: ja,en-us\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 31\r\n"
            "\r\n"
            "narouid=%E3%81%82&pass=x&skip=1");
  EXPECT_EQ(h.FormSendText, "");
}

TEST(InfoRequest, VariantsOfTheRequestLine) {
  struct Case {
    const char* name;
    void (*setup)(InfoHarness&);
    std::string referer;
    std::string expected;
  };
  const std::string kRef = "http://r.test/";
  const std::vector<Case> cases = {
      {"http10", [](InfoHarness& h) { h.HTTP11ZeroResume = true; }, "",
       "GET /p HTTP/1.0\r\nHost: a.test:8080\r\nAccept-Language: ja,en-us\r\n\r\n"},
      {"zero-range", [](InfoHarness& h) { h.HTTP11Check = h.HTTP11ZeroResume = true; }, "",
       "GET /p HTTP/1.1\r\nRange: bytes=0-\r\nConnection: Close\r\nHost: a.test:8080\r\nAccept-Language: ja,en-us\r\n\r\n"},
      {"head11", [](InfoHarness& h) { h.HeaderCheck = h.HTTP11Check = true; }, "",
       "HEAD /p HTTP/1.1\r\nConnection: Close\r\nHost: a.test:8080\r\nAccept-Language: ja,en-us\r\n\r\n"},
      {"resume", [](InfoHarness& h) { h.ResumeCheck = h.HTTP11Check = true; h.ResumeFileSize = 1048576; }, "",
       "GET /p HTTP/1.1\r\nRange: bytes=1048576-\r\nHost: a.test:8080\r\nAccept-Language: ja,en-us\r\n\r\n"},
      {"cookies", [](InfoHarness& h) { h.SetCookie = {"a=1; path=/; secure", "b=2"}; }, "",
       "GET /p HTTP/1.0\r\nHost: a.test:8080\r\nAccept-Language: ja,en-us\r\nCookie: a=1; b=2; \r\n\r\n"},
      {"referer+ua", [](InfoHarness& h) { h.UserAgent = "Agent"; }, kRef,
       "GET /p HTTP/1.0\r\nHost: a.test:8080\r\nUser-Agent: Agent\r\nAccept-Language: ja,en-us\r\nReferer: http://r.test/\r\n\r\n"},
      {"custom-none", [](InfoHarness& h) { h.CustomHeaderCheck = true; h.UserAgent = "Agent"; }, kRef,
       "GET /p HTTP/1.0\r\nHost: a.test:8080\r\n\r\n"},
      {"custom-123",
       [](InfoHarness& h) {
         h.CustomHeaderCheck = true;
         h.CustomHeaderUse[1] = h.CustomHeaderUse[2] = h.CustomHeaderUse[3] = true;
         h.CustomHeader[2] = "X-Two: 2";
         h.CustomHeader[3] = "Accept-Language: en";
       },
       kRef, "GET /p HTTP/1.0\r\nHost: a.test:8080\r\nAccept-Language: en\r\nX-Two: 2\r\nReferer: http://r.test/\r\n\r\n"},
      {"always-credentials", [](InfoHarness& h) { h.AuthorizationOption = 1; h.AuthorizationID = "u"; h.AuthorizationPass = "p"; }, "",
       "GET /p HTTP/1.0\r\nHost: a.test:8080\r\nAccept-Language: ja,en-us\r\nAuthorization: Basic dTpw\r\n\r\n"},
      {"retry-only-credentials", [](InfoHarness& h) { h.AuthorizationID = "u"; h.AuthorizationPass = "p"; }, "",
       "GET /p HTTP/1.0\r\nHost: a.test:8080\r\nAccept-Language: ja,en-us\r\n\r\n"},
      {"empty-password", [](InfoHarness& h) { h.AuthorizationOption = 1; h.AuthorizationID = "u"; }, "",
       "GET /p HTTP/1.0\r\nHost: a.test:8080\r\nAccept-Language: ja,en-us\r\n\r\n"},
      {"no-line-breaks-in-values",
       [](InfoHarness& h) { h.UserAgent = "A\r\nX-Injected: 1"; h.SetCookie = {std::string("c=1\n\0x", 7)}; }, "",
       "GET /p HTTP/1.0\r\nHost: a.test:8080\r\nUser-Agent: AX-Injected: 1\r\nAccept-Language: ja,en-us\r\nCookie: c=1x; \r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InfoHarness h;
    h.MP_Initialize();
    c.setup(h);
    h.MP_DownloadStart("http://a.test:8080/p", "", "", 0, c.referer);
    h.ConnectIfPending();
    EXPECT_EQ(h.LastRequest(), c.expected);
  }
}

TEST(InfoRequest, LongCredentialsStayOnOneLine) {
  InfoHarness h;
  h.MP_Initialize();
  h.AuthorizationOption = 1;
  h.AuthorizationID = std::string(80, 'u');
  h.AuthorizationPass = std::string(80, 'p');
  h.MP_DownloadStart("http://a.test/p", "", "", 0, "");
  h.ConnectIfPending();
  const std::string req = h.LastRequest();
  const size_t at = req.find("Authorization: Basic ");
  ASSERT_NE(at, std::string::npos);
  const std::string line = req.substr(at, req.find("\r\n", at) - at);
  EXPECT_EQ(line.size(), std::string("Authorization: Basic ").size() + 216);
  EXPECT_EQ(line.find('\n'), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Reset

TEST(InfoReset, KeepsOnlyTimeOutAddressAndAttemptCount) {
  InfoHarness h;
  h.StartLikeOwner("http://a.test/p");
  h.CustomHeader[5] = "X: y";
  h.CustomHeaderUse[5] = true;
  h.SetCookie = {"a=b"};
  h.Feed("HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\n\r\npartial");
  h.MP_Initialize();
  EXPECT_EQ(h.TimeOut, 10000);
  EXPECT_EQ(h.ORiginalURL(), "http://a.test/p");
  EXPECT_EQ(h.p_ConnectTime, 1);
  EXPECT_EQ(h.CustomHeader.size(), 8u);
  EXPECT_EQ(h.CustomHeader[5], "");
  EXPECT_FALSE(h.CustomHeaderUse[5]);
  EXPECT_TRUE(h.Cookie.empty());
  EXPECT_TRUE(h.SetCookie.empty());
  EXPECT_EQ(h.p_Buffer(), "");
  EXPECT_EQ(h.UserAgent, "");
  EXPECT_FALSE(h.HTTP11Check);
  EXPECT_FALSE(h.p_ContentsCheck);
  EXPECT_FALSE(h.open);
  EXPECT_EQ(h.CRLF(), "\r\n");
}

// ---------------------------------------------------------------------------------------
// Status dispatch and failures

TEST(InfoStatus, FailingStatusesHandTheTextOverFirst) {
  struct Case {
    std::string statusLine;
    int64_t code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"HTTP/1.1 404 Not Found", 9, "404 Not Found"},
      {"HTTP/1.1 400 Bad Request", 7, "400 Bad Request"},
      {"HTTP/1.1 403 Forbidden", 8, "403 Forbidden"},
      {"HTTP/1.1 416 Range Not Satisfiable", 6, "416 Requested Range Not Satisfiable"},
      {"HTTP/1.1 500 Internal Server Error", 5, "500 Internal Server Error"},
      {"HTTP/1.1 204 No Content", 5, ""},
      {"HTTP/1.1 abc Garbage", 5, ""},
      {"HTTPX", 5, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statusLine);
    InfoHarness h;
    h.StartLikeOwner("http://a.test/dir/page.html");
    const std::string answer = c.statusLine + "\r\nContent-Length: 3\r\n\r\nabc";
    h.Feed(answer);
    EXPECT_EQ(h.events, (std::vector<std::string>{"Soce", "DownloadError"}));
    EXPECT_EQ(h.soces[0], answer);
    EXPECT_EQ(h.errors[0].code, c.code);
    EXPECT_EQ(h.errors[0].message, c.message);
    EXPECT_EQ(h.errors[0].fileName, "page.html");
    EXPECT_EQ(h.errors[0].url, "http://a.test/dir/page.html");
    EXPECT_EQ(h.errors[0].header, answer);
    EXPECT_FALSE(h.open);
    EXPECT_EQ(h.p_Buffer(), "");  // reset after the failure
  }
}

TEST(InfoStatus, ClosedBeforeAByteRaisesOnlyError) {
  InfoHarness h;
  h.StartLikeOwner("http://a.test/p");
  h.Event_Error(InfoDownloadCore::kClosedByPeer);
  EXPECT_EQ(h.events, (std::vector<std::string>{"Error"}));
  EXPECT_EQ(h.ORiginalURL(), "http://a.test/p");
  EXPECT_FALSE(h.p_ContentsCheck);  // reset
}

TEST(InfoStatus, UnreachableHostIsFailure17) {
  InfoHarness h;
  h.MP_Initialize();
  h.p_ContentsCheck = true;
  h.MP_DownloadStart("https://u:secret@a.test/p", "", "", 0, "");
  h.Event_Error(1);
  EXPECT_EQ(h.events, (std::vector<std::string>{"Error", "Soce", "DownloadError"}));
  EXPECT_EQ(h.soces[0], "");
  EXPECT_EQ(h.errors[0].code, 17);
  EXPECT_EQ(h.errors[0].message, "");
  EXPECT_EQ(h.errors[0].url, "https://a.test/p");  // no user information in reports
}

TEST(InfoStatus, Retry401OnceWithCredentials) {
  InfoHarness h;
  h.StartLikeOwner("http://u:p@a.test/secret");
  EXPECT_EQ(h.LastRequest().find("Authorization"), h.LastRequest().find("Authorization: Basic dTpw"));
  const std::string first = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n";
  h.Feed(first);
  ASSERT_EQ(h.connects.size(), 2u);
  h.ConnectIfPending();
  EXPECT_NE(h.LastRequest().find("Authorization: Basic dTpw\r\n"), std::string::npos);
  const std::string ok = Answer200("fine");
  h.Feed(ok);
  ASSERT_EQ(h.soces.size(), 1u);
  EXPECT_EQ(h.soces[0], first + ok);
  EXPECT_TRUE(h.errors.empty());
}

TEST(InfoStatus, Second401AndMissingPasswordFailWith14) {
  {
    InfoHarness h;
    h.StartLikeOwner("http://a.test/p");
    h.Feed("HTTP/1.1 401 Unauthorized\r\n\r\n");
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_EQ(h.errors[0].code, 14);
    EXPECT_EQ(h.connects.size(), 1u);
  }
  {
    InfoHarness h;
    h.StartLikeOwner("http://u:p@a.test/p", "form=1");
    h.Feed("HTTP/1.1 401 Unauthorized\r\n\r\n");
    h.ConnectIfPending();
    // The retried form post goes out as a GET: its body was sent once.
    EXPECT_EQ(h.LastRequest().rfind("GET /p HTTP/1.1", 0), 0u);
    h.Feed("HTTP/1.1 401 Unauthorized\r\n\r\n");
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_EQ(h.errors[0].code, 14);
  }
}

// ---------------------------------------------------------------------------------------
// Completion

TEST(InfoComplete, LengthRuleWholeOrSplit) {
  const std::string answer = Answer200("0123456789", "Server: x\r\n");
  for (size_t cut = 0; cut <= answer.size(); ++cut) {
    SCOPED_TRACE(cut);
    InfoHarness h;
    h.StartLikeOwner("http://a.test/p");
    h.Feed(answer, {cut});
    ASSERT_EQ(h.soces.size(), 1u);
    EXPECT_EQ(h.soces[0], answer);
    EXPECT_FALSE(h.open);
    EXPECT_TRUE(h.errors.empty());
    EXPECT_EQ(h.FinalStatus(), 200);
    EXPECT_EQ(h.soces[0].substr(static_cast<size_t>(h.FinalBodyOffset())), "0123456789");
  }
}

TEST(InfoComplete, WithoutLengthTheCloseHandsOver) {
  InfoHarness h;
  h.StartLikeOwner("http://a.test/p");
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nbody";
  h.Feed(answer);
  EXPECT_TRUE(h.soces.empty());
  h.Event_Error(InfoDownloadCore::kClosedByPeer);
  EXPECT_EQ(h.events, (std::vector<std::string>{"Info", "Error", "Soce"}));
  EXPECT_EQ(h.soces[0], answer);
  EXPECT_TRUE(h.errors.empty());
}

TEST(InfoComplete, CapHandsOverOnceAfterTheCrossingRead) {
  InfoHarness h;
  h.StartLikeOwner("http://a.test/p");
  const std::string answer = Answer200(std::string(150000, 'x'));
  const size_t headerLen = answer.size() - 150000;
  h.Feed(answer, {headerLen + 60000 - headerLen, 120000});
  ASSERT_EQ(h.soces.size(), 1u);
  EXPECT_EQ(h.soces[0].size(), 120000u);
  EXPECT_FALSE(h.open);
  // A late read of the dropped connection hands nothing over again.
  h.Event_DataAvailable("more");
  EXPECT_EQ(h.soces.size(), 1u);
}

TEST(InfoComplete, BodyBeginningWithHttpIsNotANewAnswer) {
  InfoHarness h;
  h.StartLikeOwner("http://a.test/p");
  h.Feed("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n");
  h.Feed("HTTP/1.1 404 Nope\r\n\r\n");
  EXPECT_TRUE(h.errors.empty());
  ASSERT_EQ(h.soces.size(), 1u);
}

TEST(InfoComplete, HeaderOnlyFetchDisconnectsAfterTheHeader) {
  InfoHarness h;
  h.MP_Initialize();
  h.MP_DownloadStart("http://a.test/p", "", "", 0, "");
  h.ConnectIfPending();
  h.Feed("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n");
  EXPECT_TRUE(h.open);
  h.Feed("\r\nabcde");
  EXPECT_FALSE(h.open);
  ASSERT_EQ(h.infos.size(), 1u);
  EXPECT_EQ(h.infos[0].total, 5);
  EXPECT_EQ(h.infos[0].http11, 0);
  EXPECT_TRUE(h.soces.empty());
}

// ---------------------------------------------------------------------------------------
// Chunked bodies

const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 999\r\n\r\n";
const std::string kChunkedBody = "5;ext=1\r\nHello\r\nA\r\n, chunked \r\na\r\nworld!!!!!\r\n0\r\nTrailer: x\r\n\r\n";
const std::string kDecoded = "Hello, chunked world!!!!!";

TEST(InfoChunked, SameBodyWhereverTheReadsAreCut) {
  const std::string answer = kChunkedHead + kChunkedBody;
  for (size_t a = 0; a <= answer.size(); ++a) {
    for (size_t b = a; b <= answer.size(); b += 7) {
      InfoHarness h;
      h.StartLikeOwner("http://a.test/p");
      h.Feed(answer, {a, b});
      ASSERT_EQ(h.soces.size(), 1u) << a << "," << b;
      ASSERT_EQ(h.soces[0], kChunkedHead + kDecoded) << a << "," << b;
      ASSERT_TRUE(h.errors.empty());
      ASSERT_FALSE(h.open);
    }
  }
  InfoHarness h;
  h.StartLikeOwner("http://a.test/p");
  h.FeedInPieces(answer, 1);
  ASSERT_EQ(h.soces.size(), 1u);
  EXPECT_EQ(h.soces[0], kChunkedHead + kDecoded);
  EXPECT_EQ(h.TotalFileSize(), -1);
  EXPECT_EQ(h.soces[0].substr(static_cast<size_t>(h.FinalBodyOffset())), kDecoded);
}

TEST(InfoChunked, EarlyCloseHandsOverWhatWasDecoded) {
  InfoHarness h;
  h.StartLikeOwner("http://a.test/p");
  h.Feed(kChunkedHead + "5\r\nHello\r\n3\r\nab");
  h.Event_Error(InfoDownloadCore::kClosedByPeer);
  ASSERT_EQ(h.soces.size(), 1u);
  EXPECT_EQ(h.soces[0], kChunkedHead + "Helloab");
}

TEST(InfoChunked, BrokenFramingFailsWith17AndBoundedMemory) {
  struct Case {
    const char* name;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"endless size line", std::string(5000, '1')},
      {"long size line", std::string(1100, '0') + "1\r\nx\r\n0\r\n\r\n"},
      {"no digits", "zz\r\nabc\r\n"},
      {"size overflow", "FFFFFFFFFFFFFFFFFF\r\nabc"},
      {"no CR LF after data", "3\r\nabcXY0\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InfoHarness h;
    h.StartLikeOwner("http://a.test/p");
    h.FeedInPieces(kChunkedHead + c.body, 100);
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_EQ(h.errors[0].code, 17);
    EXPECT_EQ(h.events.back(), "DownloadError");
    EXPECT_LT(h.ChunkBuffer.size(), 2000u);
  }
}

TEST(InfoChunked, HugeChunkIsCutAtTheCap) {
  InfoHarness h;
  h.StartLikeOwner("http://a.test/p");
  h.Feed(kChunkedHead + "2540BE400\r\n");  // 10 GB announced
  const std::string piece(16384, 'z');
  size_t fed = 0;
  while (h.soces.empty() && fed < 1000000) {
    h.Event_DataAvailable(piece);
    fed += piece.size();
    ASSERT_LT(h.ChunkBuffer.size(), 2u * piece.size());
  }
  ASSERT_EQ(h.soces.size(), 1u);
  EXPECT_GT(h.soces[0].size(), InfoDownloadCore::kSourceCap);
  EXPECT_LT(h.soces[0].size(), InfoDownloadCore::kSourceCap + kChunkedHead.size() + piece.size());
  EXPECT_FALSE(h.open);
  EXPECT_TRUE(h.errors.empty());
}

// ---------------------------------------------------------------------------------------
// Hostile headers

TEST(InfoHeaders, EndlessOrBareLineFeedHeadersFail) {
  {
    InfoHarness h;
    h.StartLikeOwner("http://a.test/p");
    h.Feed("HTTP/1.1 200 OK\r\n");
    const std::string line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
    for (int i = 0; i < 100 && h.errors.empty(); ++i) h.Feed(line);
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_EQ(h.errors[0].code, 17);
  }
  for (std::string answer : {"HTTP/1.1 200 OK\nContent-Length: 2\n\nok", "HTTP/1.1 200 OK\r\nA: b\nC: d\r\n\r\nok",
                             "HTTP/1.1 200 OK\r\nA: b\rC: d\r\n\r\nok"}) {
    InfoHarness h;
    h.StartLikeOwner("http://a.test/p");
    h.Feed(answer);
    ASSERT_EQ(h.errors.size(), 1u) << answer;
    EXPECT_EQ(h.errors[0].code, 17);
    EXPECT_EQ(h.soces.size(), 1u);
  }
}

TEST(InfoHeaders, NamesMatchAtLineStartInAnyCase) {
  InfoHarness h;
  h.StartLikeOwner("http://a.test/p");
  h.Feed("HTTP/1.1 200 OK\r\nX-Note: Content-Length: 1\r\ncOnTeNt-LeNgTh:   4  \r\n\r\nabcd");
  ASSERT_EQ(h.soces.size(), 1u);
  EXPECT_EQ(h.TotalFileSize(), 4);
}

// ---------------------------------------------------------------------------------------
// Success headers

TEST(InfoHeader200, InfoCarriesNameSizeVersionAndRedirectHeaders) {
  InfoHarness h;
  h.StartLikeOwner("http://a.test/files/get.cgi");
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"report.pdf\"; size=3\r\n"
      "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\nContent-Length: 5\r\nSet-Cookie: a=1\r\n"
      "SET-COOKIE: b=2; Path=/\r\n\r\n%PDF-";
  h.Feed(head);
  ASSERT_EQ(h.infos.size(), 1u);
  EXPECT_EQ(h.infos[0].total, 5);
  EXPECT_EQ(h.infos[0].fileName, "report.pdf");
  EXPECT_EQ(h.infos[0].http11, 1);
  EXPECT_EQ(h.infos[0].url, "http://a.test/files/get.cgi");
  EXPECT_EQ(h.infos[0].header, head);
  EXPECT_EQ(h.infos[0].modified, QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC));
  EXPECT_EQ(h.kakuchoshi, ".pdf");
  EXPECT_EQ(h.Cookie, (std::vector<std::string>{"http://a.test/files/get.cgi\x01" "a=1",
                                                "http://a.test/files/get.cgi\x01" "b=2; Path=/"}));
}

TEST(InfoHeader200, ExtensionAndSizeRule) {
  struct Case {
    std::string target;
    std::string extra;
    double restriction;
    std::string kakuchoshi;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"/a/b.jpeg", "Content-Type: image/png\r\nContent-Length: 1000\r\n", 0, ".png", false},
      {"/a/b.gif", "Content-Type: image/png\r\nContent-Length: 1000\r\n", 0, ".gif", false},
      {"/a/b", "Content-Type: text/html; charset=UTF-8\r\nContent-Length: 1000\r\n", 0, "", false},
      {"/a/b", "Content-Length: 1000\r\n", 1000, "", true},
      {"/a/b", "Content-Length: 1001\r\n", 1000, "", false},
      {"/a/b", "Transfer-Encoding: chunked\r\n", 1000, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " " + c.extra);
    InfoHarness h;
    h.MP_Initialize();
    h.p_ContentsCheck = true;
    h.DownloadRestriction = c.restriction;
    h.MP_DownloadStart("http://a.test" + c.target, "", "", 0, "");
    h.ConnectIfPending();
    h.Feed("HTTP/1.1 200 OK\r\n" + c.extra + "\r\n");
    EXPECT_EQ(h.kakuchoshi, c.kakuchoshi);
    EXPECT_EQ(!h.errors.empty(), c.fails);
    if (c.fails) {
      EXPECT_EQ(h.errors[0].code, 12);
    }
  }
}

TEST(InfoHeader200, PartialContentWithoutLength) {
  InfoHarness h;
  h.StartLikeOwner("http://a.test/p");
  h.Feed("HTTP/1.1 206 Partial\r\nSet-Cookie: z=1\r\n\r\nabc");
  ASSERT_EQ(h.infos.size(), 1u);
  EXPECT_EQ(h.infos[0].total, -1);
  EXPECT_EQ(h.infos[0].http11, 0);
  EXPECT_EQ(h.TotalFileSize(), 0);
  EXPECT_EQ(h.Cookie.size(), 1u);
  EXPECT_TRUE(h.errors.empty());
}

// ---------------------------------------------------------------------------------------
// Text helpers

TEST(InfoText, LinkListingAndFileNameGuess) {
  InfoHarness h;
  h.MP_Initialize();
  h.MP_DownloadStart("http://a.test/d/page.html", "", "", 0, "");
  EXPECT_EQ(h.MP_URLListup("see http://host/p?q=1 now"), "http://host/p?q=1");
  EXPECT_EQ(h.MP_URLListup("only https://host/p"), "");
  EXPECT_EQ(h.MP_URLListup("HTTP://host/p"), "");
  EXPECT_EQ(h.MP_URLListup("http://host/p\xE3\x81\x82"), "http://host/p");
  EXPECT_EQ(h.MP_URLListup2("x http://h/p?q"), "http://h/p");
  EXPECT_EQ(h.MP_URLListup2("HTTPS://h/p?q"), "HTTPS://h/p?q");
  EXPECT_EQ(h.MP_URLListupMeta("<META http-equiv=\"refresh\" content=\"0;URL=next.html\">"),
            "http://a.test/d/next.html");
  EXPECT_EQ(h.MP_URLListupMeta("<meta charset=\"utf-8\"><a href=\"http://x.test/y\">"), "http://x.test/y");
  EXPECT_EQ(h.MP_FileNameGuess("a:b?c"), "a:b?c");
  InfoDownloadCore::GuessFileNameSetting = 1;
  EXPECT_EQ(h.MP_FileNameGuess("a:b?c"), "a b c");
  InfoDownloadCore::GuessFileNameSetting = 0;
  EXPECT_EQ(InfoDownloadCore::MP_RegEX_SetCookie("x SeT-CoOkIe: y"), "x set-cookie: y");
  EXPECT_EQ(InfoDownloadCore::MP_RegEX_TransferEncoding("Transfer-Encoding:chunked"), "Transfer-Encoding:chunked");
}

}  // namespace
}  // namespace yomi::test

namespace yomi::test {
namespace {

TEST(InfoComplete, SecondStartWithoutResetContinuesTheFetch) {
  InfoHarness h;
  h.StartLikeOwner("http://a.test/p");
  const std::string first = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx";
  h.Feed(first);
  ASSERT_EQ(h.soces.size(), 1u);
  h.MP_DownloadStart("http://a.test/q", "", "", 0, "");
  h.ConnectIfPending();
  EXPECT_EQ(h.p_ConnectTime, 2);
  h.Feed("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\ny");
  EXPECT_EQ(h.soces.size(), 1u);  // handed over once per fetch
  EXPECT_EQ(h.p_Buffer().substr(0, first.size()), first);
}

TEST(InfoComplete, OwnerResettingInsideSoceStopsTheRead) {
  class Resetting : public InfoHarness {
   protected:
    void RaiseSoce(const std::string& source) override {
      InfoHarness::RaiseSoce(source);
      MP_Initialize();
    }
  };
  Resetting h;
  h.StartLikeOwner("http://a.test/p");
  h.Feed("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(h.soces.size(), 1u);
  ASSERT_EQ(h.errors.size(), 1u);  // the failure is still reported once
  Resetting g;
  g.StartLikeOwner("http://a.test/p");
  g.Feed(kChunkedHead + "3\r\nabc\r\n0\r\n\r\n");
  EXPECT_EQ(g.soces.size(), 1u);
  EXPECT_TRUE(g.errors.empty());
  EXPECT_EQ(g.p_Buffer(), "");
}

}  // namespace
}  // namespace yomi::test
