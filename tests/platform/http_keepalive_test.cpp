// The curl-based HTTP connection over kept HTTPS connections: reuse, a server that closes a
// kept connection, the inactivity limit, certificate checks on a kept handle and the exact
// bytes of a request.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/hosts.h"
#include "platform/http_connection.h"
#include "support/raw_server.h"
#include "support/test_ca.h"

namespace {

using yomi::test::RawConnection;
using yomi::test::RawServer;

std::string Answer(const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n" + extra + "\r\n" + body;
}

// Answers every request of a connection with its path, keeping the connection open.
void EchoPath(RawConnection& c) {
  for (;;) {
    const std::string req = c.ReadRequest(3000);
    if (req.empty()) return;
    const size_t sp = req.find(' '), sp2 = req.find(' ', sp + 1);
    if (!c.Send(Answer(req.substr(sp + 1, sp2 - sp - 1)))) return;
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The headers an episode request carries, as the download sets them.
void EpisodeHeaders(yomi::HttpConnection& c) {
  c.RequestHeader("User-Agent", "Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko / ja-JP");
  c.RequestHeader("Referer", "");
  c.RequestHeader("Cookie", "userl=abc");
}

TEST(HttpKeepAlive, RequestBytesAreExactlyTheSameOnAKeptConnection) {
  yomi::test::TrustTestCa trust;
  RawServer server(RawServer::Tls);
  server.OnConnection(EchoPath);
  yomi::netroute::Route(yomi::hosts::kNarouGeneral, server.Port());
  QTemporaryDir dir;
  yomi::HttpConnection c;
  EpisodeHeaders(c);
  const std::string url = "https://ncode.syosetu.com/txtdownload/dlstart/ncode/1/?no=1&hankaku=0";
  ASSERT_TRUE(c.SendSync("GET", url, dir.filePath("1.txt").toStdString(), 0));
  ASSERT_TRUE(c.SendSync("GET", url, dir.filePath("2.txt").toStdString(), 0));
  yomi::netroute::ClearRoutes();
  const std::string expected =
      "GET /txtdownload/dlstart/ncode/1/?no=1&hankaku=0 HTTP/1.1\r\n"
      "Host: ncode.syosetu.com\r\n"
      "Accept: */*\r\n"
      "User-Agent: Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko / ja-JP\r\n"
      "Referer:\r\n"
      "Cookie: userl=abc\r\n"
      "\r\n";
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) EXPECT_EQ(r, expected);
  EXPECT_EQ(ReadFile(dir.filePath("2.txt").toStdString()), "/txtdownload/dlstart/ncode/1/?no=1&hankaku=0");
}

struct Received {
  int events = 0;
  std::string body, error;
};

void Hook(yomi::HttpConnection& c, Received& r) {
  QObject::connect(&c, &yomi::HttpConnection::ContentReceived,
                   [&r](const std::string&, int64_t, const std::string& b) {
                     ++r.events;
                     r.body = b;
                   });
  QObject::connect(&c, &yomi::HttpConnection::Error, [&r](const std::string& e) {
    ++r.events;
    r.error = e;
  });
}

bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// One request of each kind the program makes, on one connection object.
enum class Kind { SyncFile, SyncText, Async };

std::string Fetch(yomi::HttpConnection& c, Kind kind, const std::string& url, const QTemporaryDir& dir,
                  std::string* error = nullptr) {
  std::string body;
  switch (kind) {
    case Kind::SyncFile: {
      const std::string path = dir.filePath("body").toStdString();
      if (c.SendSync("GET", url, path, 0)) body = ReadFile(path);
      break;
    }
    case Kind::SyncText:
      body = c.SendSync("GET", url, 0);
      break;
    case Kind::Async: {
      Received r;
      Hook(c, r);
      c.Send("GET", url, 0);
      WaitFor([&] { return r.events > 0; });
      c.disconnect();  // the hooks of this call only
      body = r.body;
      if (!r.error.empty() && error) *error = r.error;
      return body;
    }
  }
  if (error) *error = c.LastError();
  return body;
}

class KeptConnection : public ::testing::TestWithParam<Kind> {
 protected:
  yomi::test::TrustTestCa trust_;
  QTemporaryDir dir_;
  ~KeptConnection() override { yomi::netroute::ClearRoutes(); }
  std::string Url(int n) const { return "https://ncode.syosetu.com/ep/" + std::to_string(n); }
};

TEST_P(KeptConnection, ConsecutiveRequestsShareOneConnection) {
  RawServer server(RawServer::Tls);
  server.OnConnection(EchoPath);
  yomi::netroute::Route(yomi::hosts::kNarouGeneral, server.Port());
  yomi::HttpConnection c;
  EpisodeHeaders(c);
  for (int i = 1; i <= 20; ++i) ASSERT_EQ(Fetch(c, GetParam(), Url(i), dir_), "/ep/" + std::to_string(i));
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_EQ(server.Requests().size(), 20u);
}

TEST_P(KeptConnection, AConnectionTheServerClosedIsReplaced) {
  RawServer server(RawServer::Tls);
  server.OnConnection([](RawConnection& c) {
    const std::string req = c.ReadRequest(3000);
    if (!req.empty()) c.Send(Answer("first"));
    c.Close();  // an idle kept connection goes away
  });
  yomi::netroute::Route(yomi::hosts::kNarouGeneral, server.Port());
  yomi::HttpConnection c;
  ASSERT_EQ(Fetch(c, GetParam(), Url(1), dir_), "first");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string error;
  EXPECT_EQ(Fetch(c, GetParam(), Url(2), dir_, &error), "first");
  EXPECT_EQ(error, "");
  EXPECT_EQ(server.Connections(), 2);
}

TEST_P(KeptConnection, ARequestLostOnAKeptConnectionIsSentOnceMoreOnANewOne) {
  RawServer server(RawServer::Tls);
  server.OnConnection([](RawConnection& c) {
    if (c.Index() == 0) {
      if (!c.ReadRequest(3000).empty()) c.Send(Answer("kept"));
      c.ReadRequest(3000);  // read, never answered
      c.Close();
      return;
    }
    EchoPath(c);
  });
  yomi::netroute::Route(yomi::hosts::kNarouGeneral, server.Port());
  yomi::HttpConnection c;
  EpisodeHeaders(c);
  ASSERT_EQ(Fetch(c, GetParam(), Url(1), dir_), "kept");
  std::string error;
  EXPECT_EQ(Fetch(c, GetParam(), Url(2), dir_, &error), "/ep/2");
  EXPECT_EQ(error, "");
  EXPECT_EQ(server.Connections(), 2);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2], requests[1]);  // the same bytes again
}

TEST_P(KeptConnection, ALostRequestIsSentOnlyOnceMore) {
  RawServer server(RawServer::Tls);
  server.OnConnection([](RawConnection& c) {
    if (c.Index() == 0 && !c.ReadRequest(3000).empty()) c.Send(Answer("kept"));
    c.ReadRequest(3000);
    c.Close();
  });
  yomi::netroute::Route(yomi::hosts::kNarouGeneral, server.Port());
  yomi::HttpConnection c;
  ASSERT_EQ(Fetch(c, GetParam(), Url(1), dir_), "kept");
  std::string error;
  EXPECT_EQ(Fetch(c, GetParam(), Url(2), dir_, &error), "");
  EXPECT_NE(error, "");
  EXPECT_EQ(server.Connections(), 2);
  EXPECT_EQ(server.Requests().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, KeptConnection, ::testing::Values(Kind::SyncFile, Kind::SyncText, Kind::Async),
                         [](const auto& info) {
                           switch (info.param) {
                             case Kind::SyncFile: return std::string("SyncFile");
                             case Kind::SyncText: return std::string("SyncText");
                             default: return std::string("Async");
                           }
                         });

TEST(HttpKeepAlive, SyncAndAsyncRequestsOfOneConnectionShareItsConnection) {
  yomi::test::TrustTestCa trust;
  RawServer server(RawServer::Tls);
  server.OnConnection(EchoPath);
  yomi::netroute::Route(yomi::hosts::kKakuyomu, server.Port());
  QTemporaryDir dir;
  yomi::HttpConnection c;
  for (Kind k : {Kind::Async, Kind::SyncText, Kind::SyncFile, Kind::Async})
    EXPECT_EQ(Fetch(c, k, "https://kakuyomu.jp/works/1", dir), "/works/1");
  EXPECT_EQ(server.Connections(), 1);
  yomi::netroute::ClearRoutes();
}

// A body of 12 pieces, 80 ms apart (about a second in all), against a limit of 300 ms; the
// stalled answers stop for 1.5 s. A synchronous request (an episode, a PDF) only needs each
// next byte within the limit, so the slow but steady answer completes; an asynchronous one
// (a lookup, a page, a search) must be complete within the limit, so it ends in time even
// though bytes keep coming.
TEST(HttpKeepAlive, TimeLimitsOfSynchronousAndAsynchronousAnswers) {
  yomi::test::TrustTestCa trust;
  const std::string body(12 * 10, 'b');
  struct Case {
    const char* name;
    std::function<void(RawConnection&)> answer;
    bool syncCompletes, asyncCompletes;
  };
  const std::vector<Case> cases = {
      {"slow but steady",
       [&](RawConnection& c) {
         const std::string all = Answer(body);
         const size_t head = all.size() - body.size();
         c.Send(all.substr(0, head));
         c.SendInPieces(all.substr(head), 10, 80);
       },
       true, false},
      {"quick", [&](RawConnection& c) { c.Send(Answer(body)); }, true, true},
      {"no answer at all", [](RawConnection& c) { c.Pause(1500); }, false, false},
      {"stalls after the headers",
       [&](RawConnection& c) {
         const std::string all = Answer(body);
         c.Send(all.substr(0, all.size() - body.size() + 20));
         c.Pause(1500);
       },
       false, false},
      {"stalls midway",
       [&](RawConnection& c) {
         const std::string all = Answer(body);
         c.SendInPieces(all.substr(0, all.size() - 30), 40, 80);
         c.Pause(1500);
       },
       false, false},
  };
  for (const auto& tc : cases) {
    for (Kind kind : {Kind::SyncFile, Kind::SyncText, Kind::Async}) {
      const bool async = kind == Kind::Async;
      SCOPED_TRACE(std::string(tc.name) + (async ? " async" : kind == Kind::SyncText ? " sync text" : " sync file"));
      RawServer server(RawServer::Tls);
      server.OnConnection([&tc](RawConnection& c) {
        if (!c.ReadRequest(3000).empty()) tc.answer(c);
        c.Close();
      });
      yomi::netroute::Route(yomi::hosts::kPdfService, server.Port());
      QTemporaryDir dir;
      yomi::HttpConnection c;
      c.SetTimeLimitForTest(std::chrono::milliseconds(300));
      QElapsedTimer t;
      t.start();
      std::string error;
      const std::string got = Fetch(c, kind, "https://pdfnovels.net/n1/main.pdf", dir, &error);
      if (async ? tc.asyncCompletes : tc.syncCompletes) {
        EXPECT_EQ(got, body);
        EXPECT_EQ(error, "");
        if (tc.asyncCompletes != tc.syncCompletes) EXPECT_GT(t.elapsed(), 800);  // longer than the limit, as meant
      } else {
        EXPECT_EQ(got, "");
        EXPECT_EQ(error, "Timeout was reached");
        // Before the server moves again, or before the slow answer is done.
        EXPECT_LT(t.elapsed(), async ? 700 : 1400);
        if (async) EXPECT_GE(t.elapsed(), 300);
      }
    }
  }
  yomi::netroute::ClearRoutes();
}

TEST(HttpKeepAlive, AnAbandonedRequestLetsGoOfItsConnectionAtOnce) {
  yomi::test::TrustTestCa trust;
  RawServer server(RawServer::Tls);
  std::atomic<int> closedWithin{-1};
  server.OnConnection([&](RawConnection& c) {
    if (c.ReadRequest(3000).empty()) return;
    QElapsedTimer t;
    t.start();
    if (c.WaitForPeerClose(3000)) closedWithin = static_cast<int>(t.elapsed());
  });
  yomi::netroute::Route(yomi::hosts::kNarouApi, server.Port());
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "connection destroyed" : "request abandoned");
    closedWithin = -1;
    auto c = std::make_unique<yomi::HttpConnection>();
    Received r;
    Hook(*c, r);
    const int before = static_cast<int>(server.Requests().size());
    c->Send("GET", "https://api.syosetu.com/novelapi/api/", 0);
    ASSERT_TRUE(WaitFor([&] { return static_cast<int>(server.Requests().size()) > before; }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (destroy)
      c.reset();
    else
      c->Disconnect();
    ASSERT_TRUE(WaitFor([&] { return closedWithin.load() >= 0; }, 3000));
    EXPECT_LT(closedWithin.load(), 300);
    WaitFor([] { return false; }, 50);
    EXPECT_EQ(r.events, 0);
  }
  yomi::netroute::ClearRoutes();
}

TEST(HttpKeepAlive, KeptConnectionsNeverSkipTheCertificateCheck) {
  RawServer good(RawServer::Tls), untrusted(RawServer::TlsUntrusted);
  good.OnConnection(EchoPath);
  untrusted.OnConnection(EchoPath);
  yomi::HttpConnection c;
  yomi::netroute::Route(yomi::hosts::kNarouGeneral, good.Port());
  {
    yomi::test::TrustTestCa trust;
    ASSERT_EQ(c.SendSync("GET", "https://ncode.syosetu.com/a", 0), "/a");
    // Another name on the same server: the kept connection is not for it, and the
    // certificate does not name it.
    yomi::netroute::Route("wrong.example", good.Port());
    EXPECT_EQ(c.SendSync("GET", "https://wrong.example/a", 0), "");
    EXPECT_NE(c.LastError(), "");
    // The same name served with a certificate nobody trusts.
    yomi::netroute::Route(yomi::hosts::kNarouGeneral, untrusted.Port());
    EXPECT_EQ(c.SendSync("GET", "https://ncode.syosetu.com/a", 0), "");
    EXPECT_NE(c.LastError(), "");
    // The handshake was tried and refused (the server learns it a moment later).
    EXPECT_TRUE(WaitFor([&] { return untrusted.FailedHandshakes() == 1; }, 3000));
    yomi::netroute::Route(yomi::hosts::kNarouGeneral, good.Port());
    EXPECT_EQ(c.SendSync("GET", "https://ncode.syosetu.com/b", 0), "/b");
  }
  // Once the test CA is no longer trusted, the connection checked with it is not used.
  EXPECT_EQ(c.SendSync("GET", "https://ncode.syosetu.com/c", 0), "");
  EXPECT_NE(c.LastError(), "");
  yomi::netroute::ClearRoutes();
}

}  // namespace
