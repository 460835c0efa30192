#include "app/cipher.h"

#include <algorithm>

namespace shiroango {
namespace {

constexpr int64_t kSymbols = 62;
constexpr int64_t kPairMax = kSymbols * kSymbols;  // a pair of symbols holds 0..3843
constexpr int64_t kMaxItems = 101;                 // longest value that is restored

static_assert(kAlphabet.size() == kSymbols);

// Position of a symbol in the alphabet; a character that is not a symbol counts as 0.
int64_t SymbolValue(char c) {
  size_t pos = kAlphabet.find(c);
  return pos == std::string_view::npos ? 0 : static_cast<int64_t>(pos);
}

// Decimal number of up to `count` characters from `pos`, stopping at the first non-digit
// and at the end of the text; saturates instead of overflowing.
int64_t NumberAt(std::string_view s, size_t pos, int64_t count) {
  int64_t n = 0;
  for (int64_t i = 0; i < count && pos < s.size(); ++i, ++pos) {
    char c = s[pos];
    if (c < '0' || c > '9') break;
    if (n > (INT64_MAX - 9) / 10) return INT64_MAX;
    n = n * 10 + (c - '0');
  }
  return n;
}

void AppendItem(std::string& out, int64_t number) {
  std::string digits = std::to_string(number);
  out += std::to_string(static_cast<int64_t>(digits.size()) + 123);
  out += digits;
}

}  // namespace

int64_t myinitialize(std::string_view key) {
  if (key.empty()) return 1;
  // Only lower-case letters are used as keys; for those K stays within 0..100 by itself and
  // subtracting 101 once is all the reduction needed. Other bytes are folded back into the
  // table's range the same way, so the lookup never leaves the table.
  auto fold = [](int64_t k) { return ((k % 101) + 101) % 101; };
  int64_t k = fold(static_cast<unsigned char>(key[0]) - 31);
  for (unsigned char b : key) k = fold(kKeyTable[static_cast<size_t>(k)] + (static_cast<int64_t>(b) - 31));
  return k;
}

std::string MP_Encode(std::string_view digits, std::string_view key) {
  const uint64_t k = static_cast<uint64_t>(myinitialize(key));
  std::string out;
  out.reserve(digits.size() * 2);
  uint64_t i = 0;
  for (unsigned char c : digits) {
    ++i;
    // Below 3844 for every digit text of a value up to 101 bytes (and far beyond); a text
    // long enough to exceed it wraps rather than leaving the alphabet.
    uint64_t d = (c ^ (k ^ i)) % kPairMax;
    out += kAlphabet[d / kSymbols];
    out += kAlphabet[d % kSymbols];
  }
  return out;
}

std::string MP_Decode(std::string_view text, std::string_view key) {
  const uint64_t k = static_cast<uint64_t>(myinitialize(key));
  std::string out;
  out.reserve(text.size() / 2);
  uint64_t p = 0;
  // A lone symbol at the end of a damaged text is dropped.
  for (size_t at = 0; at + 1 < text.size(); at += 2) {
    ++p;
    uint64_t v = static_cast<uint64_t>(SymbolValue(text[at]) * kSymbols + SymbolValue(text[at + 1]));
    out += static_cast<char>(static_cast<unsigned char>((v ^ (k ^ p)) & 0xFF));
  }
  return out;
}

std::string DigitExpand(std::string_view value) {
  std::string out;
  if (value.empty()) {
    AppendItem(out, 0);
    return out;
  }
  out.reserve(value.size() * 6);
  int64_t j = 0;
  for (unsigned char b : value) AppendItem(out, static_cast<int64_t>(b) + j++);
  return out;
}

std::string DigitCollapse(std::string_view digits) {
  if (digits.empty()) return {};
  std::string out;
  size_t pos = 0;
  int64_t k = 0;
  bool onlyZeroItem = true;
  while (pos < digits.size()) {
    if (k >= kMaxItems) return {};  // more than 101 bytes: not restored
    int64_t n = NumberAt(digits, pos, 3) - 123;
    // A damaged marker must still move the reading on, never backwards.
    n = std::clamp<int64_t>(n, 0, static_cast<int64_t>(digits.size()));
    int64_t number = NumberAt(digits, pos + 3, n);
    pos += 3 + static_cast<size_t>(n);
    if (k > 0 || number != 0) onlyZeroItem = false;
    out += static_cast<char>(static_cast<unsigned char>(static_cast<uint64_t>(number - k) & 0xFF));
    ++k;
  }
  if (onlyZeroItem && k == 1) return {};  // the form of the empty value
  return out;
}

std::string MG_angoEncode(std::string_view value, std::string_view key) {
  return MP_Encode(DigitExpand(value), key);
}

std::string MG_angoDecode(std::string_view text, std::string_view key) {
  return DigitCollapse(MP_Decode(text, key));
}

}  // namespace shiroango
