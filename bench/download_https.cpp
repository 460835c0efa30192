// The episode download road of the main window over HTTPS with kept connections, timed per
// episode with every pause at zero (test timer scale 0), beside one curl process fetching the
// same addresses over one kept connection.
//
//   Episodes/N:     a work of N episodes downloaded whole in the overwrite mode. Reports
//                   ms_per_episode (wall) and cpu_ms_per_episode (this process's CPU time:
//                   the server runs in a separate process), the server's CPU per episode, and
//                   the connections and requests the server saw per run. Run with
//                   --benchmark_repetitions to get the median of runs.
//   CurlReference:  one `curl` process (/usr/bin/curl) fetching the same 1,000 addresses
//                   into files with the same CA file; reports ms_per_url and cpu_ms_per_url
//                   (the curl process's own CPU time).
//
// The server is a small HTTP/1.1 server over TLS (keep-alive honoured, a thread per
// connection) in a child process, answering every request with a 4 KiB episode body; its
// certificate comes from a CA made at start with the openssl command. Files go to /dev/shm
// when it exists.
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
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

extern char** environ;

namespace {

double CpuMs(const rusage& r) {
  return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
}

double SelfCpuMs() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return CpuMs(r);
}

// ---- test CA and server certificate, made with the openssl command ----
struct Pki {
  std::string dir, caPem, certPem, keyPem;
};

bool MakePki(Pki& p) {
  p.caPem = p.dir + "/ca.pem";
  p.certPem = p.dir + "/server.pem";
  p.keyPem = p.dir + "/server.key";
  const std::string d = p.dir;
  {
    std::ofstream ext(d + "/ext.cnf");
    ext << "basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n";
  }
  const std::string q = " >/dev/null 2>&1";
  const std::string cmds[] = {
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + d + "/ca.key -out " + p.caPem +
          " -days 2 -subj /CN=bench-ca -addext basicConstraints=critical,CA:TRUE"
          " -addext keyUsage=critical,keyCertSign,cRLSign" + q,
      "openssl req -newkey rsa:2048 -nodes -keyout " + p.keyPem + " -out " + d + "/server.csr -subj /CN=127.0.0.1" + q,
      "openssl x509 -req -in " + d + "/server.csr -CA " + p.caPem + " -CAkey " + d + "/ca.key -CAcreateserial -out " +
          p.certPem + " -days 2 -extfile " + d + "/ext.cnf" + q,
  };
  for (const auto& c : cmds)
    if (std::system(c.c_str()) != 0) return false;
  return true;
}

// ---- HTTPS keep-alive server in a child process ----
struct ServerStats {  // shared with the child
  std::atomic<int64_t> connections;
  std::atomic<int64_t> requests;
  std::atomic<int64_t> cpuUs;  // the child's CPU time after its last answer
};

class ServerProcess {
 public:
  bool Start(const Pki& pki) {
    stats_ = static_cast<ServerStats*>(
        mmap(nullptr, sizeof(ServerStats), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (stats_ == MAP_FAILED) return false;
    new (stats_) ServerStats{};
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0) return false;
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    int stop[2];
    if (::pipe(stop) != 0) return false;
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      ::close(stop[1]);
      Serve(fd, stop[0], pki);
      _exit(0);
    }
    ::close(stop[0]);
    ::close(fd);
    stopFd_ = stop[1];
    return true;
  }
  void Stop() {
    if (pid_ <= 0) return;
    ::close(stopFd_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  int port() const { return port_; }
  const ServerStats& stats() const { return *stats_; }

 private:
  void Serve(int listenFd, int stopFd, const Pki& pki) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_chain_file(ctx, pki.certPem.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, pki.keyPem.c_str(), SSL_FILETYPE_PEM) != 1)
      _exit(2);
    std::string body(4096, 'x');
    for (size_t i = 0; i < body.size(); i += 64) body[i] = '\n';
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body;
    for (;;) {
      pollfd p[2] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) continue;
      if (p[1].revents) _exit(0);  // the parent closed its end
      int c = ::accept(listenFd, nullptr, nullptr);
      if (c < 0) continue;
      ++stats_->connections;
      std::thread([this, ctx, c, &answer] {
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, c);
        if (SSL_accept(ssl) == 1) {
          std::string in;
          char buf[16384];
          for (bool open = true; open;) {
            size_t end;
            while ((end = in.find("\r\n\r\n")) == std::string::npos) {
              int n = SSL_read(ssl, buf, sizeof buf);
              if (n <= 0) {
                open = false;
                break;
              }
              in.append(buf, static_cast<size_t>(n));
            }
            if (!open) break;
            in.erase(0, end + 4);
            if (SSL_write(ssl, answer.data(), static_cast<int>(answer.size())) <= 0) break;
            ++stats_->requests;
            rusage r{};
            getrusage(RUSAGE_SELF, &r);
            stats_->cpuUs = static_cast<int64_t>(CpuMs(r) * 1000.0);
          }
        }
        SSL_free(ssl);
        ::close(c);
        ERR_clear_error();
      }).detach();
    }
  }
  ServerStats* stats_ = nullptr;
  int port_ = 0;
  pid_t pid_ = -1;
  int stopFd_ = -1;
};

struct Setup {
  std::unique_ptr<QTemporaryDir> dir;
  Window1* w = nullptr;
};

Pki g_pki;
ServerProcess g_server;
// Wall ms per episode of each run of the 1,000-episode download, for the comparison with curl.
std::vector<double> g_program1000;

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

Setup& Env() {
  static Setup s;
  if (s.w) return s;
  yomi::netroute::AddTestCaFile(g_pki.caPem);
  s.w = bench::OpenEpisodeWindow(s.dir);
  return s;
}

std::string EpisodeBase(int port) {
  return "https://127.0.0.1:" + std::to_string(port) + "/txtdownload/dlstart/ncode/1/";
}

void BM_Episodes(benchmark::State& state) {
  Setup& s = Env();
  const int n = static_cast<int>(state.range(0));
  bench::LoadWork(s.w, n, EpisodeBase(g_server.port()));
  // One run beforehand, so that the kept connection and the caches are there, as they are
  // for every work but the first of a session.
  if (!bench::RunDownload(s.w)) {
    state.SkipWithError("download did not end");
    return;
  }
  const auto& st = g_server.stats();
  const int64_t conn0 = st.connections, req0 = st.requests, srv0 = st.cpuUs;
  double wallMs = 0, cpuMs = 0;
  for (auto _ : state) {
    const double c0 = SelfCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    if (!bench::RunDownload(s.w)) {
      state.SkipWithError("download did not end");
      return;
    }
    wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    cpuMs += SelfCpuMs() - c0;
  }
  const double runs = static_cast<double>(state.iterations());
  const double episodes = static_cast<double>(n) * runs;
  state.counters["ms_per_episode"] = wallMs / episodes;
  if (n == 1000) g_program1000.push_back(wallMs / episodes);
  state.counters["cpu_ms_per_episode"] = cpuMs / episodes;
  state.counters["server_cpu_ms_per_episode"] = static_cast<double>(st.cpuUs - srv0) / 1000.0 / episodes;
  state.counters["connections_per_run"] = static_cast<double>(st.connections - conn0) / runs;
  state.counters["requests_per_run"] = static_cast<double>(st.requests - req0) / runs;
}
BENCHMARK(BM_Episodes)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(3000)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One curl process, the same 1,000 addresses, one output file each, the same CA file.
void BM_CurlReference(benchmark::State& state) {
  Setup& s = Env();
  const int n = static_cast<int>(state.range(0));
  const std::string out = s.dir->path().toStdString() + "/curl";
  QDir().mkpath(QString::fromStdString(out));
  const std::string config = s.dir->path().toStdString() + "/curl.cfg";
  {
    std::ofstream cfg(config);
    for (int i = 1; i <= n; ++i) {
      cfg << "url = \"" << EpisodeBase(g_server.port()) << "?no=" << i << "&hankaku=0&code=utf-8&kaigyo=crlf\"\n";
      cfg << "output = \"" << out << "/" << i << ".txt\"\n";
    }
  }
  const auto& st = g_server.stats();
  const int64_t conn0 = st.connections, req0 = st.requests, srv0 = st.cpuUs;
  double wallMs = 0, cpuMs = 0;
  bool ok = true;
  for (auto _ : state) {
    std::vector<std::string> args = {"/usr/bin/curl", "-s", "--fail", "--cacert", g_pki.caPem, "-K", config};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("curl could not start");
      return;
    }
    int status = 0;
    rusage r{};
    ::wait4(pid, &status, 0, &r);
    wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    cpuMs += CpuMs(r);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  if (!ok) state.SkipWithError("curl failed");
  const double runs = static_cast<double>(state.iterations());
  state.counters["ms_per_url"] = wallMs / (n * runs);
  // The median program cost per episode of the runs of Episodes/1000 over this run's cost.
  if (!g_program1000.empty())
    state.counters["program_median_over_curl"] = Median(g_program1000) / (wallMs / (n * runs));
  state.counters["cpu_ms_per_url"] = cpuMs / (n * runs);
  state.counters["server_cpu_ms_per_url"] = static_cast<double>(st.cpuUs - srv0) / 1000.0 / (n * runs);
  state.counters["connections_per_run"] = static_cast<double>(st.connections - conn0) / runs;
  state.counters["requests_per_run"] = static_cast<double>(st.requests - req0) / runs;
}
BENCHMARK(BM_CurlReference)
    ->Arg(1000)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The certificates and the server process come first, while this process has one thread.
  char tmpl[] = "/tmp/yomi-bench-pki-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_pki.dir = tmpl;
  if (!MakePki(g_pki)) {
    std::fprintf(stderr, "openssl could not make the test certificates\n");
    return 1;
  }
  if (!g_server.Start(g_pki)) {
    std::fprintf(stderr, "the server process did not start\n");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int rc = 0;
  {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete Window1::Existing();
    yomi::netroute::ClearRoutes();
    yomi::netroute::ClearTestCaFiles();
    yomi::SetProgramFolderForTest("");
  }
  g_server.Stop();
  QDir(QString::fromStdString(g_pki.dir)).removeRecursively();
  return rc;
}
