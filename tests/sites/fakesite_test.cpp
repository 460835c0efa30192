// The fake site itself, through the program's HTTP connection: host routing with verified
// TLS, the request log, the built-in novel API and the faults.
#include <gtest/gtest.h>

#include "fakesite/fake_site.h"
#include "platform/gzip.h"
#include "platform/http_connection.h"

using yomi::HttpConnection;
using yomi::fakesite::Fault;
using yomi::fakesite::FakeSite;

namespace {

// Collects whichever signal ends the request; done is set by both, error only by the error signal.
struct Answer {
  bool done = false;
  bool error = false;
  int64_t status = 0;
  std::string body;
};

// The answer of one request; the wait ends with it, or with the request's own time-out.
Answer Get(const std::string& url, int timeoutSeconds = HttpConnection::kDefaultTimeoutSeconds) {
  // The handlers capture a by reference; c and its connections end when Get returns, so no handler
  // runs after a has gone.
  HttpConnection c;
  Answer a;
  QObject::connect(&c, &HttpConnection::ContentReceived,
                   [&](const std::string&, int64_t status, const std::string& body) {
                     a.done = true;
                     a.status = status;
                     a.body = body;
                   });
  QObject::connect(&c, &HttpConnection::Error, [&](const std::string&) {
    a.done = true;
    a.error = true;
  });
  c.RequestHeader("User-Agent", "probe");
  c.Send("GET", url, timeoutSeconds);
  // The wait allows five seconds beyond the request's own time-out so the time-out error arrives
  // first; a 1-second request waits at most 6000 ms.
  FakeSite::WaitUntil([&] { return a.done; }, (timeoutSeconds + 5) * 1000);
  return a;
}

}  // namespace

// A host with nothing served answers 404, and each of the three requests is logged in order,
// numbered from 1.
TEST(FakeSite, ServesByHostAndLogsRequests) {
  FakeSite site;
  site.ServeFixture("ncode.syosetu.com", "/n1234ab/", "sites/narou_work_n1234ab.html");
  site.Serve("novel18.syosetu.com", "/n1234ab/", {200, "adult", "text/plain", {}});
  const Answer a = Get("https://ncode.syosetu.com/n1234ab/?x=%E6%98%9F");
  ASSERT_TRUE(a.done && !a.error);
  EXPECT_EQ(a.status, 200);
  EXPECT_NE(a.body.find("novel_title"), std::string::npos);
  EXPECT_EQ(Get("https://novel18.syosetu.com/n1234ab/").body, "adult");
  EXPECT_EQ(Get("https://kakuyomu.jp/nothing").status, 404);

  const auto log = site.Requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].seq, 1);
  EXPECT_EQ(log[0].host, "ncode.syosetu.com");
  // The logged target keeps the query percent-encoded while Param returns it decoded.
  EXPECT_EQ(log[0].target, "/n1234ab/?x=%E6%98%9F");
  EXPECT_EQ(log[0].Param("x"), "星");
  // The header was sent as "User-Agent" and is found under its lower-case name.
  EXPECT_EQ(log[0].Header("user-agent"), "probe");
  EXPECT_LE(log[0].at, log[1].at);
  EXPECT_EQ(site.RequestsTo("novel18.syosetu.com").size(), 1u);
}

// The API matches the N-code in any case and answers allcount 0 on the endpoint the work was not
// added to; gzip=5 makes the body gzip.
TEST(FakeSite, NovelApiAndFaults) {
  FakeSite site;
  site.AddApiWork({{"ncode", "N1234AB"}, {"title", "星"}}, false);
  const Answer lookup = Get("https://api.syosetu.com/novelapi/api/?out=json&ncode=n1234ab");
  EXPECT_EQ(lookup.body, R"([{"allcount":1},{"ncode":"N1234AB","title":"星"}])");
  EXPECT_EQ(Get("https://api.syosetu.com/novel18api/api/?out=json&ncode=n1234ab").body,
            R"([{"allcount":0}])");
  const Answer search = Get("https://api.syosetu.com/novelapi/api/?gzip=5&out=json&word=%E6%98%9F");
  std::string text;
  ASSERT_EQ(yomi::Gunzip(search.body, text), yomi::GzipResult::Ok);
  EXPECT_EQ(text, R"([{"allcount":1},{"ncode":"N1234AB","title":"星"}])");

  // Faults are set per host and path and replace the normal answer; each new SetFault replaces the
  // one before.
  site.SetFault("api.syosetu.com", "/novelapi/api/", Fault::ServerError);
  EXPECT_EQ(Get("https://api.syosetu.com/novelapi/api/?ncode=x").status, 500);
  site.SetFault("api.syosetu.com", "/novelapi/api/", Fault::BadGzip);
  EXPECT_EQ(yomi::Gunzip(Get("https://api.syosetu.com/novelapi/api/?gzip=5").body, text),
            yomi::GzipResult::Error);
  site.SetFault("api.syosetu.com", "/novelapi/api/", Fault::NoAnswer);
  // NoAnswer holds the request, so only the 1-second time-out ends it, as an error.
  const Answer held = Get("https://api.syosetu.com/novelapi/api/?ncode=x", 1);
  EXPECT_TRUE(held.error);
}

// The callback receives the value of the no parameter and its result becomes the body.
TEST(FakeSite, EpisodesAnswerTheirNumber) {
  FakeSite site;
  site.ServeEpisodes("ncode.syosetu.com", "/txtdownload/dlstart/ncode/1234567/",
                     [](const std::string& no) { return "episode " + no; });
  EXPECT_EQ(Get("https://ncode.syosetu.com/txtdownload/dlstart/ncode/1234567/?no=2&hankaku=0").body,
            "episode 2");
}
