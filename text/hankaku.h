// Half-width ASCII digits and letters to their full-width forms (c + 0xFEE0); every other
// character, invalid UTF-8 bytes included, stays as it is.
#pragma once
#include <string>
#include <string_view>

namespace yomi {

std::string MG_HankakuToZenkakuSuji(std::string_view text);    // digits only
std::string MG_HankakuToZenkakuAB(std::string_view text);      // letters only
std::string MG_HankakuToZenkakuSujiAB(std::string_view text);  // digits and letters

}  // namespace yomi
