// HTTP status texts and resolution of links found in a page.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace yomi {

// "404 Not Found" and the like for 400..417 and 500..505; "" for every other code.
std::string MG_ErrorCode(int64_t code);

// Resolves `link` against the page address `base` (an absolute address with "://"):
// leading "../" climb folders (never above the host), "/" starts at the host, "./" and a
// plain name stay in the page's folder, "http://" and "https://" links (any case) come
// back unchanged. Nothing else is normalised.
std::string MG_ConvertURLPath(std::string_view base, std::string_view link);

}  // namespace yomi
