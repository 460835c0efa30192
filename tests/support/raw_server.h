// A scriptable TCP or TLS server on 127.0.0.1 or ::1 (port chosen by the system) for tests
// of the program's own HTTP sockets. Each accepted connection runs the test's script on a
// thread of its own; the script reads requests and answers byte for byte: whole, in pieces,
// with pauses, or not at all, and may close whenever it likes.
//
//   RawServer server(RawServer::Tls);                 // certificate from TestCa()
//   server.OnConnection([](RawConnection& c) {
//     c.ReadRequest();
//     c.SendInPieces("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 3);
//     c.Close();
//   });
//   yomi::netroute::Route("ssl.syosetu.com", server.Port());
//
// Scripts run on server threads: keep test assertions in the test's own thread (look at
// Requests() afterwards). The destructor stops accepting, wakes blocked scripts and joins.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/test_ca.h"
#include "support/wait.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace yomi::test {

class RawServer;

class RawConnection {
 public:
  int Index() const { return index_; }   // 0 for the first accepted connection
  // One request: the head up to the empty line and, with a Content-Length, its body. ""
  // when the peer closed first or nothing complete came within the time.
  std::string ReadRequest(int timeoutMs = kEventuallyMs);
  // Bytes as they come, up to `max`; "" on close or time-out.
  std::string ReadSome(size_t max = 65536, int timeoutMs = kEventuallyMs);
  bool Send(std::string_view bytes);
  // Sends in pieces of `pieceSize` bytes with a pause after each, so the client usually
  // sees them as separate reads.
  bool SendInPieces(std::string_view bytes, size_t pieceSize, int pauseMs = 20);
  void Pause(int ms);
  // Starts TLS (server side, certificate from TestCa()) on a plain connection, as a proxy's
  // CONNECT tunnel hands the connection over; false when the handshake fails.
  bool StartTls();
  // Closes the connection (TLS: without close_notify, as an abrupt server would).
  void Close();
  // Waits until the client closes the connection; false on time-out.
  bool WaitForPeerClose(int timeoutMs = kEventuallyMs);
  bool Stopping() const;

 private:
  friend class RawServer;
  RawConnection(RawServer* server, int fd, SSL* ssl, int index);
  ~RawConnection();
  int ReadRaw(char* buf, int len, int timeoutMs);
  RawServer* server_;
  int fd_;
  SSL* ssl_;
  int index_;
  std::string pending_;
  bool closed_ = false;
};

class RawServer {
 public:
  enum Mode { Plain, Tls, TlsUntrusted };
  enum Family { Ipv4, Ipv6 };  // listens on 127.0.0.1 or on ::1
  explicit RawServer(Mode mode = Plain, Family family = Ipv4);
  // Whether this machine can listen on ::1 (tests that need it skip otherwise).
  static bool HasIpv6Loopback();
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int Port() const { return port_; }
  // The script for every connection (set before a client connects).
  void OnConnection(std::function<void(RawConnection&)> script);
  // Requests read by ReadRequest, in the order they were read.
  std::vector<std::string> Requests() const;
  int Connections() const { return accepted_.load(); }
  // Connections whose TLS handshake failed (the client refused the certificate).
  int FailedHandshakes() const { return failedHandshakes_.load(); }

 private:
  friend class RawConnection;
  void AcceptLoop();
  void Serve(int fd, int index);
  void RecordRequest(const std::string& r);
  SSL_CTX* TrustedContext();

  Mode mode_;
  int listenFd_ = -1;
  int port_ = 0;
  SSL_CTX* ctx_ = nullptr;
  SSL_CTX* tunnelCtx_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> failedHandshakes_{0};
  std::function<void(RawConnection&)> script_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<int> liveFds_;
  std::thread acceptThread_;
  std::vector<std::thread> workers_;
};

}  // namespace yomi::test
