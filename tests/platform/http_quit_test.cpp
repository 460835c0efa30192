// Quitting while asynchronous requests are under way: once every connection object is gone,
// the process may end at once and must end cleanly, whatever its workers were doing.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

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
  connections.clear();
  std::exit(0);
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

}  // namespace
