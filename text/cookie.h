// Whether a cookie-jar entry of the own sockets goes with a request.
#pragma once
#include <string>
#include <string_view>

namespace yomi {

// The character that separates the origin from the Set-Cookie value in a jar entry.
inline constexpr char kCookieOriginSeparator = '\x01';

// `entry` is the address whose answer set the cookie, the character with code 1, and the
// trimmed Set-Cookie value ("name=value; attr; ..."); an entry without code 1 is an
// origin alone. True when the cookie belongs to `address` (cookie domain and path
// matching as browsers do; a Secure cookie only over https). Hosts are read by
// ParseAuthority (text/authority.h); a bad address on either side matches nothing.
bool MG_Cookie(std::string_view address, std::string_view entry);

}  // namespace yomi
