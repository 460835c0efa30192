// The system's requests to quit wake the event loop; the quit runs there, on the main thread,
// and waits for a synchronous request that holds that thread.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/http_connection.h"
#include "platform/quit_signals.h"
#include "support/raw_server.h"

namespace {

using yomi::test::WaitFor;

using Handler = void (*)(int);

Handler CurrentHandler(int sig) {
  struct sigaction now {};
  ::sigaction(sig, nullptr, &now);
  return now.sa_handler;
}

TEST(QuitSignals, EachSignalQuitsOnTheMainThreadAndLetsGoAfterwards) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    const Handler before = CurrentHandler(sig);
    int quits = 0;
    std::thread::id ranOn;
    {
      yomi::QuitSignals catcher([&] {
        ++quits;
        ranOn = std::this_thread::get_id();
      });
      // From another thread, as a signal may land on any thread of the process.
      std::thread([sig] { ::kill(::getpid(), sig); }).join();
      ASSERT_TRUE(WaitFor([&] { return quits > 0; }));
      yomi::test::Idle(50);
      EXPECT_EQ(quits, 1);
      EXPECT_EQ(ranOn, std::this_thread::get_id());
    }
    EXPECT_EQ(CurrentHandler(sig), before);
  }
}

// The signal comes while the main thread waits in a request whose answer trickles in; the
// quit runs once the request has ended at its limit, not before.
TEST(QuitSignals, AQuitDuringASynchronousRequestRunsWhenTheRequestEnds) {
  using std::chrono::milliseconds;
  yomi::test::RawServer server;
  server.OnConnection([](yomi::test::RawConnection& c) {
    if (c.ReadRequest().empty()) return;
    ::kill(::getpid(), SIGTERM);
    // A minute of trickle, far past the request's 1 s limit.
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
    for (int i = 0; i < 600 && !c.Stopping() && c.Send("x"); ++i) c.Pause(100);
  });
  int quits = 0;
  yomi::QuitSignals catcher([&] { ++quits; });
  yomi::HttpConnection c;
  c.SetLimitsForTest({milliseconds(0), milliseconds(0), milliseconds(1000)});
  const std::string body =
      c.SendSync("GET", "http://127.0.0.1:" + std::to_string(server.Port()) + "/episode",
                 yomi::HttpConnection::SynchronousLimits(60));
  EXPECT_EQ(body, "");
  EXPECT_EQ(c.LastError(), "Timeout was reached");
  EXPECT_EQ(quits, 0);  // the main thread was held
  ASSERT_TRUE(WaitFor([&] { return quits > 0; }));
  EXPECT_EQ(quits, 1);
}

}  // namespace
