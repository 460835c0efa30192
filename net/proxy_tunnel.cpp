/*
 * Builds the CONNECT request text, and collects the proxy's reply bytes in head_ until the blank
 * line that ends the head arrives, then judges the status digit. Clear must run before another
 * reply is read.
 */
#include "net/proxy_tunnel.h"

#include "text/authority.h"

namespace yomi {

namespace {
constexpr size_t kHeadCap = 64 * 1024;
}  // namespace

std::string TunnelRequest(const std::string& host, int port) {
  const std::string authority = AuthorityHost(host) + ":" + std::to_string(port);
  return "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
}

TunnelReply::Outcome TunnelReply::Add(std::string_view bytes) {
  head_.append(bytes);
  if (head_.find("\r\n\r\n") == std::string::npos)
    return head_.size() > kHeadCap ? Outcome::Refused : Outcome::Incomplete;
  // Index 9 is the first digit of the status code in "HTTP/1.1 200": five bytes of "HTTP/", three
  // of version, one space.
  const bool open = head_.size() >= 12 && head_.compare(0, 5, "HTTP/") == 0 && head_[9] == '2';
  return open ? Outcome::Open : Outcome::Refused;
}

}  // namespace yomi
