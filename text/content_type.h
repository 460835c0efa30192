// File extension (without dot) for a content-type value from a fixed table.
#pragma once
#include <string>
#include <string_view>

namespace yomi {

// "text/html" gives "html", "image/x-icon" gives "icon"; an unknown type gives "".
// Parameters are not cut off: "text/html; charset=UTF-8" gives "".
std::string MG_ContentType(std::string_view contentType);

}  // namespace yomi
