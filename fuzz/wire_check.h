// What the program's own sockets write, read back as HTTP requests and checked after every
// fuzz input. A target reports each connection it opens (with the origin it connects to),
// the bytes the peer sent on it and the bytes the socket wrote; Check() then traps when
//   - a written request does not parse unambiguously: a request line of three parts and a
//     target without blanks or control bytes, header lines "Name: value" whose values hold
//     no CR, LF or NUL, a Host line naming the connected origin, a body of the announced
//     length and nothing after it;
//   - a Cookie header carries a cookie toward an origin it does not belong to: the owner's
//     cookies belong to the first origin; a cookie set by an answer belongs to the hosts its
//     Domain attribute covers when that covers the host that set it, else to that host
//     alone, and a Secure one to https only;
//   - a cookie set by a host of the Narou site domain travels over plain http or to a host
//     outside that domain, whatever its attributes;
//   - the owner's credentials go to another origin than the first.
// The model is kept simple and errs towards allowing: every "Set-Cookie:" line the peer
// sent on a connection counts as set by that connection's origin, whether or not the
// socket read it as part of an answer, and cookie paths are not checked.
#pragma once
#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hosts.h"
#include "platform/str.h"

namespace fuzzwire {

struct Origin {
  bool tls = false;
  std::string host;  // lower case, as an address writes it (an IPv6 address in brackets)
  int port = 0;
  bool operator==(const Origin&) const = default;
};

inline std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

inline Origin MakeOrigin(bool tls, std::string_view host, int port) { return {tls, Lower(host), port}; }

// How a socket turns a stored cookie into its part of the Cookie header.
enum class CookieForm {
  Pair,   // "name=value": the stored text up to its first ";"
  Whole,  // the stored text with its attributes
};

class WireCheck {
 public:
  WireCheck(CookieForm form, Origin first, std::vector<std::string> ownerCookies,
            std::string ownerCredentials)
      : form_(form), first_(std::move(first)), ownerCredentials_(std::move(ownerCredentials)) {
    for (const std::string& c : ownerCookies) owner_.push_back(Sent(c));
  }

  void Connected(const Origin& o) { connections_.push_back({o, {}, {}}); }
  void Received(std::string_view bytes) {
    if (!connections_.empty()) connections_.back().received.append(bytes);
  }
  void Written(std::string_view bytes) {
    if (connections_.empty()) Fail("a write without a connection", bytes);
    connections_.back().written.append(bytes);
  }

  void Check() {
    std::vector<Candidate> jar;
    std::string everything;
    for (const Connection& c : connections_) {
      everything += c.received;
      AddCandidates(c, jar);
    }
    for (const Connection& c : connections_) CheckRequests(c, jar, everything);
  }

 private:
  struct Connection {
    Origin origin;
    std::string received, written;
  };
  // One way a cookie set by an answer may show in a Cookie header, with where it may go.
  struct Candidate {
    std::string sent;
    Origin setter;
    std::string domain;  // "" for a host-only cookie
    bool secure = false;
  };

  // Says what broke (the reproducer then explains itself) and stops.
  [[noreturn]] static void Fail(const char* why, std::string_view where = {}) {
    std::fprintf(stderr, "wire check: %s: %.*s\n", why, static_cast<int>(std::min<size_t>(where.size(), 2000)), where.data());
    __builtin_trap();
  }

  static bool IsSiteHost(std::string_view host) {
    const std::string_view d = yomi::hosts::kNarouDomain;
    return host == d || (host.size() > d.size() && host.substr(host.size() - d.size()) == d &&
                         host[host.size() - d.size() - 1] == '.');
  }
  static bool DomainMatch(std::string_view host, std::string_view domain) {
    return host == domain || (host.size() > domain.size() &&
                              host.substr(host.size() - domain.size()) == domain &&
                              host[host.size() - domain.size() - 1] == '.');
  }
  static std::string_view TrimSpTab(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  }
  static std::string_view TrimAsciiSpace(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
  }
  static std::string Clean(std::string_view s) {
    std::string r;
    for (char c : s)
      if (c != '\r' && c != '\n' && c != '\0') r += c;
    return r;
  }
  std::string Sent(std::string_view stored) const {
    return Clean(form_ == CookieForm::Pair ? stored.substr(0, stored.find(';')) : stored);
  }

  // Every "Set-Cookie:" line the peer sent on the connection, in each trimmed form a socket
  // might store it.
  void AddCandidates(const Connection& c, std::vector<Candidate>& jar) const {
    const std::string_view in = c.received;
    size_t pos = 0;
    while (pos <= in.size()) {
      const size_t eol = in.find("\r\n", pos);
      const std::string_view line = in.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
      if (line.size() >= 11 && Lower(line.substr(0, 11)) == "set-cookie:") {
        const std::string_view raw = line.substr(11);
        const std::string unicodeTrimmed = yomi::Trim(raw);
        for (std::string_view v : {raw, TrimSpTab(raw), TrimAsciiSpace(raw), std::string_view(unicodeTrimmed)}) {
          Candidate k = Attributes(v, c.origin);
          for (std::string_view stored : {v, v.substr(0, v.find('\x01'))}) {
            k.sent = Sent(stored);
            jar.push_back(k);
          }
        }
      }
      if (eol == std::string_view::npos) break;
      pos = eol + 2;
    }
  }

  static Candidate Attributes(std::string_view value, const Origin& setter) {
    Candidate k;
    k.setter = setter;
    std::string domain;
    size_t from = value.find(';');
    while (from != std::string_view::npos) {
      const size_t next = value.find(';', from + 1);
      const std::string_view part = value.substr(from + 1, next == std::string_view::npos ? std::string_view::npos : next - from - 1);
      const size_t eq = part.find('=');
      const std::string name = Lower(TrimSpTab(part.substr(0, eq)));
      std::string_view v = eq == std::string_view::npos ? std::string_view() : TrimSpTab(part.substr(eq + 1));
      if (name == "domain" && !v.empty()) {
        if (v.front() == '.') v.remove_prefix(1);
        domain = Lower(v);
      } else if (name == "secure") {
        k.secure = true;
      }
      from = next;
    }
    // A Domain that does not cover the host that set the cookie leaves it host-only.
    if (!domain.empty() && DomainMatch(setter.host, domain)) k.domain = domain;
    return k;
  }

  static bool MayGo(const Candidate& k, const Origin& to) {
    if (k.secure && !to.tls) return false;
    if (!(k.domain.empty() ? to.host == k.setter.host : DomainMatch(to.host, k.domain))) return false;
    if (IsSiteHost(k.setter.host) && (!to.tls || !IsSiteHost(to.host))) return false;
    return true;
  }

  // The Cookie header value is the sent forms of the chosen cookies, each followed by "; ".
  // It must split into cookies that may all go to `to`.
  bool CookiesMayGo(std::string_view value, const Origin& to, const std::vector<Candidate>& jar) const {
    std::vector<std::string_view> allowed;
    if (to == first_)
      for (const std::string& o : owner_) allowed.push_back(o);
    for (const Candidate& k : jar)
      if (MayGo(k, to)) allowed.push_back(k.sent);
    std::vector<bool> reach(value.size() + 1, false);
    reach[0] = true;
    for (size_t i = 0; i < value.size(); ++i) {
      if (!reach[i]) continue;
      for (std::string_view a : allowed) {
        if (value.size() - i >= a.size() + 2 && value.substr(i, a.size()) == a &&
            value.substr(i + a.size(), 2) == "; ")
          reach[i + a.size() + 2] = true;
      }
    }
    return reach[value.size()];
  }

  void CheckCredentials(std::string_view value, const Origin& to, std::string_view everything) const {
    if (value.substr(0, 6) != "Basic ") Fail("credentials that are not Basic", value);
    const std::string pair = QByteArray::fromBase64(QByteArray::fromStdString(std::string(value.substr(6))),
                                                    QByteArray::AbortOnBase64DecodingErrors)
                                 .toStdString();
    if (pair == ownerCredentials_) {
      // The peer may have named the same user in an address of its own.
      if (!(to == first_) && everything.find(ownerCredentials_) == std::string_view::npos)
        Fail("the owner's credentials toward another origin", to.host);
      return;
    }
    // Any other user and password came from an address the peer sent.
    const size_t colon = pair.find(':');
    if (colon == std::string::npos || everything.find(pair.substr(0, colon)) == std::string_view::npos ||
        everything.find(pair.substr(colon + 1)) == std::string_view::npos)
      Fail("credentials from nowhere", pair);
  }

  static std::string HostValue(const Origin& o) {
    const int defaultPort = o.tls ? 443 : 80;
    return o.port == defaultPort ? o.host : o.host + ":" + std::to_string(o.port);
  }

  void CheckRequests(const Connection& c, const std::vector<Candidate>& jar, std::string_view everything) const {
    std::string_view w = c.written;
    while (!w.empty()) {
      const size_t end = w.find("\r\n\r\n");
      if (end == std::string_view::npos) Fail("a request without the end of its header", w);
      const std::string_view head = w.substr(0, end + 2);
      w.remove_prefix(end + 4);
      std::vector<std::string_view> lines;
      for (size_t p = 0; p < head.size();) {
        const size_t eol = head.find("\r\n", p);
        lines.push_back(head.substr(p, eol - p));
        p = eol + 2;
      }
      for (std::string_view l : lines)
        if (l.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) Fail("CR, LF or NUL in a line", head);

      // Request line: method, target, version, one blank apart.
      const std::string_view rl = lines[0];
      const size_t s1 = rl.find(' ');
      const size_t s2 = s1 == std::string_view::npos ? s1 : rl.find(' ', s1 + 1);
      if (s2 == std::string_view::npos) Fail("a request line without three parts", rl);
      const std::string_view method = rl.substr(0, s1), target = rl.substr(s1 + 1, s2 - s1 - 1),
                             version = rl.substr(s2 + 1);
      if ((method != "GET" && method != "POST" && method != "HEAD") ||
          (version != "HTTP/1.0" && version != "HTTP/1.1") || target.empty())
        Fail("a malformed request line", rl);
      for (char ch : target)
        if (static_cast<unsigned char>(ch) <= 0x20 || ch == 0x7F) Fail("a blank or control byte in the request target", rl);

      int hostLines = 0;
      size_t bodyLength = 0;
      for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view l = lines[i];
        const size_t colon = l.find(':');
        if (colon == 0 || colon == std::string_view::npos || l.substr(colon, 2) != ": ") Fail("a malformed header line", l);
        const std::string name = Lower(l.substr(0, colon));
        for (char ch : name)
          if (static_cast<unsigned char>(ch) <= 0x20 || ch == 0x7F || ch == ':') Fail("a malformed header name", l);
        const std::string_view value = l.substr(colon + 2);
        if (name == "host") {
          ++hostLines;
          if (Lower(value) != HostValue(c.origin)) Fail("a Host line that does not name the connected origin", head);
        } else if (name == "cookie") {
          if (!CookiesMayGo(value, c.origin, jar)) Fail("a cookie toward an origin it does not belong to", head);
        } else if (name == "authorization") {
          CheckCredentials(value, c.origin, everything);
        } else if (name == "content-length") {
          bodyLength = static_cast<size_t>(yomi::ValInt(value));
          if (yomi::Str(static_cast<int64_t>(bodyLength)) != value) Fail("a malformed Content-Length", l);
        }
      }
      if (hostLines != 1) Fail("not one Host line", head);
      if (w.size() < bodyLength) Fail("a body shorter than announced", head);
      w.remove_prefix(bodyLength);
    }
  }

  CookieForm form_;
  Origin first_;
  std::vector<std::string> owner_;
  std::string ownerCredentials_;
  std::vector<Connection> connections_;
};

}  // namespace fuzzwire
