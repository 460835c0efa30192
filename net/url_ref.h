// Address helpers of the program's own sockets: reference resolution as RFC 3986 section 5
// describes it, user information removal and origin comparison. Byte strings in, byte
// strings out; nothing is percent-encoded or decoded.
#pragma once
#include <string>
#include <string_view>

namespace yomi::urlref {

// Resolves `reference` (a Location value, a link) against the absolute address `base`.
// The result carries no fragment (a fragment is never sent), and its scheme is in lower
// case. A reference with a scheme of its own is absolute (only its dot segments are
// removed).
std::string Resolve(std::string_view base, std::string_view reference);

// The address without the user information of its authority ("user:pass@"); an address
// without "://" is returned unchanged.
std::string StripUserInfo(std::string_view url);

// True when both addresses have the same scheme, host (letter case ignored) and port (an
// absent port counts as the scheme's default: 80 for http, 443 for https).
bool SameOrigin(std::string_view a, std::string_view b);

// Lower-case scheme of an address ("" when it has none).
std::string SchemeOf(std::string_view url);

// Lower-case host of an address: its authority without user information and port ("" when
// it has no authority).
std::string HostOf(std::string_view url);

}  // namespace yomi::urlref
