#include "text/cookie.h"

#include <optional>
#include <vector>

#include "text/authority.h"

namespace yomi {

namespace {

std::string AsciiLowerCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool EqualsAsciiCI(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AsciiLowerCopy(a) == AsciiLowerCopy(b);
}

std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

struct Address {
  bool ok = false;
  std::string scheme;  // lower case
  std::string host;    // lower case, without user part and port
  std::string path;    // "/" when empty
};

Address ParseAddress(std::string_view url) {
  Address a;
  const std::optional<Authority> auth = ParseAuthority(url);
  if (!auth) return a;
  a.scheme = auth->scheme;
  a.host = auth->originHost;
  std::string_view path = url.substr(auth->span.end);
  path = path.substr(0, path.find_first_of("?#"));
  a.path = path.empty() || path[0] != '/' ? std::string("/") : std::string(path);
  a.ok = true;
  return a;
}

bool IsIpAddress(std::string_view host) {
  if (!host.empty() && host[0] == '[') return true;
  if (host.empty()) return false;
  for (char c : host)
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  return true;
}

// A host matches a cookie domain when it is the domain itself or ends in "." + domain
// (never for an IP address).
bool DomainMatch(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  if (domain.empty() || IsIpAddress(host) || host.size() <= domain.size()) return false;
  return host.substr(host.size() - domain.size()) == domain &&
         host[host.size() - domain.size() - 1] == '.';
}

// The folder of the path that set the cookie, without its last "/".
std::string DefaultPath(std::string_view path) {
  if (path.empty() || path[0] != '/') return "/";
  size_t last = path.rfind('/');
  if (last == 0) return "/";
  return std::string(path.substr(0, last));
}

// A cookie path matches the request path itself and the paths below it, on "/" boundaries.
bool PathMatch(std::string_view requestPath, std::string_view cookiePath) {
  if (requestPath == cookiePath) return true;
  if (requestPath.size() <= cookiePath.size() || requestPath.substr(0, cookiePath.size()) != cookiePath)
    return false;
  return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

}  // namespace

bool MG_Cookie(std::string_view address, std::string_view entry) {
  size_t sep = entry.find(kCookieOriginSeparator);
  if (sep == std::string_view::npos) return false;  // no cookie to send
  const Address origin = ParseAddress(entry.substr(0, sep));
  const Address target = ParseAddress(address);
  if (!origin.ok || !target.ok) return false;

  std::string_view cookie = entry.substr(sep + 1);
  std::vector<std::string_view> parts;
  for (size_t from = 0;;) {
    size_t semi = cookie.find(';', from);
    parts.push_back(cookie.substr(from, semi == std::string_view::npos ? std::string_view::npos : semi - from));
    if (semi == std::string_view::npos) break;
    from = semi + 1;
  }
  // The name=value pair must have a name.
  std::string_view pair = parts[0];
  size_t eq = pair.find('=');
  if (eq == std::string_view::npos || TrimBlanks(pair.substr(0, eq)).empty()) return false;

  std::string domainAttr;
  std::string path = DefaultPath(origin.path);
  bool secure = false;
  for (size_t k = 1; k < parts.size(); ++k) {
    std::string_view part = parts[k];
    size_t e = part.find('=');
    std::string_view name = TrimBlanks(part.substr(0, e));
    std::string_view value = e == std::string_view::npos ? std::string_view() : TrimBlanks(part.substr(e + 1));
    if (EqualsAsciiCI(name, "domain")) {
      if (value.empty()) continue;
      if (value[0] == '.') value.remove_prefix(1);
      domainAttr = AsciiLowerCopy(value);
    } else if (EqualsAsciiCI(name, "path")) {
      path = !value.empty() && value[0] == '/' ? std::string(value) : DefaultPath(origin.path);
    } else if (EqualsAsciiCI(name, "secure")) {
      secure = true;
    }
  }

  // A domain that does not cover the host that set the cookie is not honoured: the cookie
  // then belongs to that host alone.
  bool hostOnly = domainAttr.empty() || !DomainMatch(origin.host, domainAttr);
  bool hostOk = hostOnly ? target.host == origin.host : DomainMatch(target.host, domainAttr);
  if (!hostOk) return false;
  if (secure && target.scheme != "https") return false;
  return PathMatch(target.path, path);
}

}  // namespace yomi
