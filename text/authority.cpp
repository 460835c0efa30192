#include "text/authority.h"

#include "platform/str.h"

namespace yomi {

namespace {

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiHexDigit(char c) {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::optional<AuthoritySpan> FindAuthority(std::string_view address) {
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
  if (address.empty() || !IsAsciiAlpha(address[0])) return std::nullopt;
  size_t i = 1;
  while (i < address.size() && (IsAsciiAlpha(address[i]) || IsAsciiDigit(address[i]) ||
                                address[i] == '+' || address[i] == '-' || address[i] == '.'))
    ++i;
  if (address.substr(i, 3) != "://") return std::nullopt;
  AuthoritySpan s;
  s.begin = i + 3;
  s.end = address.find_first_of("/?#", s.begin);
  if (s.end == std::string_view::npos) s.end = address.size();
  // The user information ends at the last "@": a password may hold "@", a host never does.
  const size_t at = address.substr(s.begin, s.end - s.begin).rfind('@');
  s.hostBegin = at == std::string_view::npos ? s.begin : s.begin + at + 1;
  return s;
}

std::optional<Authority> ParseAuthority(std::string_view address) {
  const std::optional<AuthoritySpan> span = FindAuthority(address);
  if (!span) return std::nullopt;
  Authority a;
  a.span = *span;
  a.scheme = AsciiLower(address.substr(0, span->begin - 3));
  a.hasUserInfo = span->hostBegin != span->begin;
  if (a.hasUserInfo) a.userInfo = std::string(address.substr(span->begin, span->hostBegin - 1 - span->begin));
  const std::string_view hostPort = address.substr(span->hostBegin, span->end - span->hostBegin);
  a.hostPort = std::string(hostPort);

  std::string_view host, portText;
  if (!hostPort.empty() && hostPort[0] == '[') {
    // An IP literal: nothing may follow its "]" but a port. Text after it would be read as
    // part of the host by one reader and dropped by another.
    const size_t close = hostPort.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    host = hostPort.substr(0, close + 1);
    const std::string_view after = hostPort.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      portText = after.substr(1);
      for (char c : portText)
        if (!IsAsciiDigit(c)) return std::nullopt;
    }
    // Only an IPv6 address goes into brackets: a connection goes to what is inside them and
    // the request names the host with them again only when it holds a ":". A name in
    // brackets would be connected to bare but named bracketed in the Host header.
    const std::string_view inside = host.substr(1, host.size() - 2);
    if (inside.find(':') == std::string_view::npos) return std::nullopt;
    for (char c : inside)
      if (!IsAsciiHexDigit(c) && c != ':' && c != '.') return std::nullopt;
  } else {
    // Brackets only ever enclose an IP literal.
    if (hostPort.find_first_of("[]") != std::string_view::npos) return std::nullopt;
    const size_t colon = hostPort.find(':');
    host = hostPort.substr(0, colon);
    if (colon != std::string_view::npos) portText = hostPort.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  a.headerHost = std::string(host);
  a.originHost = AsciiLower(host);
  a.connectHost = host[0] == '[' ? std::string(host.substr(1, host.size() - 2)) : a.headerHost;

  a.port = portText.empty() ? 0 : ValInt(portText);
  // A larger port would wrap around to some other one.
  if (a.port > 65535) return std::nullopt;
  if (a.port < 0) a.port = 0;
  if (a.port > 0) a.effectivePort = a.port;
  else if (a.scheme == "http") a.effectivePort = 80;
  else if (a.scheme == "https") a.effectivePort = 443;
  return a;
}

std::string AuthorityHost(std::string_view connectHost) {
  if (connectHost.find(':') == std::string_view::npos) return std::string(connectHost);
  return "[" + std::string(connectHost) + "]";
}

}  // namespace yomi
