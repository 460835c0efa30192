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

yomi::HttpConnection::Limits Sync(int timeoutSeconds) {
  return yomi::HttpConnection::SynchronousLimits(timeoutSeconds);
}

using yomi::test::RawConnection;
using yomi::test::RawServer;

std::string Answer(const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n" + extra + "\r\n" + body;
}

// Answers every request of a connection with its path, keeping the connection open.
void EchoPath(RawConnection& c) {
  for (;;) {
    const std::string req = c.ReadRequest();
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
  ASSERT_TRUE(c.SendSync("GET", url, dir.filePath("1.txt").toStdString(), Sync(0)));
  ASSERT_TRUE(c.SendSync("GET", url, dir.filePath("2.txt").toStdString(), Sync(0)));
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

using yomi::test::WaitFor;

// One request of each kind the program makes, on one connection object.
enum class Kind { SyncFile, SyncText, Async };

std::string Fetch(yomi::HttpConnection& c, Kind kind, const std::string& url, const QTemporaryDir& dir,
                  std::string* error = nullptr) {
  std::string body;
  switch (kind) {
    case Kind::SyncFile: {
      const std::string path = dir.filePath("body").toStdString();
      if (c.SendSync("GET", url, path, Sync(0))) body = ReadFile(path);
      break;
    }
    case Kind::SyncText:
      body = c.SendSync("GET", url, Sync(0));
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
  std::atomic<int> closed{0};  // outlives the server, whose threads count into it
  RawServer server(RawServer::Tls);
  server.OnConnection([&closed](RawConnection& c) {
    const std::string req = c.ReadRequest();
    if (!req.empty()) c.Send(Answer("first"));
    c.Close();  // an idle kept connection goes away
    ++closed;
  });
  yomi::netroute::Route(yomi::hosts::kNarouGeneral, server.Port());
  yomi::HttpConnection c;
  ASSERT_EQ(Fetch(c, GetParam(), Url(1), dir_), "first");
  // The next request goes out only once the kept connection is closed: it must find the
  // connection gone and open a new one, rather than be lost on it and sent once more.
  ASSERT_TRUE(WaitFor([&] { return closed == 1; }));
  std::string error;
  EXPECT_EQ(Fetch(c, GetParam(), Url(2), dir_, &error), "first");
  EXPECT_EQ(error, "");
  EXPECT_EQ(server.Connections(), 2);
}

TEST_P(KeptConnection, ARequestLostOnAKeptConnectionIsSentOnceMoreOnANewOne) {
  RawServer server(RawServer::Tls);
  server.OnConnection([](RawConnection& c) {
    if (c.Index() == 0) {
      if (!c.ReadRequest().empty()) c.Send(Answer("kept"));
      c.ReadRequest();  // read, never answered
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
    if (c.Index() == 0 && !c.ReadRequest().empty()) c.Send(Answer("kept"));
    c.ReadRequest();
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

// The limits of a request, injected. A synchronous request (an episode, a PDF) has a limit
// for each next byte and one for the whole answer; an asynchronous one (a lookup, a page, a
// search) has the whole limit alone. Each case has one short limit (2 s) at most: the quick
// answer has none, so no stall of the machine can fail it, and the steady one has only the
// wait for the next byte it must stay within. The other limits, the server's stall and the
// end of its trickle all lie a minute away. A request that fails no
// sooner than its short limit, and long before anything else could end it, was ended by that
// limit however slowly the machine set up its connection. Every case runs at once, each
// request timed from its own start, so the test takes about as long as its longest case.
TEST(HttpKeepAlive, TimeLimitsOfSynchronousAndAsynchronousAnswers) {
  using std::chrono::milliseconds;
  constexpr milliseconds kShort(2000), kFar(60000);
  constexpr int kServerGoesOnMs = 90000;  // cut short when the test ends
  // Far from the short limit, and far from the next thing that could end the request.
  constexpr int64_t kEndedByTheShortLimitWithinMs = kShort.count() + 15000;
  yomi::test::TrustTestCa trust;
  const std::string body(10 * 10, 'b');
  const std::string all = Answer(body);
  const size_t head = all.size() - body.size();
  // One answer byte every 50 ms: 50 s for all of this one.
  const std::string trickled = Answer(std::string(1000, 't'));
  const size_t trickledHead = trickled.size() - 1000;
  const yomi::HttpConnection::Limits nextByteShort{kFar, kShort, kFar}, wholeShort{kFar, kFar, kShort};
  struct Case {
    const char* name;
    std::function<void(RawConnection&)> answer;
    yomi::HttpConnection::Limits sync;
    milliseconds wholeAsync;  // an asynchronous request keeps its own wait for a byte
    bool syncEnds, asyncEnds;  // ended by the short limit, or completed
  };
  const std::vector<Case> cases = {
      {"quick", [&](RawConnection& c) { c.Send(all); }, {kFar, kFar, kFar}, kFar, false, false},
      {"slow but steady (3 s in all, 60 ms apart)",
       [&](RawConnection& c) {
         c.Send(all.substr(0, head));
         c.SendInPieces(all.substr(head), 2, 60);
       },
       nextByteShort, kFar, false, false},
      {"trickling past the whole limit",
       [&](RawConnection& c) {
         c.Send(trickled.substr(0, trickledHead));
         c.SendInPieces(trickled.substr(trickledHead), 1, 50);
       },
       wholeShort, kShort, true, true},
      {"no answer at all", [&](RawConnection& c) { c.Pause(kServerGoesOnMs); }, nextByteShort, kShort, true, true},
      {"stalls after the headers",
       [&](RawConnection& c) {
         c.Send(all.substr(0, head + 20));
         c.Pause(kServerGoesOnMs);
       },
       nextByteShort, kShort, true, true},
      {"stalls midway",
       [&](RawConnection& c) {
         c.SendInPieces(all.substr(0, head + 50), 10, 50);
         c.Pause(kServerGoesOnMs);
       },
       nextByteShort, kShort, true, true},
      {"stalls midway, a whole limit first",
       [&](RawConnection& c) {
         c.SendInPieces(all.substr(0, head + 50), 10, 50);
         c.Pause(kServerGoesOnMs);
       },
       wholeShort, kShort, true, true},
  };
  RawServer server(RawServer::Tls);
  server.OnConnection([&cases](RawConnection& c) {
    const std::string req = c.ReadRequest(kServerGoesOnMs);
    const size_t at = req.find("/case/");
    if (at != std::string::npos) cases[std::stoul(req.substr(at + 6))].answer(c);
    c.Close();
  });
  yomi::netroute::Route(yomi::hosts::kPdfService, server.Port());

  struct Outcome {
    std::string body, error;
    std::atomic<int64_t> elapsedMs{-1};
  };
  const Kind kinds[] = {Kind::SyncFile, Kind::SyncText, Kind::Async};
  std::vector<Outcome> outcomes(cases.size() * 3);
  QTemporaryDir dir;
  // The synchronous requests, each on a thread of its own.
  std::vector<std::thread> threads;
  for (size_t i = 0; i < cases.size(); ++i) {
    for (int k = 0; k < 2; ++k) {
      threads.emplace_back([&, i, k] {
        yomi::HttpConnection c;
        Outcome& o = outcomes[i * 3 + k];
        const std::string url = "https://pdfnovels.net/case/" + std::to_string(i);
        QElapsedTimer started;
        started.start();
        if (kinds[k] == Kind::SyncFile) {
          const std::string path = dir.filePath(QString("body%1").arg(i)).toStdString();
          if (c.SendSync("GET", url, path, cases[i].sync)) o.body = ReadFile(path);
        } else {
          o.body = c.SendSync("GET", url, cases[i].sync);
        }
        o.error = c.LastError();
        o.elapsedMs = started.elapsed();
      });
    }
  }
  // The asynchronous ones on this thread.
  std::vector<std::unique_ptr<yomi::HttpConnection>> asyncConnections;
  std::vector<std::unique_ptr<QElapsedTimer>> asyncStarted;
  for (size_t i = 0; i < cases.size(); ++i) {
    auto c = std::make_unique<yomi::HttpConnection>();
    c->SetLimitsForTest({kFar, milliseconds(0), cases[i].wholeAsync});
    Outcome& o = outcomes[i * 3 + 2];
    auto& started = *asyncStarted.emplace_back(std::make_unique<QElapsedTimer>());
    QObject::connect(c.get(), &yomi::HttpConnection::ContentReceived,
                     [&o, &started](const std::string&, int64_t, const std::string& b) {
                       o.body = b;
                       o.elapsedMs = started.elapsed();
                     });
    QObject::connect(c.get(), &yomi::HttpConnection::Error, [&o, &started](const std::string& e) {
      o.error = e;
      o.elapsedMs = started.elapsed();
    });
    started.start();
    c->Send("GET", "https://pdfnovels.net/case/" + std::to_string(i), 0);
    asyncConnections.push_back(std::move(c));
  }
  // Each request ends at its short limit or completes; the far limits end it otherwise.
  ASSERT_TRUE(WaitFor(
      [&] {
        for (size_t i = 0; i < cases.size(); ++i)
          if (outcomes[i * 3 + 2].elapsedMs < 0) return false;
        return true;
      },
      2 * kFar.count()));
  for (auto& t : threads) t.join();

  for (size_t i = 0; i < cases.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      const Case& tc = cases[i];
      const bool async = kinds[k] == Kind::Async;
      SCOPED_TRACE(std::string(tc.name) + (async ? " async" : k == 1 ? " sync text" : " sync file"));
      const Outcome& o = outcomes[i * 3 + k];
      if (!(async ? tc.asyncEnds : tc.syncEnds)) {
        EXPECT_EQ(o.body, body);
        EXPECT_EQ(o.error, "");
      } else {
        EXPECT_EQ(o.body, "");
        EXPECT_EQ(o.error, "Timeout was reached");
        EXPECT_GE(o.elapsedMs, kShort.count());  // never before its limit
        EXPECT_LT(o.elapsedMs, kEndedByTheShortLimitWithinMs);
      }
    }
  }
  yomi::netroute::ClearRoutes();
}

TEST(HttpKeepAlive, AnAbandonedRequestLetsGoOfItsConnectionAtOnce) {
  // Far from both the moment of abandoning and the request's own 60 s.
  constexpr int kAbandonedWithinMs = 20000;
  yomi::test::TrustTestCa trust;
  RawServer server(RawServer::Tls);
  std::atomic<int> closedWithin{-1};
  server.OnConnection([&](RawConnection& c) {
    if (c.ReadRequest().empty()) return;
    QElapsedTimer t;
    t.start();
    if (c.WaitForPeerClose(2 * kAbandonedWithinMs + yomi::test::kEventuallyMs))
      closedWithin = static_cast<int>(t.elapsed());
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
    ASSERT_TRUE(WaitFor([&] { return static_cast<int>(server.Requests().size()) > before; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (destroy)
      c.reset();
    else
      c->Disconnect();
    ASSERT_TRUE(WaitFor([&] { return closedWithin.load() >= 0; }));
    // At once, not at the request's 60 s time-out.
    EXPECT_LT(closedWithin.load(), kAbandonedWithinMs);
    yomi::test::Idle(50);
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
    ASSERT_EQ(c.SendSync("GET", "https://ncode.syosetu.com/a", Sync(0)), "/a");
    // Another name on the same server: the kept connection is not for it, and the
    // certificate does not name it.
    yomi::netroute::Route("wrong.example", good.Port());
    EXPECT_EQ(c.SendSync("GET", "https://wrong.example/a", Sync(0)), "");
    EXPECT_NE(c.LastError(), "");
    // The same name served with a certificate nobody trusts.
    yomi::netroute::Route(yomi::hosts::kNarouGeneral, untrusted.Port());
    EXPECT_EQ(c.SendSync("GET", "https://ncode.syosetu.com/a", Sync(0)), "");
    EXPECT_NE(c.LastError(), "");
    // The handshake was tried and refused (the server learns it a moment later).
    EXPECT_TRUE(WaitFor([&] { return untrusted.FailedHandshakes() == 1; }));
    yomi::netroute::Route(yomi::hosts::kNarouGeneral, good.Port());
    EXPECT_EQ(c.SendSync("GET", "https://ncode.syosetu.com/b", Sync(0)), "/b");
  }
  // Once the test CA is no longer trusted, the connection checked with it is not used.
  EXPECT_EQ(c.SendSync("GET", "https://ncode.syosetu.com/c", Sync(0)), "");
  EXPECT_NE(c.LastError(), "");
  yomi::netroute::ClearRoutes();
}

}  // namespace
