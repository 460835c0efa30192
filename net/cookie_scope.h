// Where the own sockets may send a cookie besides what its attributes allow.
#pragma once
#include <string_view>

namespace yomi {

// Whether a cookie that an answer from `setter` set may go with a request for `address`,
// beyond the cookie's own Domain, Path and Secure rules. A cookie a host of the Narou site
// domain set (the login cookie among them) goes only over https and only to hosts of that
// domain, whatever its attributes say; other cookies are not restricted here. Both
// addresses are judged by their host as ParseAuthority (text/authority.h) reads it.
bool SiteCookieMayGo(std::string_view setter, std::string_view address);

}  // namespace yomi
