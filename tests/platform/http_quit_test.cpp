// Quitting while asynchronous requests are under way: once every connection object is gone,
// the process may end at once and must end cleanly, whatever its workers were doing, and a
// worker that cannot finish holds the quit no longer than its one deadline.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/hosts.h"
#include "platform/http_connection.h"

namespace {

constexpr char kRoundVariable[] = "YOMI_QUIT_ROUND";

// A TCP port whose connections the kernel completes but nobody ever reads: a TLS client
// sends its hello and waits for an answer that never comes.
int SilentListener(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 128) != 0)
    return -1;
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// What the program does as it ends: every connection goes within one deadline, and a worker
// still running then keeps the process from the libraries' exit clean-up, which it could race.
[[noreturn]] void EndAsTheProgramDoes(std::vector<std::unique_ptr<yomi::HttpConnection>>& connections, int code) {
  yomi::HttpConnection::BeginQuit();
  connections.clear();
  if (yomi::HttpConnection::WorkerLeftRunning()) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  std::exit(code);
}

// One round, run in a child process: many connections wait in a TLS handshake, all are
// destroyed, and the process ends at once (as the program does when its window closes).
TEST(HttpConnectionQuit, OneRoundInAChild) {
  const char* round = std::getenv(kRoundVariable);
  if (!round) GTEST_SKIP() << "run by EndsCleanlyWithRequestsInFlight in a child process";
  int port = 0;
  ASSERT_GE(SilentListener(&port), 0);
  std::mt19937 random(static_cast<unsigned>(std::atoi(round)));
  const int count = 8 + static_cast<int>(random() % 9);
  std::vector<std::unique_ptr<yomi::HttpConnection>> connections;
  for (int i = 0; i < count; ++i) {
    connections.push_back(std::make_unique<yomi::HttpConnection>());
    connections.back()->Send("GET", "https://127.0.0.1:" + std::to_string(port) + "/" + std::to_string(i), 60);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
  EndAsTheProgramDoes(connections, 0);
}

TEST(HttpConnectionQuit, EndsCleanlyWithRequestsInFlight) {
  constexpr int kRounds = 40, kAtOnce = 4;
  int failures = 0;
  for (int first = 0; first < kRounds; first += kAtOnce) {
    std::vector<std::unique_ptr<QProcess>> children;
    for (int r = first; r < first + kAtOnce; ++r) {
      auto child = std::make_unique<QProcess>();
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(kRoundVariable, QString::number(r));
      child->setProcessEnvironment(env);
      child->setProcessChannelMode(QProcess::MergedChannels);
      child->start(QCoreApplication::applicationFilePath(),
                   {"--gtest_filter=HttpConnectionQuit.OneRoundInAChild"});
      children.push_back(std::move(child));
    }
    for (auto& child : children) {
      ASSERT_TRUE(child->waitForFinished(60000));
      const bool clean = child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0;
      if (!clean && ++failures <= 3)
        ADD_FAILURE() << "a round ended with status " << child->exitCode() << " ("
                      << (child->exitStatus() == QProcess::NormalExit ? "exit" : "crash") << "):\n"
                      << child->readAll().right(2000).toStdString();
    }
  }
  EXPECT_EQ(failures, 0) << "of " << kRounds << " rounds";
}

constexpr char kStuckVariable[] = "YOMI_QUIT_STUCK_FOLDER";
// Enough stuck connections that a wait of its own for each (32 s in all) lies far beyond the
// one deadline.
constexpr int kStuckConnections = 16;

// Run by the test below in a child process. Every worker blocks before its request goes out:
// the certificate file it must read is a named pipe nobody writes.
TEST(HttpConnectionQuit, StuckWorkersInAChild) {
  const char* folder = std::getenv(kStuckVariable);
  if (!folder) GTEST_SKIP() << "run by AWorkerThatCannotFinishHoldsTheQuitOnlyUntilTheDeadline";
  const std::string fifo = std::string(folder) + "/ca.pem";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  yomi::netroute::AddTestCaFile(fifo);
  int port = 0;
  ASSERT_GE(SilentListener(&port), 0);
  std::vector<std::unique_ptr<yomi::HttpConnection>> connections;
  for (int i = 0; i < kStuckConnections; ++i) {
    connections.push_back(std::make_unique<yomi::HttpConnection>());
    connections.back()->Send("GET", "https://127.0.0.1:" + std::to_string(port) + "/" + std::to_string(i), 60);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto start = std::chrono::steady_clock::now();
  yomi::HttpConnection::BeginQuit();
  connections.clear();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("quit waited %lld ms; worker left running: %d\n", static_cast<long long>(took.count()),
              yomi::HttpConnection::WorkerLeftRunning() ? 1 : 0);
  EndAsTheProgramDoes(connections, 0);
}

// Connections each with a worker that cannot finish: the quit waits for them until one
// deadline of 2 s in all (not 2 s for each), then the process ends at once, cleanly.
TEST(HttpConnectionQuit, AWorkerThatCannotFinishHoldsTheQuitOnlyUntilTheDeadline) {
  QTemporaryDir dir;
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kStuckVariable, dir.path());
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=HttpConnectionQuit.StuckWorkersInAChild"});
  ASSERT_TRUE(child.waitForFinished(120000));
  const std::string out = child.readAll().toStdString();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out;
  EXPECT_EQ(child.exitCode(), 0) << out;
  const size_t at = out.find("quit waited ");
  ASSERT_NE(at, std::string::npos) << out;
  const long long waited = std::atoll(out.c_str() + at + 12);
  EXPECT_GE(waited, yomi::HttpConnection::kQuitWait.count());  // the workers had their time
  // Ended by that deadline: far from it, and far from a wait for each connection.
  EXPECT_LT(waited, yomi::HttpConnection::kQuitWait.count() + 10000) << out;
  static_assert(kStuckConnections * yomi::HttpConnection::kQuitWait.count() >=
                yomi::HttpConnection::kQuitWait.count() + 10000 + 20000);
  EXPECT_NE(out.find("worker left running: 1"), std::string::npos) << out;
}

}  // namespace
