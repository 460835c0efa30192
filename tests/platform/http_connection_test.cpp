// The curl-based HTTP connection against loopback servers: asynchronous and synchronous
// requests, headers, redirects, limits, time-outs and certificate checks.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/hosts.h"
#include "platform/http_connection.h"
#include "support/test_ca.h"
#include "support/wait.h"

namespace {

yomi::HttpConnection::Limits Sync(int timeoutSeconds) {
  return yomi::HttpConnection::SynchronousLimits(timeoutSeconds);
}

template <class S>
class Loopback {
 public:
  template <class... A>
  explicit Loopback(A&&... args) : svr(std::forward<A>(args)...) {}
  void Start() {
    // A busy machine may take seconds over a handshake or a request: the server waits for a
    // slow client as long as the tests wait for it.
    svr.set_read_timeout(yomi::test::kEventuallyMs / 1000);
    svr.set_write_timeout(yomi::test::kEventuallyMs / 1000);
    port = svr.bind_to_any_port("127.0.0.1");
    th = std::thread([this] { svr.listen_after_bind(); });
    // stop() only reaches a server that is already listening.
    EXPECT_TRUE(yomi::test::WaitFor([this] { return svr.is_running(); }));
  }
  ~Loopback() {
    svr.stop();
    if (th.joinable()) th.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
  S svr;
  int port = 0;
  std::thread th;
};
using Server = Loopback<httplib::Server>;

struct Received {
  bool done = false;
  std::string url, body, error;
  int64_t status = 0;
};

void Hook(yomi::HttpConnection& c, Received& r) {
  QObject::connect(&c, &yomi::HttpConnection::ContentReceived,
                   [&r](const std::string& u, int64_t s, const std::string& b) {
                     r.done = true;
                     r.url = u;
                     r.status = s;
                     r.body = b;
                   });
  QObject::connect(&c, &yomi::HttpConnection::Error, [&r](const std::string& e) {
    r.done = true;
    r.error = e;
  });
}

void Wait(const Received& r) {
  yomi::test::WaitFor([&r] { return r.done; });
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(HttpConnection, AsyncGetDeliversStatusBodyAndSentHeaders) {
  Server s;
  std::string seenUa, seenEncoding, seenCustom;
  bool hadEncoding = true;
  s.svr.Get("/page", [&](const httplib::Request& req, httplib::Response& res) {
    seenUa = req.get_header_value("User-Agent");
    hadEncoding = req.has_header("Accept-Encoding");
    seenCustom = req.get_header_value("X-Test");
    res.status = 404;
    res.set_content(std::string("not\0here", 8), "text/plain");
  });
  s.Start();
  yomi::HttpConnection c;
  Received r;
  Hook(c, r);
  c.RequestHeader("User-Agent", "Yomitsugi test");
  c.RequestHeader("X-Test", "one");
  c.RequestHeader("x-test", "two\r\nInjected: yes");  // same name replaces; CR LF dropped
  c.Send("GET", s.Url("/page"));
  EXPECT_TRUE(c.Busy());
  Wait(r);
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, std::string("not\0here", 8));
  EXPECT_EQ(r.url, s.Url("/page"));
  EXPECT_EQ(seenUa, "Yomitsugi test");
  EXPECT_EQ(seenCustom, "twoInjected: yes");
  EXPECT_FALSE(hadEncoding);
  EXPECT_EQ(c.HTTPStatusCode(), 404);
  EXPECT_EQ(c.ResponseHeader("content-type"), "text/plain");
  EXPECT_FALSE(c.Busy());

  // Cleared headers are not sent again.
  c.ClearRequestHeaders();
  r = Received{};
  c.Send("GET", s.Url("/page"));
  Wait(r);
  EXPECT_EQ(seenUa, "");
}

TEST(HttpConnection, SyncGetIntoStringAndIntoFile) {
  Server s;
  s.svr.Get("/a", [](const httplib::Request&, httplib::Response& res) { res.set_content("alpha", "text/plain"); });
  s.svr.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
  s.Start();
  QTemporaryDir dir;
  yomi::HttpConnection c;
  EXPECT_EQ(c.SendSync("GET", s.Url("/a"), Sync(0)), "alpha");  // 0: the default time-out
  EXPECT_EQ(c.HTTPStatusCode(), 200);

  std::vector<std::tuple<std::string, int64_t, std::string>> files;
  QObject::connect(&c, &yomi::HttpConnection::FileReceived,
                   [&](const std::string& u, int64_t st, const std::string& f) { files.emplace_back(u, st, f); });
  const std::string path = dir.filePath("out.txt").toStdString();
  {
    std::ofstream old(path);
    old << "old content that is longer";
  }
  ASSERT_TRUE(c.SendSync("GET", s.Url("/a"), path, Sync(60)));
  ASSERT_EQ(files.size(), 1u);  // raised before SendSync returned
  EXPECT_EQ(std::get<1>(files[0]), 200);
  EXPECT_EQ(std::get<2>(files[0]), path);
  EXPECT_EQ(ReadFile(path), "alpha");

  const std::string empty = dir.filePath("empty.txt").toStdString();
  ASSERT_TRUE(c.SendSync("GET", s.Url("/empty"), empty, Sync(60)));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(empty)));
  EXPECT_EQ(ReadFile(empty), "");
}

TEST(HttpConnection, FileTargetThatIsALinkIsNotFollowed) {
  Server s;
  s.svr.Get("/a", [](const httplib::Request&, httplib::Response& res) { res.set_content("evil", "text/plain"); });
  s.Start();
  QTemporaryDir dir;
  const std::string victim = dir.filePath("victim").toStdString();
  const std::string link = dir.filePath("link").toStdString();
  {
    std::ofstream v(victim);
    v << "keep";
  }
  ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
  yomi::HttpConnection c;
  std::string error;
  QObject::connect(&c, &yomi::HttpConnection::Error, [&](const std::string& e) { error = e; });
  EXPECT_FALSE(c.SendSync("GET", s.Url("/a"), link, Sync(0)));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadFile(victim), "keep");
}

TEST(HttpConnection, RedirectsAreFollowedAndCredentialsStayWithTheirOrigin) {
  Server a, b;
  std::string cookieAtA, cookieAtB, uaAtB;
  b.svr.Get("/final", [&](const httplib::Request& req, httplib::Response& res) {
    cookieAtB = req.get_header_value("Cookie");
    uaAtB = req.get_header_value("User-Agent");
    res.set_content("arrived", "text/plain");
  });
  b.Start();
  a.svr.Get("/start", [&](const httplib::Request& req, httplib::Response& res) {
    cookieAtA = req.get_header_value("Cookie");
    res.set_redirect(b.Url("/final"), 302);
  });
  a.svr.Get("/same", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect("/here", 301); });
  a.svr.Get("/here", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content("cookie=" + req.get_header_value("Cookie"), "text/plain");
  });
  a.Start();

  yomi::HttpConnection c;
  c.RequestHeader("Cookie", "userl=secret");
  c.RequestHeader("User-Agent", "UA");
  EXPECT_EQ(c.SendSync("GET", a.Url("/start"), Sync(0)), "arrived");
  EXPECT_EQ(c.LastURL(), b.Url("/final"));
  EXPECT_EQ(cookieAtA, "userl=secret");
  EXPECT_EQ(cookieAtB, "");       // another port: another origin
  EXPECT_EQ(uaAtB, "UA");         // ordinary headers follow
  // A relative redirect on the same origin keeps the cookie.
  EXPECT_EQ(c.SendSync("GET", a.Url("/same"), Sync(0)), "cookie=userl=secret");

  // The owner decides per hop.
  c.SetRedirectHeaderPolicy([&](const std::string&, const std::string& url) {
    return url.find(":" + std::to_string(b.port) + "/") != std::string::npos;
  });
  EXPECT_EQ(c.SendSync("GET", a.Url("/start"), Sync(0)), "arrived");
  EXPECT_EQ(cookieAtB, "userl=secret");
}

TEST(HttpConnection, OnlyHttpAndHttpsAreRequested) {
  Server s;
  s.svr.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file:///etc/passwd", 302);
  });
  s.svr.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 302); });
  s.Start();
  yomi::HttpConnection c;
  for (const std::string url : {std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/x"),
                                std::string("gopher://127.0.0.1/"), s.Url("/to-file"), s.Url("/loop")}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(c.SendSync("GET", url, Sync(0)), "");
    EXPECT_FALSE(c.LastError().empty());
  }
}

TEST(HttpConnection, BodiesKeptInMemoryStopAt32MiB) {
  Server s;
  s.svr.Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(yomi::HttpConnection::kMaxBodyBytes + 1024, 'x'), "application/octet-stream");
  });
  s.svr.Get("/limit", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(yomi::HttpConnection::kMaxBodyBytes, 'y'), "application/octet-stream");
  });
  s.Start();
  yomi::HttpConnection c;
  Received r;
  Hook(c, r);
  c.Send("GET", s.Url("/big"));
  Wait(r);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.error, "response body larger than 32 MiB");  // the size ended it, not a time limit
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(c.SendSync("GET", s.Url("/limit"), Sync(0)).size(), static_cast<size_t>(yomi::HttpConnection::kMaxBodyBytes));
}

// A file body stops at the caller's limit: an answer that goes on without end, or one byte
// too many, fails and leaves no file; an answer of exactly the limit is kept. Without a
// limit of the caller's the 32 MiB of a body in memory hold.
TEST(HttpConnection, FileBodiesStopAtTheCallersLimit) {
  Server s;
  s.svr.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
      const std::string piece(16 * 1024, 'e');
      return sink.write(piece.data(), piece.size());  // false once the client has gone
    });
  });
  s.svr.Get(R"(/size/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(std::stoull(req.matches[1]), 'z'), "application/octet-stream");
  });
  s.Start();
  constexpr int64_t kDefault = yomi::HttpConnection::kMaxBodyBytes;
  struct Case {
    std::string path;
    int64_t limit;  // 0: the default
    bool kept;
  };
  const Case cases[] = {
      {"/endless", 100000, false},
      {"/size/100000", 100000, true},
      {"/size/100001", 100000, false},
      {"/endless", 0, false},
      {"/size/" + std::to_string(kDefault), 0, true},
      {"/size/" + std::to_string(kDefault + 1), 0, false},
  };
  QTemporaryDir dir;
  yomi::HttpConnection c;
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.path + " limit " + std::to_string(tc.limit));
    const std::string path = dir.filePath("body").toStdString();
    const bool ok = tc.limit ? c.SendSync("GET", s.Url(tc.path), path, Sync(0), tc.limit)
                             : c.SendSync("GET", s.Url(tc.path), path, Sync(0));
    EXPECT_EQ(ok, tc.kept);
    if (tc.kept) {
      EXPECT_EQ(QFileInfo(QString::fromStdString(path)).size(), tc.limit ? tc.limit : kDefault);
    } else {
      EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
      EXPECT_EQ(c.LastError(), tc.limit ? "response body larger than 100000 bytes"
                                        : "response body larger than 32 MiB");
    }
    QFile::remove(QString::fromStdString(path));
  }
}

TEST(HttpConnection, TimeOutEndsTheRequest) {
  Server s;
  std::atomic<bool> over{false};
  s.svr.Get("/slow", [&over](const httplib::Request&, httplib::Response& res) {
    // A minute, far longer than the limit; cut short once the test is over, so the server
    // can stop.
    for (int i = 0; i < 1200 && !over; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    res.set_content("late", "text/plain");
  });
  s.Start();
  yomi::HttpConnection c;
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(c.SendSync("GET", s.Url("/slow"), Sync(1)), "");
  EXPECT_GE(t.elapsed(), 1000);   // never before the limit
  EXPECT_LT(t.elapsed(), 16000);  // ended by it: the server would answer after a minute
  EXPECT_EQ(c.LastError(), "Timeout was reached");
  over = true;
}

TEST(HttpConnection, AbandonedRequestsRaiseNothing) {
  Server s;
  s.svr.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    res.set_content("late", "text/plain");
  });
  s.svr.Get("/fast", [](const httplib::Request&, httplib::Response& res) { res.set_content("fast", "text/plain"); });
  s.Start();
  yomi::HttpConnection c;
  int events = 0;
  std::string body;
  QObject::connect(&c, &yomi::HttpConnection::ContentReceived, [&](const std::string&, int64_t, const std::string& b) {
    ++events;
    body = b;
  });
  QObject::connect(&c, &yomi::HttpConnection::Error, [&](const std::string&) { ++events; });
  c.Send("GET", s.Url("/slow"));
  c.Disconnect();
  EXPECT_FALSE(c.Busy());
  c.Send("GET", s.Url("/slow"));
  c.Send("GET", s.Url("/fast"));  // replaces the one before
  // The answer of "/fast", then long enough for the abandoned ones (200 ms) to have come.
  ASSERT_TRUE(yomi::test::WaitFor([&] { return events > 0; }));
  yomi::test::Idle(600);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(body, "fast");

  // A connection that goes away while its request runs.
  auto gone = std::make_unique<yomi::HttpConnection>();
  gone->Send("GET", s.Url("/slow"));
  gone.reset();
  yomi::test::Idle(300);
}

TEST(HttpConnection, HttpsVerifiesTheCertificateOfARoutedHost) {
  const auto& ca = yomi::test::TestCa();
  const auto& untrusted = yomi::test::UntrustedCa();
  Loopback<httplib::SSLServer> good(ca.serverCertPath.c_str(), ca.serverKeyPath.c_str());
  good.svr.Get("/api/", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("host=" + req.get_header_value("Host"), "text/plain");
  });
  good.Start();
  Loopback<httplib::SSLServer> bad(untrusted.serverCertPath.c_str(), untrusted.serverKeyPath.c_str());
  bad.svr.Get("/api/", [](const httplib::Request&, httplib::Response& res) { res.set_content("no", "text/plain"); });
  bad.Start();

  yomi::HttpConnection c;
  yomi::netroute::Route(yomi::hosts::kNarouApi, good.port);
  // Without the test CA the chain does not verify.
  EXPECT_EQ(c.SendSync("GET", "https://api.syosetu.com/api/", Sync(0)), "");
  EXPECT_FALSE(c.LastError().empty());
  {
    yomi::test::TrustTestCa trust;
    EXPECT_EQ(c.SendSync("GET", "https://api.syosetu.com/api/", Sync(0)), "host=api.syosetu.com");
    EXPECT_EQ(c.HTTPStatusCode(), 200);
    // A certificate from a CA nobody trusts fails like an unreachable host.
    yomi::netroute::Route(yomi::hosts::kNarouApi, bad.port);
    EXPECT_EQ(c.SendSync("GET", "https://api.syosetu.com/api/", Sync(0)), "");
    EXPECT_FALSE(c.LastError().empty());
    // A certificate that does not name the host fails too (IP address not in a DNS name).
    yomi::netroute::Route("wrong.example", good.port);
    EXPECT_EQ(c.SendSync("GET", "https://wrong.example/api/", Sync(0)), "");
  }
  yomi::netroute::ClearRoutes();
}

// The address names an IPv6 host in brackets, the own sockets connect to it without: a
// route set either way holds for both.
TEST(HttpConnection, RouteForAnIpv6HostHoldsWithAndWithoutBrackets) {
  yomi::netroute::Route("[::1]", 1001);
  yomi::netroute::Route("FE80::1", 1002);
  EXPECT_EQ(yomi::netroute::RoutedPort("::1"), std::optional<int>(1001));
  EXPECT_EQ(yomi::netroute::RoutedPort("[::1]"), std::optional<int>(1001));
  EXPECT_EQ(yomi::netroute::RoutedPort("[fe80::1]"), std::optional<int>(1002));
  EXPECT_EQ(yomi::netroute::RoutedPort("[::2]"), std::nullopt);
  yomi::netroute::Route("::1", 1003);
  EXPECT_EQ(yomi::netroute::Routes().size(), 2u);
  EXPECT_EQ(yomi::netroute::RoutedPort("[::1]"), std::optional<int>(1003));
  yomi::netroute::ClearRoutes();
}

}  // namespace
