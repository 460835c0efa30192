// Address helpers of the program's own sockets: reference resolution as RFC 3986 section 5
// describes it, user information removal and origin comparison. Byte strings in, byte
// strings out; nothing is percent-encoded or decoded. Hosts and ports are read by
// ParseAuthority (text/authority.h), as the sockets and the cookie jar read them.
#pragma once
#include <string>
#include <string_view>

namespace yomi::urlref {

// Resolves `reference` (a Location value, a link) against the absolute address `base`.
// The result carries no fragment (a fragment is never sent), and its scheme is in lower
// case. A reference with a scheme of its own is absolute (only its dot segments are
// removed).
std::string Resolve(std::string_view base, std::string_view reference);

// The address without the user information of its authority (up to its last "@"); an
// address without "scheme://" is returned unchanged.
std::string StripUserInfo(std::string_view url);

// True when both addresses have the same scheme, host (letter case ignored) and port (an
// absent port, or one of 0 or below, counts as the scheme's default: 80 for http, 443 for
// https). A bad address has the origin of no other address, not even its own.
bool SameOrigin(std::string_view a, std::string_view b);

// Lower-case scheme of an address ("" when it has none).
std::string SchemeOf(std::string_view url);

// Lower-case host of an address: its authority without user information and port, an IP
// literal in its brackets ("" when it has no authority or is a bad address).
std::string HostOf(std::string_view url);

}  // namespace yomi::urlref
