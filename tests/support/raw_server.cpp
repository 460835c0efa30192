/*
 * Runs a loopback server whose accept thread hands each connection to a worker thread. The worker
 * completes the TLS handshake when a context exists, then runs the test's script on a
 * RawConnection. Waits poll in slices of at most 50 ms, so setting stopping_ ends blocked reads,
 * pauses and the accept loop promptly. The server mutex guards the script, the recorded requests
 * and the list of live descriptors; the destructor shuts those descriptors down to wake scripts
 * before joining them. Bytes read past one request stay in pending_ for the next read.
 */
#include "support/raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace yomi::test {
namespace {

using Clock = std::chrono::steady_clock;

// Clamps to zero once the deadline has passed, so poll never gets a negative timeout, which would
// mean waiting forever.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

// ---- connection ----

RawConnection::RawConnection(RawServer* server, int fd, SSL* ssl, int index)
    : server_(server), fd_(fd), ssl_(ssl), index_(index) {}

RawConnection::~RawConnection() { Close(); }

bool RawConnection::Stopping() const { return server_->stopping_.load(); }

int RawConnection::ReadRaw(char* buf, int len, int timeoutMs) {
  if (closed_) return 0;
  // OpenSSL may already hold decrypted bytes that poll cannot see on the socket, so these are
  // returned without waiting.
  if (ssl_ && SSL_pending(ssl_) > 0) return SSL_read(ssl_, buf, len);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    if (Stopping()) return 0;
    pollfd p{fd_, POLLIN, 0};
    // Waits in slices of at most 50 ms so a stopping server is noticed; with 120 ms left it waits
    // 50, then 50, then 20.
    int r = poll(&p, 1, std::min(50, RemainingMs(deadline)));
    if (r > 0) {
      if (ssl_) {
        int n = SSL_read(ssl_, buf, len);
        if (n <= 0) {
          int err = SSL_get_error(ssl_, n);
          // The socket was readable but held no whole record yet, so it goes back to polling.
          if (err == SSL_ERROR_WANT_READ) continue;
          return 0;
        }
        return n;
      }
      ssize_t n = ::recv(fd_, buf, static_cast<size_t>(len), 0);
      return n < 0 ? 0 : static_cast<int>(n);
    }
    // Only a time-out returns -1; 0 means closed, stopping or an error, which lets
    // WaitForPeerClose tell the cases apart.
    if (RemainingMs(deadline) == 0) return -1;  // time-out
  }
}

std::string RawConnection::ReadSome(size_t max, int timeoutMs) {
  // Bytes left over from an earlier ReadRequest are served first, without touching the socket.
  if (!pending_.empty()) {
    std::string r = pending_.substr(0, max);
    pending_.erase(0, r.size());
    return r;
  }
  // One call reads at most 64 KiB, whatever `max` asks for.
  std::string buf(std::min<size_t>(max, 65536), '\0');
  int n = ReadRaw(buf.data(), static_cast<int>(buf.size()), timeoutMs);
  if (n <= 0) return {};
  buf.resize(static_cast<size_t>(n));
  return buf;
}

std::string RawConnection::ReadRequest(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Reports through `total` whether pending_ holds a whole request and how long it is. A 40-byte
  // head, then "\r\n\r\n", then a body with Content-Length 5 gives 40 + 4 + 5 = 49.
  auto complete = [this](size_t* total) {
    size_t end = pending_.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    size_t length = 0;
    std::string head = pending_.substr(0, end);
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Searches a lowercased copy so the header matches in any case. The leading line break keeps
    // the request line from matching. 17 is the length of "\r\ncontent-length:", and strtoul skips
    // the spaces after the colon.
    size_t cl = lower.find("\r\ncontent-length:");
    if (cl != std::string::npos) length = std::strtoul(head.c_str() + cl + 17, nullptr, 10);
    if (pending_.size() < end + 4 + length) return false;
    *total = end + 4 + length;
    return true;
  };
  size_t total = 0;
  while (!complete(&total)) {
    char buf[16384];
    // Each read gets only what remains of the one overall deadline, so many small reads cannot
    // stretch it.
    int n = ReadRaw(buf, sizeof buf, RemainingMs(deadline));
    if (n <= 0) return {};
    pending_.append(buf, static_cast<size_t>(n));
  }
  // Anything after this request stays in pending_, so pipelined requests come out one per call.
  std::string request = pending_.substr(0, total);
  pending_.erase(0, total);
  server_->RecordRequest(request);
  return request;
}

bool RawConnection::Send(std::string_view bytes) {
  size_t off = 0;
  // Loops because a single write may take fewer bytes than offered. MSG_NOSIGNAL keeps a plain
  // send to a closed peer from raising SIGPIPE.
  while (off < bytes.size() && !closed_) {
    int n;
    if (ssl_) {
      n = SSL_write(ssl_, bytes.data() + off, static_cast<int>(bytes.size() - off));
    } else {
      n = static_cast<int>(::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL));
    }
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return !closed_;
}

bool RawConnection::SendInPieces(std::string_view bytes, size_t pieceSize, int pauseMs) {
  // A piece size of zero is treated as one byte, so the loop always advances.
  if (pieceSize == 0) pieceSize = 1;
  for (size_t off = 0; off < bytes.size(); off += pieceSize) {
    if (!Send(bytes.substr(off, pieceSize))) return false;
    Pause(pauseMs);
  }
  return true;
}

void RawConnection::Pause(int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  // Sleeps in steps of at most 10 ms and returns early once the server stops.
  while (!Stopping() && RemainingMs(deadline) > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, RemainingMs(deadline))));
  }
}

void RawConnection::Close() {
  // A second call does nothing; the destructor calls Close again after a script has already
  // closed.
  if (closed_) return;
  closed_ = true;
  {
    // The descriptor leaves the live list before close, so the destructor never shuts down a
    // number the system may reuse for another socket.
    std::lock_guard<std::mutex> lock(server_->mutex_);
    auto& fds = server_->liveFds_;
    fds.erase(std::remove(fds.begin(), fds.end(), fd_), fds.end());
  }
  // SSL_free without SSL_shutdown sends no close_notify.
  if (ssl_) {
    SSL_free(ssl_);
    ssl_ = nullptr;
  }
  ::shutdown(fd_, SHUT_RDWR);
  ::close(fd_);
}

bool RawConnection::StartTls() {
  if (ssl_ || closed_) return false;
  // Uses the TestCa context whatever the server's own mode is.
  SSL* ssl = SSL_new(server_->TrustedContext());
  SSL_set_fd(ssl, fd_);
  if (SSL_accept(ssl) <= 0) {
    ERR_clear_error();
    SSL_free(ssl);
    return false;
  }
  ssl_ = ssl;
  return true;
}

bool RawConnection::WaitForPeerClose(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  char buf[4096];
  while (true) {
    int n = ReadRaw(buf, sizeof buf, RemainingMs(deadline));
    // Incoming data is read and dropped. End of stream, or a stopping server, gives true; the
    // deadline passing first gives false.
    if (n == 0) return true;
    if (n < 0) return false;
  }
}

// ---- server ----

namespace {

// A listening socket on the loopback address of `family`; -1 when the machine has none.
int ListenOnLoopback(RawServer::Family family, int* port) {
  const bool v6 = family == RawServer::Ipv6;
  const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_storage storage{};
  auto* addr = reinterpret_cast<sockaddr*>(&storage);
  auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
  socklen_t len = 0;
  if (v6) {
    in6->sin6_family = AF_INET6;
    in6->sin6_addr = in6addr_loopback;
    len = sizeof *in6;
  } else {
    in4->sin_family = AF_INET;
    in4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    len = sizeof *in4;
  }
  // The port stays zero, so bind lets the system choose one; getsockname then reads the chosen
  // port back into the same storage.
  if (::bind(fd, addr, len) != 0 || ::listen(fd, 16) != 0 || ::getsockname(fd, addr, &len) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(v6 ? in6->sin6_port : in4->sin_port);
  return fd;
}

}  // namespace

bool RawServer::HasIpv6Loopback() {
  int port = 0;
  // Probes by really listening on ::1 and closing at once.
  const int fd = ListenOnLoopback(Ipv6, &port);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

RawServer::RawServer(Mode mode, Family family) : mode_(mode) {
  // TLS writes go through OpenSSL's socket writes, which raise SIGPIPE when the client has
  // already hung up (a refused certificate, a session ticket after the client left).
  std::signal(SIGPIPE, SIG_IGN);
  listenFd_ = ListenOnLoopback(family, &port_);
  if (listenFd_ < 0) throw std::runtime_error("raw server: cannot listen on loopback");
  if (mode_ != Plain) {
    // Tls serves TestCa's certificate and TlsUntrusted serves UntrustedCa's. Plain creates no
    // context, and Serve then skips the handshake.
    const TestCaMaterial& m = mode_ == Tls ? TestCa() : UntrustedCa();
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx_, m.serverCert);
    SSL_CTX_use_PrivateKey(ctx_, m.serverKey);
  }
  // The thread starts last, after listenFd_ and ctx_ are set, because AcceptLoop and Serve read
  // them.
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

RawServer::~RawServer() {
  // Accepting stops and its thread is joined first, so workers_ no longer grows. Live sockets are
  // then shut down to wake scripts blocked in reads, and the workers are joined. Contexts are
  // freed only after every thread that uses them has ended.
  stopping_ = true;
  ::shutdown(listenFd_, SHUT_RDWR);
  if (acceptThread_.joinable()) acceptThread_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : liveFds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : workers_) {
    if (t.joinable()) t.join();
  }
  ::close(listenFd_);
  if (ctx_) SSL_CTX_free(ctx_);
  if (tunnelCtx_) SSL_CTX_free(tunnelCtx_);
}

SSL_CTX* RawServer::TrustedContext() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Built on the first StartTls, under the mutex, because several connection threads may ask at
  // once.
  if (!tunnelCtx_) {
    tunnelCtx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(tunnelCtx_, TestCa().serverCert);
    SSL_CTX_use_PrivateKey(tunnelCtx_, TestCa().serverKey);
  }
  return tunnelCtx_;
}

void RawServer::OnConnection(std::function<void(RawConnection&)> script) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_ = std::move(script);
}

std::vector<std::string> RawServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void RawServer::RecordRequest(const std::string& r) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(r);
}

void RawServer::AcceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 50 ms timeout makes the loop recheck stopping_ regularly.
    if (poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    // A connection accepted during shutdown is closed without running the script.
    if (stopping_) {
      ::close(fd);
      break;
    }
    // Counted before any handshake, so Connections also includes failed handshakes.
    const int index = accepted_++;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      liveFds_.push_back(fd);
    }
    workers_.emplace_back([this, fd, index] { Serve(fd, index); });
  }
}

void RawServer::Serve(int fd, int index) {
  SSL* ssl = nullptr;
  if (ctx_) {
    ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) <= 0) {
      // A failed handshake is counted, its descriptor leaves the live list, and no script runs.
      ++failedHandshakes_;
      ERR_clear_error();
      SSL_free(ssl);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        liveFds_.erase(std::remove(liveFds_.begin(), liveFds_.end(), fd), liveFds_.end());
      }
      ::close(fd);
      return;
    }
  }
  std::function<void(RawConnection&)> script;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The script is copied under the lock, so the one in place when this connection started runs
    // to the end even if OnConnection replaces it.
    script = script_;
  }
  // The RawConnection destructor closes the connection when the script returns, even if the script
  // never closed it.
  RawConnection c(this, fd, ssl, index);
  if (script) script(c);
  // Clears this thread's OpenSSL error queue.
  ERR_clear_error();
}

}  // namespace yomi::test
