// Byte-wise field splitting: the splitter every byte-exact text walker of the program uses
// (URLs, header lines, form fields, folder layouts). Bytes are compared exactly, so letter
// case matters and a separator of several bytes is found only as that exact sequence.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace yomi {

// Field n (1-based) of `text` cut at `separator`. n <= 0 gives the whole text; a text with
// fewer than n - 1 separators gives "". Separators are found left to right without overlap.
// An empty separator is never found: field 1 is the whole text, every later field is "".
std::string MG_nthField(std::string_view text, std::string_view separator, int64_t n);

// Number of separators found plus 1 (at least 1, also for an empty text or separator).
int64_t MG_countFields(std::string_view text, std::string_view separator);

}  // namespace yomi
