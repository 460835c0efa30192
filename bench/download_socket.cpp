// The file-download socket against curl over the same loopback server, in the same run.
//
//   plain and TLS: one body of YOMI_BENCH_MB MiB (default 1024) with a Content-Length,
//                  stored by the socket and by `curl -s -o`, each timed from the request
//                  to the closed file;
//   chunked:       a body of a quarter of that size in 64 KiB chunks, against the same
//                  size with a length;
//   small files:   1,000 bodies of 10 KiB, one transfer each;
//   memory:        growth of the resident set over a whole large transfer.
//
// The server runs in a process of its own: a forked copy of this one for plain HTTP (POSIX
// sockets), `openssl s_server` with a throw-away CA for TLS. Files go to /dev/shm when it
// exists.
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/download_socket.h"
#include "platform/hosts.h"

namespace fs = std::filesystem;

namespace {

std::string g_dir;      // working folder (files, certificates)
std::string g_ca, g_cert, g_key;
int64_t g_mb = 1024;

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

const std::string& Block() {
  static const std::string b = Pattern(1 << 20);
  return b;
}

long RssKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// What every connection is answered with.
struct Answer {
  int64_t bytes = 0;
  bool chunked = false;
};

// The loopback server: every connection reads one request and gets the answer.
class Server {
 public:
  Server(bool tls, Answer a) : tls_(tls), answer_(a) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (tls_) {
      // TLS: the openssl command's own server in a process of its own, serving a file that
      // holds the whole answer (header and body).
      ::close(fd_);
      fd_ = -1;
      StartTlsProcess();
      return;
    }
    ::listen(fd_, 64);
    // A process of its own, so that the memory figure is the client's alone.
    pid_ = ::fork();
    if (pid_ == 0) {
      Loop();
      _exit(0);
    }
    ::close(fd_);
    fd_ = -1;
  }
  ~Server() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    if (tls_) fs::remove_all(g_dir + "/www", ec);
  }
  int Port() const { return port_; }

 private:
  void Loop() {
    for (;;) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      ServePlain(c);
    }
  }
  std::string Head() const {
    if (answer_.chunked) return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer_.bytes) + "\r\n\r\n";
  }
  // The body as pieces handed to `send`.
  template <typename Send>
  void Body(Send send) const {
    const std::string& b = Block();
    int64_t left = answer_.bytes;
    const size_t piece = answer_.chunked ? 65536 : b.size();
    char line[32];
    std::string framed;
    while (left > 0) {
      size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(piece)));
      if (answer_.chunked) {
        // One send per chunk, framing included.
        int l = std::snprintf(line, sizeof line, "%zx\r\n", n);
        framed.assign(line, static_cast<size_t>(l));
        framed.append(b.data(), n);
        framed.append("\r\n");
        if (!send(framed.data(), framed.size())) return;
      } else if (!send(b.data(), n)) {
        return;
      }
      left -= static_cast<int64_t>(n);
    }
    if (answer_.chunked) send("0\r\n\r\n", 5);
  }
  void ServePlain(int c) {
    std::string req;
    char buf[4096];
    while (req.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.append(buf, static_cast<size_t>(n));
    }
    auto send = [c](const char* p, size_t n) {
      while (n > 0) {
        ssize_t w = ::send(c, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
      }
      return true;
    };
    std::string h = Head();
    send(h.data(), h.size());
    Body(send);
    ::shutdown(c, SHUT_WR);
    while (::recv(c, buf, sizeof buf, 0) > 0) {
    }
    ::close(c);
  }
  void StartTlsProcess() {
    const std::string www = g_dir + "/www";
    fs::create_directories(www);
    {
      std::ofstream out(www + "/body.bin", std::ios::binary);
      std::string h = Head();
      out.write(h.data(), static_cast<std::streamsize>(h.size()));
      Body([&out](const char* p, size_t n) {
        out.write(p, static_cast<std::streamsize>(n));
        return true;
      });
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(www.c_str()) != 0) _exit(1);
      std::string accept = "127.0.0.1:" + std::to_string(port_);
      int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      ::execlp("openssl", "openssl", "s_server", "-quiet", "-HTTP", "-accept", accept.c_str(),
               "-cert", g_cert.c_str(), "-key", g_key.c_str(), static_cast<char*>(nullptr));
      _exit(1);
    }
    // Ready once it accepts connections.
    for (int i = 0; i < 200; ++i) {
      int c = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(static_cast<uint16_t>(port_));
      bool ok = ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(c);
      if (ok) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  bool tls_;
  Answer answer_;
  int fd_ = -1;
  int port_ = 0;
  pid_t pid_ = -1;
};

struct Result {
  double seconds = 0;
  int64_t size = 0;
  bool ok = false;
  long rssGrowthKb = 0;
};

// One transfer on the file-download socket; the time runs from the start to the event
// that tells the file is done.
Result SocketRun(bool tls, int port, const std::string& name, DownloadSocket* reuse = nullptr) {
  std::unique_ptr<DownloadSocket> owned;
  DownloadSocket* s = reuse;
  if (s == nullptr) {
    owned = std::make_unique<DownloadSocket>();
    s = owned.get();
  }
  s->MP_Initialize();
  s->SameFileName = 2;
  s->TimeOut = 30000;
  bool done = false, ok = false;
  double size = 0;
  auto c1 = QObject::connect(s, &DownloadSocket::DownloadComplete, [&](double sz, bool) { size = sz; });
  auto c2 = QObject::connect(s, &DownloadSocket::Error, [&] {
    done = true;
    ok = true;
  });
  auto c3 = QObject::connect(s, &DownloadSocket::DownloadError,
                             [&](int64_t code, const std::string&, const std::string&, const std::string&) {
                               std::fprintf(stderr, "download error %lld\n", static_cast<long long>(code));
                               done = true;
                             });
  const long rss0 = RssKb();
  long rssMax = rss0;
  QElapsedTimer t;
  t.start();
  s->MP_DownloadStart(std::string(tls ? "https" : "http") + "://localhost:" + std::to_string(port) + "/" +
                          name,
                      g_dir, "", 0, "");
  int spins = 0;
  while (!done) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (++spins % 256 == 0) rssMax = std::max(rssMax, RssKb());
  }
  Result r;
  r.seconds = t.nsecsElapsed() / 1e9;
  r.ok = ok;
  r.size = static_cast<int64_t>(size);
  r.rssGrowthKb = std::max(rssMax, RssKb()) - rss0;
  QObject::disconnect(c1);
  QObject::disconnect(c2);
  QObject::disconnect(c3);
  return r;
}

Result CurlRun(bool tls, int port, const std::string& name) {
  std::string out = g_dir + "/" + name;
  std::string cmd = "curl -s --fail -o '" + out + "' ";
  if (tls) cmd += "--cacert '" + g_ca + "' ";
  cmd += std::string(tls ? "https" : "http") + "://localhost:" + std::to_string(port) + "/" + name;
  QElapsedTimer t;
  t.start();
  int rc = std::system(cmd.c_str());
  Result r;
  r.seconds = t.nsecsElapsed() / 1e9;
  r.ok = rc == 0;
  std::error_code ec;
  r.size = static_cast<int64_t>(fs::file_size(out, ec));
  return r;
}

void Remove(const std::string& name) {
  std::error_code ec;
  fs::remove(g_dir + "/" + name, ec);
}

void Report(benchmark::State& state, const Result& r) {
  state.SetIterationTime(r.seconds);
  state.counters["MiB/s"] = r.size / 1048576.0 / r.seconds;
  state.counters["MiB"] = r.size / 1048576.0;
  if (!r.ok) state.SkipWithError("transfer failed");
}

void BM_Body(benchmark::State& state, bool tls, bool curl, bool chunked, int64_t divisor) {
  const int64_t bytes = g_mb * 1048576 / divisor;
  Server server(tls, Answer{bytes, chunked});
  for (auto _ : state) {
    Result r = curl ? CurlRun(tls, server.Port(), "body.bin") : SocketRun(tls, server.Port(), "body.bin");
    if (r.size != bytes) r.ok = false;
    Report(state, r);
    if (!curl) state.counters["RSS growth MB"] = r.rssGrowthKb / 1024.0;
    Remove("body.bin");
  }
}

void BM_SmallFiles(benchmark::State& state) {
  Server server(false, Answer{10 * 1024, false});
  DownloadSocket s;
  for (auto _ : state) {
    double total = 0;
    std::vector<double> times;
    bool ok = true;
    for (int i = 0; i < 1000; ++i) {
      Result r = SocketRun(false, server.Port(), "f" + std::to_string(i), &s);
      ok = ok && r.ok && r.size == 10 * 1024;
      total += r.seconds;
      times.push_back(r.seconds);
    }
    std::sort(times.begin(), times.end());
    state.SetIterationTime(total);
    state.counters["ms/file"] = total / 1000 * 1000;
    state.counters["p99 ms"] = times[989] * 1000;
    state.counters["worst ms"] = times.back() * 1000;
    if (!ok) state.SkipWithError("a transfer failed");
  }
  for (int i = 0; i < 1000; ++i) Remove("f" + std::to_string(i));
}

bool MakeCertificates() {
  std::string d = g_dir;
  g_ca = d + "/ca.pem";
  g_cert = d + "/server.pem";
  g_key = d + "/server.key";
  std::string q = " >/dev/null 2>&1";
  std::string cmds[] = {
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=bench-ca -keyout '" + d +
          "/ca.key' -out '" + g_ca + "' -addext basicConstraints=critical,CA:TRUE" + q,
      "openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout '" + g_key + "' -out '" + d +
          "/server.csr'" + q,
      "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > '" + d + "/ext.cnf'",
      "openssl x509 -req -in '" + d + "/server.csr' -CA '" + g_ca + "' -CAkey '" + d +
          "/ca.key' -CAcreateserial -days 2 -out '" + g_cert + "' -extfile '" + d + "/ext.cnf'" + q,
  };
  for (const auto& c : cmds) {
    if (std::system(c.c_str()) != 0) return false;
  }
  yomi::netroute::AddTestCaFile(g_ca);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (const char* mb = std::getenv("YOMI_BENCH_MB")) g_mb = std::max<int64_t>(1, std::atoll(mb));
  std::string base = fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
  char tmpl[512];
  std::snprintf(tmpl, sizeof tmpl, "%s/yomi-bench-dl-XXXXXX", base.c_str());
  g_dir = mkdtemp(tmpl);
  const bool tlsOk = MakeCertificates();

  // Warm-up: libraries, thread pool and allocator arenas are in place before anything is
  // measured, so the memory figure shows what a transfer itself adds.
  Block();
  {
    Server warm(false, Answer{4 << 20, false});
    SocketRun(false, warm.Port(), "warm.bin");
    Remove("warm.bin");
  }
  if (tlsOk) {
    Server warm(true, Answer{4 << 20, false});
    SocketRun(true, warm.Port(), "warm.bin");
    Remove("warm.bin");
  }

  benchmark::RegisterBenchmark("plain/socket", BM_Body, false, false, false, 1)->UseManualTime()->Iterations(1);
  benchmark::RegisterBenchmark("plain/curl", BM_Body, false, true, false, 1)->UseManualTime()->Iterations(1);
  if (tlsOk) {
    benchmark::RegisterBenchmark("tls/socket", BM_Body, true, false, false, 1)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark("tls/curl", BM_Body, true, true, false, 1)->UseManualTime()->Iterations(1);
  }
  benchmark::RegisterBenchmark("quarter/length", BM_Body, false, false, false, 4)->UseManualTime()->Iterations(1);
  benchmark::RegisterBenchmark("quarter/chunked", BM_Body, false, false, true, 4)->UseManualTime()->Iterations(1);
  benchmark::RegisterBenchmark("small/1000x10KiB", BM_SmallFiles)->UseManualTime()->Iterations(1);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(g_dir, ec);
  return 0;
}
