/*
 * Basic-style string functions over UTF-8 text. The B forms count bytes; the others count
 * characters found by SeqLen, which treats each byte that starts no valid sequence as a character
 * of its own. Positions given by callers are 1-based, and a search returns 0 when nothing is
 * found. Searches, replaces and field functions without B compare case-insensitively through
 * DecodeAt and Fold, where invalid bytes decode to their own range so they only match themselves.
 * Split and the B forms compare bytes exactly.
 */
#include "platform/str.h"

#include <QChar>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace yomi {
namespace {

// Length of the UTF-8 sequence starting at s[i], or 1 for a byte that does not start a
// valid sequence (it then counts as one character of its own).
size_t SeqLen(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n;
  uint32_t min;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) { n = 2; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { n = 3; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { n = 4; min = 0x10000; }
  else return 1;
  // A sequence cut off by the end of the text counts as one invalid byte.
  if (i + n > s.size()) return 1;
  // 0xFF >> (n + 1) keeps the lead byte's payload bits: 5 for two bytes, 4 for three, 3 for four.
  uint32_t cp = c & (0xFF >> (n + 1));
  for (size_t k = 1; k < n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 1;
    cp = (cp << 6) | (d & 0x3F);
  }
  // Rejects overlong forms, values past U+10FFFF and surrogates; e.g. C0 80 decodes to 0, below
  // 0x80, so C0 counts alone.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 1;
  return n;
}

// Decodes the character at s[i]; invalid bytes map to 0xDC00 + byte (kept apart from real
// characters so that they only match themselves).
uint32_t DecodeAt(std::string_view s, size_t i, size_t& len) {
  len = SeqLen(s, i);
  unsigned char c = static_cast<unsigned char>(s[i]);
  // Only bytes 0x80 to 0xFF reach the second case, so invalid bytes land in 0xDC80 to 0xDCFF; e.g.
  // 0xFF gives 0xDCFF.
  if (len == 1) return c < 0x80 ? c : 0xDC00u + c;
  uint32_t cp = c & (0xFF >> (len + 1));
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

uint32_t Fold(uint32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  // Values given to invalid bytes are returned unchanged, so they fold to nothing real.
  if (cp >= 0xDC80 && cp <= 0xDCFF) return cp;
  // Qt's simple folding maps one code point to one, so lengths in characters stay equal.
  return QChar::toCaseFolded(static_cast<char32_t>(cp));
}

// Byte offsets of every character start, plus s.size() at the end.
std::vector<size_t> CharStarts(std::string_view s) {
  std::vector<size_t> v;
  v.reserve(s.size() + 1);
  // One start per byte plus the end is the most there can be.
  for (size_t i = 0; i < s.size(); i += SeqLen(s, i)) v.push_back(i);
  v.push_back(s.size());
  return v;
}

// Case-insensitive search of `find` in `s` from byte `from`; returns byte offset or npos.
size_t FindCI(std::string_view s, std::string_view find, size_t from) {
  // An empty needle is never found; callers handle that case first.
  if (find.empty()) return std::string_view::npos;
  // Fast path for ASCII needles.
  bool asciiNeedle = std::all_of(find.begin(), find.end(), [](char c) { return (unsigned char)c < 0x80; });
  // No character outside ASCII folds to an ASCII character other than "s" (U+017F) and "k"
  // (U+212A), and an ASCII byte always starts a character of its own. So a needle that
  // begins with an ASCII character that is no letter can only match where that byte
  // stands, and the search may jump from one such byte to the next.
  const auto first = static_cast<unsigned char>(find[0]);
  // Anchored for an ASCII first byte that is no letter, e.g. "<" or "1".
  const bool anchored = first < 0x80 && !((first | 0x20) >= 'a' && (first | 0x20) <= 'z');
  for (size_t i = from; i < s.size(); i += SeqLen(s, i)) {
    if (anchored) {
      // Jumps straight to the next copy of that byte; with none left the needle cannot occur.
      const void* hit = std::memchr(s.data() + i, first, s.size() - i);
      if (!hit) return std::string_view::npos;
      i = static_cast<size_t>(static_cast<const char*>(hit) - s.data());
    }
    if (asciiNeedle) {
      // Plain ASCII text compares byte by byte; a non-ASCII character in the way (which may
      // still fold to an ASCII letter, like the Kelvin sign) takes the general path below.
      bool ok = true, general = false;
      for (size_t k = 0; k < find.size(); ++k) {
        if (i + k >= s.size()) { ok = false; break; }
        unsigned char a = s[i + k], b = find[k];
        if (a >= 0x80) { general = true; break; }
        // Both bytes are ASCII here, so folding only lowers A to Z.
        if (Fold(a) != Fold(b)) { ok = false; break; }
      }
      if (!general) {
        if (ok) return i;
        continue;
      }
    }
    size_t si = i, fi = 0;
    bool ok = true;
    while (fi < find.size()) {
      if (si >= s.size()) { ok = false; break; }
      size_t l1, l2;
      // Compares character by character, so the matched text in s may differ in byte length from
      // find.
      uint32_t a = DecodeAt(s, si, l1), b = DecodeAt(find, fi, l2);
      if (Fold(a) != Fold(b)) { ok = false; break; }
      si += l1; fi += l2;
    }
    if (ok) return i;
  }
  return std::string_view::npos;
}

size_t FindCIEnd(std::string_view s, std::string_view find, size_t at) {
  // Byte length in `s` of the match of `find` starting at `at`.
  size_t si = at, fi = 0;
  while (fi < find.size()) {
    size_t l1, l2;
    DecodeAt(s, si, l1);
    DecodeAt(find, fi, l2);
    si += l1; fi += l2;
  }
  return si - at;
}

bool IsSpaceCp(uint32_t cp) {
  switch (cp) {
    case ' ': case '\t': case '\n': case '\r': case '\v': case '\f':
    // ASCII white space, NEL, the no-break spaces, line and paragraph separators and the
    // ideographic space; the default case adds U+2000 to U+200A.
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string MapCase(std::string_view s, bool upper) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t len;
    uint32_t cp = DecodeAt(s, i, len);
    // Invalid bytes are copied as found, so they survive byte for byte.
    if (len == 1 && cp >= 0xDC80) { out.push_back(s[i]); i += 1; continue; }
    uint32_t m = cp;
    if (cp < 0x80) {
      if (upper && cp >= 'a' && cp <= 'z') m = cp - 32;
      if (!upper && cp >= 'A' && cp <= 'Z') m = cp + 32;
    } else {
      m = upper ? QChar::toUpper(static_cast<char32_t>(cp)) : QChar::toLower(static_cast<char32_t>(cp));
    }
    // The mapped character may encode to a different number of bytes.
    out += Chr(m);
    i += len;
  }
  return out;
}

}  // namespace

size_t FindB(std::string_view s, std::string_view find, size_t from) {
  // An empty needle matches at from itself when from is within the text or at its end.
  if (find.empty()) return from <= s.size() ? from : std::string_view::npos;
  if (from >= s.size()) return std::string_view::npos;
  // The C library's search skips ahead on what it has seen and stays linear in the worst
  // case; a plain first-byte search stops at every "<" of a page.
  const void* hit = memmem(s.data() + from, s.size() - from, find.data(), find.size());
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - s.data()) : std::string_view::npos;
}

int64_t LenB(std::string_view s) { return static_cast<int64_t>(s.size()); }

int64_t InStrB(int64_t start, std::string_view s, std::string_view find) {
  if (start < 1) start = 1;
  if (find.empty()) return 0;
  // A start one past the end still passes, and FindB then finds nothing.
  if (static_cast<size_t>(start - 1) > s.size()) return 0;
  size_t p = FindB(s, find, static_cast<size_t>(start - 1));
  // Adding 1 turns the 0-based byte offset into a 1-based position.
  return p == std::string_view::npos ? 0 : static_cast<int64_t>(p) + 1;
}

std::string LeftB(std::string_view s, int64_t count) {
  if (count <= 0) return {};
  // Counts bytes, so the cut may split a multi-byte character.
  return std::string(s.substr(0, static_cast<size_t>(std::min<int64_t>(count, s.size()))));
}

std::string RightB(std::string_view s, int64_t count) {
  if (count <= 0) return {};
  size_t n = static_cast<size_t>(std::min<int64_t>(count, s.size()));
  return std::string(s.substr(s.size() - n));
}

std::string MidB(std::string_view s, int64_t start, int64_t count) {
  if (start < 1) start = 1;
  // e.g. MidB("abc", 4, 1) gives "".
  if (static_cast<uint64_t>(start - 1) >= s.size()) return {};
  std::string_view rest = s.substr(static_cast<size_t>(start - 1));
  // A negative count, or one reaching the end, takes the rest.
  if (count < 0 || static_cast<uint64_t>(count) >= rest.size()) return std::string(rest);
  return std::string(rest.substr(0, static_cast<size_t>(count)));
}

std::string ReplaceAllB(std::string_view s, std::string_view find, std::string_view with) {
  if (find.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  for (;;) {
    size_t p = FindB(s, find, pos);
    if (p == std::string_view::npos) break;
    out.append(s.substr(pos, p - pos));
    out.append(with);
    // The search resumes after the replaced text, so matches never overlap: "aaa" with "aa"
    // replaced gives one replacement, then "a".
    pos = p + find.size();
  }
  out.append(s.substr(pos));
  return out;
}

std::string ReplaceB(std::string_view s, std::string_view find, std::string_view with) {
  if (find.empty()) return std::string(s);
  size_t p = FindB(s, find);
  if (p == std::string_view::npos) return std::string(s);
  std::string out(s.substr(0, p));
  out.append(with);
  out.append(s.substr(p + find.size()));
  return out;
}

int64_t Len(std::string_view s) {
  int64_t n = 0;
  for (size_t i = 0; i < s.size(); i += SeqLen(s, i)) ++n;
  return n;
}

int64_t InStr(int64_t start, std::string_view s, std::string_view find) {
  if (find.empty()) return 0;
  if (start < 1) start = 1;
  // Byte offset of character `start`.
  size_t i = 0;
  int64_t ch = 1;
  // e.g. start 5 in "abc" leaves ch at 4, so there is no such character and the result is 0.
  while (ch < start && i < s.size()) { i += SeqLen(s, i); ++ch; }
  if (ch < start) return 0;
  size_t p = FindCI(s, find, i);
  if (p == std::string_view::npos) return 0;
  // Convert byte offset to character position.
  int64_t pos = ch;
  // ch already numbers the character at i, so counting the characters up to p gives the hit's
  // position.
  for (size_t k = i; k < p; k += SeqLen(s, k)) ++pos;
  return pos;
}

std::string Left(std::string_view s, int64_t count) {
  if (count <= 0) return {};
  size_t i = 0;
  for (int64_t n = 0; n < count && i < s.size(); ++n) i += SeqLen(s, i);
  return std::string(s.substr(0, i));
}

std::string Right(std::string_view s, int64_t count) {
  if (count <= 0) return {};
  auto starts = CharStarts(s);
  int64_t chars = static_cast<int64_t>(starts.size()) - 1;
  // A count of at least the number of characters gives the whole text.
  if (count >= chars) return std::string(s);
  // e.g. "日本語" with count 2: starts are {0,3,6,9}, so the cut is at 3, giving "本語".
  return std::string(s.substr(starts[static_cast<size_t>(chars - count)]));
}

std::string Mid(std::string_view s, int64_t start, int64_t count) {
  if (start < 1) start = 1;
  size_t i = 0;
  for (int64_t n = 1; n < start && i < s.size(); ++n) i += SeqLen(s, i);
  // A start past the last character gives "".
  if (i >= s.size()) return {};
  if (count < 0) return std::string(s.substr(i));
  size_t j = i;
  for (int64_t n = 0; n < count && j < s.size(); ++n) j += SeqLen(s, j);
  return std::string(s.substr(i, j - i));
}

std::string ReplaceAll(std::string_view s, std::string_view find, std::string_view with) {
  if (find.empty()) return std::string(s);
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t p = FindCI(s, find, pos);
    if (p == std::string_view::npos) break;
    out.append(s.substr(pos, p - pos));
    out.append(with);
    // The length comes from FindCIEnd, since a case-insensitive match may span a different number
    // of bytes than find.
    pos = p + FindCIEnd(s, find, p);
  }
  out.append(s.substr(pos));
  return out;
}

std::string Replace(std::string_view s, std::string_view find, std::string_view with) {
  if (find.empty()) return std::string(s);
  size_t p = FindCI(s, find, 0);
  if (p == std::string_view::npos) return std::string(s);
  std::string out(s.substr(0, p));
  out.append(with);
  out.append(s.substr(p + FindCIEnd(s, find, p)));
  return out;
}

std::string NthField(std::string_view s, std::string_view sep, int64_t n) {
  if (n < 1) return {};
  // Without a separator the whole text is field 1 and no other field exists.
  if (sep.empty()) return n == 1 ? std::string(s) : std::string();
  size_t pos = 0;
  for (int64_t k = 1;; ++k) {
    size_t p = FindCI(s, sep, pos);
    // The last field has no separator after it, so p is npos and the rest is taken; e.g.
    // NthField("a,b,c", ",", 3) gives "c".
    if (k == n) return std::string(s.substr(pos, p == std::string_view::npos ? std::string_view::npos : p - pos));
    // The text has fewer than n fields.
    if (p == std::string_view::npos) return {};
    pos = p + FindCIEnd(s, sep, p);
  }
}

int64_t CountFields(std::string_view s, std::string_view sep) {
  // Any text, even an empty one, has at least one field.
  if (sep.empty()) return 1;
  int64_t n = 1;
  size_t pos = 0;
  for (;;) {
    size_t p = FindCI(s, sep, pos);
    if (p == std::string_view::npos) return n;
    ++n;
    pos = p + FindCIEnd(s, sep, p);
  }
}

// The views point into s, which must outlive the result.
std::vector<std::string_view> AllFields(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> out;
  if (sep.empty()) {
    out.push_back(s);
    return out;
  }
  size_t pos = 0;
  for (;;) {
    size_t p = FindCI(s, sep, pos);
    if (p == std::string_view::npos) {
      out.push_back(s.substr(pos));
      return out;
    }
    out.push_back(s.substr(pos, p - pos));
    pos = p + FindCIEnd(s, sep, p);
  }
}

std::vector<std::string> Split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  if (sep.empty()) { out.emplace_back(s); return out; }
  size_t pos = 0;
  for (;;) {
    // Unlike AllFields, the separator must match byte for byte.
    size_t p = FindB(s, sep, pos);
    if (p == std::string_view::npos) { out.emplace_back(s.substr(pos)); return out; }
    out.emplace_back(s.substr(pos, p - pos));
    pos = p + sep.size();
  }
}

bool EqualsCI(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    size_t l1, l2;
    uint32_t x = DecodeAt(a, i, l1), y = DecodeAt(b, j, l2);
    if (Fold(x) != Fold(y)) return false;
    i += l1; j += l2;
  }
  // Both must end together, so a proper prefix is not equal.
  return i == a.size() && j == b.size();
}

bool StartsWithCI(std::string_view s, std::string_view prefix) {
  size_t i = 0, j = 0;
  while (j < prefix.size()) {
    if (i >= s.size()) return false;
    size_t l1, l2;
    uint32_t x = DecodeAt(s, i, l1), y = DecodeAt(prefix, j, l2);
    if (Fold(x) != Fold(y)) return false;
    i += l1; j += l2;
  }
  // True once the prefix is used up, so an empty prefix always matches.
  return true;
}

std::string Uppercase(std::string_view s) { return MapCase(s, true); }
std::string Lowercase(std::string_view s) { return MapCase(s, false); }

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  // Only A to Z change; bytes of 0x80 and above stay, so UTF-8 is kept intact.
  for (char& c : out) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}
std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string LTrim(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t len;
    uint32_t cp = DecodeAt(s, i, len);
    if (!IsSpaceCp(cp)) break;
    i += len;
  }
  return std::string(s.substr(i));
}

std::string RTrim(std::string_view s) {
  // The text ends where its last run of white space begins: characters are found from the
  // front, so one pass forward keeps the start of the current run.
  size_t end = s.size();
  bool inRun = false;
  for (size_t i = 0; i < s.size();) {
    size_t len;
    const bool space = IsSpaceCp(DecodeAt(s, i, len));
    // Notes where each white-space run begins; a later non-space character ends the run.
    if (space && !inRun) end = i;
    inRun = space;
    i += len;
  }
  // e.g. "a b " has a run from 3 to the end, so end stays 3 and the result is "a b".
  if (!inRun) end = s.size();
  return std::string(s.substr(0, end));
}

std::string Trim(std::string_view s) { return RTrim(LTrim(s)); }

int64_t ClampToInt64(double d) {
  if (std::isnan(d)) return 0;
  // This literal rounds to 2^63 as a double, so values from there up clamp to the maximum instead
  // of overflowing the cast.
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  // e.g. -2.7 gives -2.
  return static_cast<int64_t>(d);  // truncates toward zero
}

double Val(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  // "&H", "&O" and "&B" pick a base; |0x20 makes the letter case-insensitive.
  if (i + 1 < s.size() && s[i] == '&') {
    char k = static_cast<char>(s[i + 1] | 0x20);
    int base = k == 'h' ? 16 : k == 'o' ? 8 : k == 'b' ? 2 : 0;
    // Any other letter after "&" leaves base 0, and the decimal scan below stops at "&" and gives
    // 0.
    if (base) {
      uint64_t v = 0;
      size_t j = i + 2;
      int digits = 0;
      for (; j < s.size(); ++j) {
        char c = s[j];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') d = (c | 0x20) - 'a' + 10;
        else break;
        // A digit too large for the base ends the number; e.g. "&B102" reads "10", giving 2.
        if (d >= base) break;
        // At most 16 digits are taken, the 64 bits of a hexadecimal number.
        if (++digits > 16) break;
        v = v * base + d;
      }
      // Hexadecimal text names a 64-bit pattern; a set top bit reads as negative.
      return static_cast<double>(static_cast<int64_t>(v));
    }
  }
  size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digitsStart = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  bool any = i > digitsStart;
  if (i < s.size() && s[i] == '.') {
    size_t f = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    any = any || i > f;
  }
  // Text with no digit on either side of the point, e.g. "-." or "abc", gives 0.
  if (!any) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t e = i + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    size_t ed = e;
    while (e < s.size() && s[e] >= '0' && s[e] <= '9') ++e;
    // The exponent counts only with a digit, so "1e" reads as 1 and "2e+" as 2.
    if (e > ed) i = e;
  }
  // Only the scanned prefix reaches strtod_l, so forms this scan rejects, such as "inf", are never
  // read.
  std::string num(s.substr(start, i - start));
  // The decimal point is always ".", whatever locale the application took from the
  // environment (a plain strtod would stop at "." under a "," locale).
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(num.c_str(), nullptr, cLocale);
}

int64_t ValInt(std::string_view s) { return ClampToInt64(Val(s)); }

std::string Str(int64_t n) { return std::to_string(n); }

std::string FormatThousands(int64_t n) {
  bool neg = n < 0;
  // Negating in unsigned form also handles the minimum, whose magnitude does not fit in int64_t.
  uint64_t u = neg ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string digits = std::to_string(u);
  std::string out;
  int cnt = 0;
  for (size_t k = digits.size(); k > 0; --k) {
    out.push_back(digits[k - 1]);
    // A comma follows every third digit from the right except the leftmost; e.g. 1234567 gives
    // "1,234,567".
    if (++cnt % 3 == 0 && k > 1) out.push_back(',');
  }
  if (neg) out.push_back('-');
  std::reverse(out.begin(), out.end());
  return out;
}

std::string Chr(uint32_t cp) {
  // Values past U+10FFFF and surrogates become U+FFFD.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  std::string out;
  if (cp < 0x80) out.push_back(static_cast<char>(cp));
  else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

uint32_t Asc(std::string_view s) {
  if (s.empty()) return 0;
  size_t len;
  uint32_t cp = DecodeAt(s, 0, len);
  // An invalid first byte gives its own value, e.g. 0xFF gives 255, rather than DecodeAt's mapped
  // value.
  return (len == 1 && cp >= 0xDC80) ? static_cast<unsigned char>(s[0]) : cp;
}

std::vector<std::string_view> Characters(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size();) {
    size_t len = SeqLen(s, i);
    // Each view points into s; an invalid byte becomes its own one-byte element.
    out.push_back(s.substr(i, len));
    i += len;
  }
  return out;
}

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t len = SeqLen(s, i);
    // Any byte of 0x80 or above that stands alone makes the text invalid.
    if (len == 1 && static_cast<unsigned char>(s[i]) >= 0x80) return false;
    i += len;
  }
  return true;
}

std::string MakeValidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t len = SeqLen(s, i);
    // Each invalid byte becomes its own U+FFFD.
    if (len == 1 && static_cast<unsigned char>(s[i]) >= 0x80) out += "\xEF\xBF\xBD";
    else out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace yomi
