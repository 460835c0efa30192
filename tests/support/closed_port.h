// A loopback port that refuses every connection for as long as the object lives: a TCP
// socket bound to 127.0.0.1 that never listens. While it is held no other server can take
// the number, as one could between a closed listener and the test's use of its port when
// tests run side by side.
//
//   ClosedPort dead;
//   yomi::netroute::Route("ncode.syosetu.com", dead.Port());   // connections are refused
#pragma once

namespace yomi::test {

class ClosedPort {
 public:
  ClosedPort();  // throws when no port can be bound
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace yomi::test
