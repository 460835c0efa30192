// Asking an HTTP proxy for a CONNECT tunnel, as both of the program's own sockets do for an
// https address: the request line, and the reading of the proxy's answer.
#pragma once
#include <string>
#include <string_view>

namespace yomi {

// The CONNECT request for host:port. `host` is as a connect call takes it; an IPv6 address
// goes back into its brackets, as the request line and the Host header need it.
std::string TunnelRequest(const std::string& host, int port);

// The proxy's answer to CONNECT, read as its bytes arrive.
class TunnelReply {
 public:
  enum class Outcome { Incomplete, Open, Refused };
  // Open once a complete head says "HTTP/1.x 2xx" (TLS to the real host may then start
  // inside the tunnel); Refused for any other head, or a head that grows past 64 KiB.
  Outcome Add(std::string_view bytes);
  void Clear() { head_.clear(); }

 private:
  std::string head_;
};

}  // namespace yomi
