// The text of a Kakuyomu episode page: title lines and body cut out of the page at fixed
// markers, reduced to plain text and with character references decoded. The result is
// UTF-8; the caller converts it by the user's character choices and writes it.
#pragma once
#include <string>
#include <string_view>

namespace yomi::dl {

std::string KakuyomuEpisodeText(std::string_view page);

}  // namespace yomi::dl
