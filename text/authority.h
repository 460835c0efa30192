// The one reading of an address's authority ("//user@host:port") that the own sockets,
// their cookie jar and their origin checks share: where they connect, which cookies they
// match and which origins they compare must all come from the same host and port, or a
// cookie or a password set for one host could be handed to another.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace yomi {

// Where the authority of an absolute address lies: the bytes after "scheme://" up to the
// first "/", "?" or "#" (or the end), and where its user information ends.
struct AuthoritySpan {
  size_t begin = 0;     // first byte after "//"
  size_t end = 0;       // the "/", "?" or "#" after it, or the address's length
  size_t hostBegin = 0; // after the last "@" of the authority; `begin` when it has none
};

// nullopt when the address does not begin with a scheme followed by "://".
std::optional<AuthoritySpan> FindAuthority(std::string_view address);

struct Authority {
  std::string scheme;         // lower case
  bool hasUserInfo = false;   // an "@" in the authority
  std::string userInfo;       // before the last "@", as written
  std::string hostPort;       // after the user information, as written ("[::1]:8080")
  // The host as written, letter case kept and an IP literal in its brackets ("[::1]"): how
  // the Host header and a proxy's CONNECT line name it.
  std::string headerHost;
  // `headerHost` in lower case, brackets kept: the host the cookie jar keeps and origins
  // are compared by.
  std::string originHost;
  // Where a socket connects: `headerHost` without the brackets of an IP literal ("::1"),
  // as a connect call takes it. Never goes into a request as it is.
  std::string connectHost;
  // The port as the sockets have always read it: the whole number that begins the text
  // after the host's ":"; 0 when there is none or it is 0 or below (the scheme's default).
  int64_t port = 0;
  // The port a connection goes to: `port` when above 0, else 80 for http, 443 for https
  // (0 for any other scheme).
  int64_t effectivePort = 0;
  AuthoritySpan span;
};

// Reads the authority of an absolute address. nullopt (a bad address) when there is no
// "scheme://", the host is empty, a host in brackets is not closed, is followed by anything
// but ":" and digits or is no IPv6 address (hex digits, "." and at least one ":"), "[" or
// "]" appear anywhere else after the user information, or the port is above 65535.
std::optional<Authority> ParseAuthority(std::string_view address);

// A host as a connect call takes it, written back as an authority writes it: an IPv6
// address (the only host with a ":") goes into brackets, any other host stays as it is.
std::string AuthorityHost(std::string_view connectHost);

}  // namespace yomi
