// The system's request to quit (a desktop's log-out, Ctrl+C in a terminal, a closed
// terminal) ends the program as "終了" does: the window's closing steps, then the
// application's, and exit status 0; and a worker that cannot finish does not hold it.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/app.h"
#include "platform/http_connection.h"
#include "support/wait.h"
#include "window_fixture.h"

namespace yomi::test {
namespace {

constexpr char kFolderVariable[] = "YOMI_QUIT_CHILD_FOLDER";
constexpr char kStuckVariable[] = "YOMI_QUIT_CHILD_STUCK";

// Connections whose workers cannot finish, in the stuck run: the window's four and more of
// the window's own children, which go with it as its connections do. A quit that waited its
// bound for each of them in turn would take 2 s times this, far beyond the one bound of 2 s.
constexpr int kStuckConnections = 20;

// The program, run in a process of its own by the test below until a signal ends it. Once its
// window is up, a download folder is chosen and a template typed (only the closing steps
// store those), and with kStuckVariable set the window's connections, and more connections
// the window owns, each start a request whose worker blocks for good (the certificate file
// it must read is a named pipe nobody writes). Then it says "ready".
TEST(QuitChild, RunsTheProgramUntilItIsToldToQuit) {
  const QByteArray folder = qgetenv(kFolderVariable);
  if (folder.isEmpty()) GTEST_SKIP() << "run by the program's own process tests";
  yomi::SetProgramFolderForTest(folder.toStdString());
  const ClosedPort dead;
  for (const std::string& h : {yomi::hosts::kNarouGeneral, yomi::hosts::kNarouLogin, yomi::hosts::kMaker})
    yomi::netroute::Route(h, dead.Port());
  FakeServices fake;
  fake.folderAnswers.push_back(folder.toStdString() + "/chosen");
  QTimer::singleShot(0, [&] {
    Window1* w = Window1::Existing();
    w->PushButton8->click();
    w->TextField9->SetText("quit template");
    if (!qgetenv(kStuckVariable).isEmpty()) {
      const std::string fifo = folder.toStdString() + "/ca.pem";
      ::mkfifo(fifo.c_str(), 0600);
      yomi::netroute::AddTestCaFile(fifo);
      std::vector<yomi::HttpConnection*> stuck = {static_cast<yomi::HttpConnection*>(w->KensakuConnection),
                                                  static_cast<yomi::HttpConnection*>(w->DownloadMain),
                                                  w->Info1URLConnection, w->Info2URLConnection};
      while (stuck.size() < static_cast<size_t>(kStuckConnections)) stuck.push_back(new yomi::HttpConnection(w));
      for (yomi::HttpConnection* c : stuck) c->Send("GET", "https://ncode.syosetu.com/n1234ab/", 60);
    }
    std::printf("ready\n");
    std::fflush(stdout);
  });
  const int rc = yomi::AppMain();
  std::fflush(nullptr);
  std::_Exit(rc);
}

class AppQuit : public WindowTest {};

TEST_F(AppQuit, ASignalQuitsAsTheQuitCommandDoes) {
  struct Case {
    int sig;
    bool stuck;
  };
  for (const Case& c : {Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGHUP, false}, Case{SIGTERM, true}}) {
    SCOPED_TRACE(std::to_string(c.sig) + (c.stuck ? " with workers that cannot finish" : ""));
    QTemporaryDir runtime;
    QTemporaryDir programFolder;
    yomi::SetProgramFolderForTest(programFolder.path().toStdString());
    prefa& p = FreshRecord();
    p.MainWindowWidth = 0;
    ASSERT_TRUE(yomi::MP_PrefWrite(p));
    ASSERT_TRUE(QDir().mkpath(programFolder.path() + "/chosen"));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kFolderVariable, programFolder.path());
    if (c.stuck) env.insert(kStuckVariable, "1");
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=QuitChild.RunsTheProgramUntilItIsToldToQuit"});
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains("ready\n") && t.elapsed() < kEventuallyMs && child.state() != QProcess::NotRunning) {
      child.waitForReadyRead(100);
      out += child.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("ready\n")) << out.toStdString() << child.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), c.sig), 0);
    t.restart();
    ASSERT_TRUE(child.waitForFinished(kEventuallyMs));
    const qint64 quitMs = t.elapsed();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitCode(), 0);
    // The window's write stored the chosen folder and the template; the application's last
    // write the window's bounds.
    EXPECT_EQ(PrefLine(7), programFolder.path().toStdString() + "/chosen");
    EXPECT_EQ(PrefLine(15), "quit template");
    EXPECT_NE(PrefLine(4), "0");
    // Connections whose workers cannot finish hold the quit for one bound in all, not one
    // bound each (kStuckConnections times as long).
    constexpr qint64 kBoundMs = std::chrono::milliseconds(yomi::HttpConnection::kQuitWait).count();
    if (c.stuck) EXPECT_LT(quitMs, kBoundMs + 15000);
  }
}

}  // namespace
}  // namespace yomi::test
