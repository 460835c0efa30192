// The episode download road of the main window, timed per episode with every pause at
// zero (test timer scale 0): what is left is the work the program does for one episode
// beyond the pauses it must keep - choosing the row, building the address and the file name,
// the synchronous request, the temporary file and its rename, marking the row and moving
// the progress bar.
//
//   Episodes/N:   a work of N episodes (1,000 by default) downloaded whole in the overwrite
//                 mode; reports ms_per_episode.
//   Memory:       resident-set growth over a 200-episode and a 1,000-episode download of the
//                 same window, so the growth per additional episode shows whether anything
//                 besides the list rows piles up.
//
// The server is a small HTTP/1.1 loopback server on its own thread (keep-alive honoured)
// answering every request with a 4 KiB episode body. Files go to /dev/shm when it exists.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/settings_pref.h"
#include "platform/hosts.h"
#include "platform/paths.h"
#include "platform/timer.h"
#include "ui/window1.h"
#include "ui/window1_probe.h"
#include "episode_window.h"

namespace {

// ---- loopback HTTP server ----
class LoopbackServer {
 public:
  LoopbackServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 64);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    body_.assign(4096, 'x');
    for (size_t i = 0; i < body_.size(); i += 64) body_[i] = '\n';
    thread_ = std::thread([this] { Run(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  int64_t requests() const { return requests_; }

 private:
  void Run() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      Serve(c);
      ::close(c);
    }
  }
  void Serve(int c) {
    std::string in;
    char buf[8192];
    for (;;) {
      size_t end;
      while ((end = in.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) return;
        in.append(buf, static_cast<size_t>(n));
      }
      const std::string head = in.substr(0, end);
      in.erase(0, end + 4);
      ++requests_;
      const bool close = head.find("HTTP/1.0") != std::string::npos ||
                         head.find("onnection: close") != std::string::npos;
      std::string out = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: " +
                        std::to_string(body_.size()) + "\r\n" + (close ? "Connection: close\r\n" : "") +
                        "\r\n" + body_;
      for (size_t off = 0; off < out.size();) {
        ssize_t n = ::send(c, out.data() + off, out.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += static_cast<size_t>(n);
      }
      if (close) return;
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::string body_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> requests_{0};
  std::thread thread_;
};

long RssKb() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Setup {
  std::unique_ptr<QTemporaryDir> dir;
  std::unique_ptr<LoopbackServer> server;
  Window1* w = nullptr;
};

std::string EpisodeBase(int port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/txtdownload/dlstart/ncode/1/";
}

Setup& Env() {
  static Setup s;
  if (s.w) return s;
  s.server = std::make_unique<LoopbackServer>();
  s.w = bench::OpenEpisodeWindow(s.dir);
  return s;
}

void BM_Episodes(benchmark::State& state) {
  Setup& s = Env();
  const int n = static_cast<int>(state.range(0));
  bench::LoadWork(s.w, n, EpisodeBase(s.server->port()));
  const int64_t before = s.server->requests();
  double totalMs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!bench::RunDownload(s.w)) {
      state.SkipWithError("download did not end");
      return;
    }
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  const double episodes = static_cast<double>(n) * static_cast<double>(state.iterations());
  state.counters["ms_per_episode"] = totalMs / episodes;
  state.counters["requests_per_run"] =
      static_cast<double>(s.server->requests() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Episodes)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Memory(benchmark::State& state) {
  Setup& s = Env();
  for (auto _ : state) {
    // Warm up once so that one-time allocations (TLS, caches, fonts) are not counted.
    bench::LoadWork(s.w, 200, EpisodeBase(s.server->port()));
    bench::RunDownload(s.w);
    const long r0 = RssKb();
    bench::RunDownload(s.w);
    const long r200 = RssKb();
    bench::LoadWork(s.w, 1000, EpisodeBase(s.server->port()));
    bench::RunDownload(s.w);
    const long r1000a = RssKb();
    bench::RunDownload(s.w);
    bench::RunDownload(s.w);
    const long r1000c = RssKb();
    state.counters["rss_kb"] = static_cast<double>(r1000c);
    state.counters["growth_kb_200_run"] = static_cast<double>(r200 - r0);
    state.counters["growth_kb_list_200_to_1000"] = static_cast<double>(r1000a - r200);
    state.counters["growth_kb_two_more_1000_runs"] = static_cast<double>(r1000c - r1000a);
  }
}
BENCHMARK(BM_Memory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete Window1::Existing();
  yomi::netroute::ClearRoutes();
  yomi::SetProgramFolderForTest("");
  return 0;
}
