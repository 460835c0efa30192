// Start-up cost of the program: from the start of a process to the main window shown under
// the offscreen platform, and the resident memory of the idle window afterwards.
//
// Each iteration starts this program again as a child ("--child <folder>"), which runs the
// application's start-up exactly as the program does and reports on stdout when the window
// is exposed, then its resident set size after a second of idling.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/menubar.h"
#include "app/settings_pref.h"
#include "platform/curl_init.h"
#include "platform/hosts.h"
#include "platform/paths.h"
#include "ui/window1.h"

// The parent's environment, passed unchanged to each child through posix_spawn, including the
// XDG_RUNTIME_DIR set in the benchmark.
extern char** environ;

namespace {

// The path of this executable, read from /proc/self/exe in main. Every child is spawned from it.
std::string g_self;

// Reads the resident set size in KiB from the VmRSS line of /proc/self/status. strtol skips the
// blanks after the colon and stops at the unit. Returns -1 when no such line is found.
long ResidentKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// Listens on an ephemeral local port and returns its number. The server closes when it goes out of
// scope, so nothing listens on the returned port.
int ClosedPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

int Child(int argc, char** argv, const char* folder) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  yomi::GlobalCurlInit();
  QApplication qapp(argc, argv);
  yomi::SetProgramFolderForTest(folder);
  const int dead = ClosedPort();
  for (const char* h : {yomi::hosts::kMaker, yomi::hosts::kNarouLogin, yomi::hosts::kNarouApi})
    yomi::netroute::Route(h, dead);
  App app;
  MenuBar1::Instance();
  app.BindMenuCommands();
  // If the open fails, the child exits with 2 without printing "shown", and the parent then
  // reports the iteration as an error.
  if (!app.Event_Open()) return 2;
  Window1* w = Window1::Existing();
  QElapsedTimer t;
  t.start();
  // Events are processed in 5 ms slices until the window's native handle exists and is exposed,
  // waiting at most 5 s.
  while (!(w->windowHandle() && w->windowHandle()->isExposed()) && t.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  // The parent times up to this line. The flush sends it through the pipe at once rather than when
  // the child exits.
  std::printf("shown\n");
  std::fflush(stdout);
  t.restart();
  while (t.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  std::printf("rss %ld\n", ResidentKiB());
  std::fflush(stdout);
  w->close();
  app.Event_Close();
  delete w;
  return 0;
}

void BM_StartupToShownWindow(benchmark::State& state) {
  // folder holds the stored preferences that every child reads through its argument; runtime
  // becomes XDG_RUNTIME_DIR for the children.
  QTemporaryDir folder, runtime;
  {
    // A stored record with login values and a cookie, as after the first run.
    yomi::SetProgramFolderForTest(folder.path().toStdString());
    // One preference record is read, changed and written back into the temporary folder before any
    // child starts.
    prefa p;
    yomi::MP_PrefRead(p);
    p.UserID = "id";
    p.Password = "pw";
    p.NarouCookie = "userl=bench";
    yomi::MP_PrefWrite(p);
    yomi::SetProgramFolderForTest("");
  }
  setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
  long rss = 0;
  double worst = 0;
  for (auto _ : state) {
    int out[2];
    if (pipe(out) != 0) {
      state.SkipWithError("pipe");
      return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's stdout becomes the write end of the pipe, and the child's copy of the read end
    // is closed.
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string folderArg = folder.path().toStdString();
    std::vector<char*> args = {g_self.data(), const_cast<char*>("--child"), folderArg.data(), nullptr};
    pid_t pid = 0;
    // The clock starts before the spawn, so process creation and program loading count toward the
    // time.
    const auto start = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, g_self.c_str(), &fa, nullptr, args.data(), environ) != 0) {
      state.SkipWithError("spawn");
      return;
    }
    posix_spawn_file_actions_destroy(&fa);
    // The parent drops its write end so that read returns 0 once the child exits. If it stayed
    // open, the loop would never end.
    close(out[1]);
    std::string text;
    char buf[256];
    double shownAfter = -1;
    ssize_t n;
    // Reading continues to end of file, through the child's idle second, but only the moment
    // "shown" first appears in the text is kept.
    while ((n = read(out[0], buf, sizeof buf)) > 0) {
      text.append(buf, static_cast<size_t>(n));
      if (shownAfter < 0 && text.find("shown\n") != std::string::npos)
        shownAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (shownAfter < 0) {
      state.SkipWithError("the child did not show its window");
      return;
    }
    // Only the time to the shown window counts, because UseManualTime is set at registration.
    state.SetIterationTime(shownAfter);
    worst = std::max(worst, shownAfter);
    const size_t at = text.find("rss ");
    // The rss value reported is the one from the last iteration.
    if (at != std::string::npos) rss = std::strtol(text.c_str() + at + 4, nullptr, 10);
  }
  state.counters["idle_rss_MiB"] = static_cast<double>(rss) / 1024.0;
  state.counters["worst_ms"] = worst * 1000.0;
}
BENCHMARK(BM_StartupToShownWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  // The child branch runs before benchmark::Initialize, so its arguments are never read as
  // benchmark flags.
  if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return Child(argc, argv, argv[2]);
  char path[4096];
  // readlink does not terminate the path, which is why the path is assigned with the returned
  // length.
  const ssize_t len = readlink("/proc/self/exe", path, sizeof path - 1);
  if (len <= 0) return 1;
  g_self.assign(path, static_cast<size_t>(len));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
