#include "text/hankaku.h"

namespace yomi {

namespace {

// Widens ASCII digits and/or letters to U+FF10.. / U+FF21.. / U+FF41.. (c + 0xFEE0). Only
// single ASCII bytes are candidates, so multi-byte characters and invalid bytes pass as
// they are.
std::string Widen(std::string_view text, bool digits, bool letters) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    bool isDigit = ch >= '0' && ch <= '9';
    bool isLetter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    if ((digits && isDigit) || (letters && isLetter)) {
      unsigned cp = static_cast<unsigned char>(ch) + 0xFEE0;  // U+FF10 .. U+FF5A
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

std::string MG_HankakuToZenkakuSuji(std::string_view text) { return Widen(text, true, false); }
std::string MG_HankakuToZenkakuAB(std::string_view text) { return Widen(text, false, true); }
std::string MG_HankakuToZenkakuSujiAB(std::string_view text) { return Widen(text, true, true); }

}  // namespace yomi
