// String primitives of the program. Text is kept as UTF-8 bytes in std::string.
// Positions are 1-based. The "B" functions work on bytes and compare exactly; the others
// work on characters (code points; a byte that is not valid UTF-8 counts as one character)
// and compare without regard to letter case, as the program's text operations do.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace yomi {

// ---- byte-wise, exact ----
// Offset of `find` in `s` at or after byte offset `from`, npos when absent: the same as
// std::string_view::find, but quick also where the text is full of the first byte of
// `find` (a page with a "<" every few bytes).
size_t FindB(std::string_view s, std::string_view find, size_t from = 0);
int64_t LenB(std::string_view s);
// Position (1-based) of `find` in `s` at or after byte `start` (1-based), 0 when absent.
// An empty `find` is never found (0).
int64_t InStrB(int64_t start, std::string_view s, std::string_view find);
inline int64_t InStrB(std::string_view s, std::string_view find) { return InStrB(1, s, find); }
std::string LeftB(std::string_view s, int64_t count);
std::string RightB(std::string_view s, int64_t count);
// Bytes from `start` (1-based) on; `count` < 0 means to the end.
std::string MidB(std::string_view s, int64_t start, int64_t count = -1);
std::string ReplaceAllB(std::string_view s, std::string_view find, std::string_view with);
std::string ReplaceB(std::string_view s, std::string_view find, std::string_view with);  // first only

// ---- character-wise, case-insensitive comparisons ----
int64_t Len(std::string_view s);
int64_t InStr(int64_t start, std::string_view s, std::string_view find);
inline int64_t InStr(std::string_view s, std::string_view find) { return InStr(1, s, find); }
std::string Left(std::string_view s, int64_t count);
std::string Right(std::string_view s, int64_t count);
std::string Mid(std::string_view s, int64_t start, int64_t count = -1);
std::string ReplaceAll(std::string_view s, std::string_view find, std::string_view with);
std::string Replace(std::string_view s, std::string_view find, std::string_view with);  // first only
// Field splitting by a separator (case-insensitive); fields are 1-based. An empty separator
// gives the whole text as field 1 and one field.
std::string NthField(std::string_view s, std::string_view sep, int64_t n);
int64_t CountFields(std::string_view s, std::string_view sep);
// Every field at once, in one pass: element k - 1 is NthField(s, sep, k), and there are
// CountFields(s, sep) elements. The views point into `s`.
std::vector<std::string_view> AllFields(std::string_view s, std::string_view sep);
std::vector<std::string> Split(std::string_view s, std::string_view sep);  // exact, byte-wise

// Case-insensitive equality (simple Unicode case folding).
bool EqualsCI(std::string_view a, std::string_view b);
bool StartsWithCI(std::string_view s, std::string_view prefix);
std::string Uppercase(std::string_view s);   // Unicode-aware
std::string Lowercase(std::string_view s);
std::string AsciiLower(std::string_view s);  // ASCII letters only, byte-exact otherwise
std::string AsciiUpper(std::string_view s);

// Removes leading/trailing white space (ASCII white space, U+00A0, U+3000 and other
// Unicode spaces).
std::string Trim(std::string_view s);
std::string LTrim(std::string_view s);
std::string RTrim(std::string_view s);

// Number parsing as the program's Val: leading blanks skipped, an optional sign, digits
// with an optional fraction and exponent; "&h" hexadecimal, "&o" octal, "&b" binary.
// Stops at the first character that does not fit; no number gives 0.
double Val(std::string_view s);
// Val truncated toward zero and clamped to the signed 64-bit range (NaN gives 0).
int64_t ValInt(std::string_view s);
int64_t ClampToInt64(double d);

// Decimal text of an integer.
std::string Str(int64_t n);
// "#,##0"-style grouping: digits in groups of three joined by ",".
std::string FormatThousands(int64_t n);

// The character of a code point as UTF-8 (invalid code points give U+FFFD).
std::string Chr(uint32_t codepoint);
// Code point of the first character (0 for an empty text).
uint32_t Asc(std::string_view s);

// Splits UTF-8 into characters: each element is the bytes of one character; an invalid
// byte is an element of its own.
std::vector<std::string_view> Characters(std::string_view s);
bool IsValidUtf8(std::string_view s);
// Replaces every invalid byte with U+FFFD.
std::string MakeValidUtf8(std::string_view s);

inline constexpr const char* kCRLF = "\r\n";

}  // namespace yomi
