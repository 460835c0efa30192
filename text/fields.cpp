/*
 * Cuts text at an exact separator and returns either one field or the number of fields, stepping
 * through FindB matches left to right with each search starting just past the previous match.
 */
#include "text/fields.h"

#include "platform/str.h"

namespace yomi {

std::string MG_nthField(std::string_view text, std::string_view separator, int64_t n) {
  if (n <= 0) return std::string(text);
  if (separator.empty()) return n == 1 ? std::string(text) : std::string();
  size_t fieldStart = 0;
  for (int64_t k = 1;; ++k) {
    size_t hit = FindB(text, separator, fieldStart);
    if (hit == std::string_view::npos) {
      // Field k is the last one.
      return k == n ? std::string(text.substr(fieldStart)) : std::string();
    }
    if (k == n) return std::string(text.substr(fieldStart, hit - fieldStart));
    // Stepping past the whole separator keeps matches from overlapping: "aaa" cut at "aa" gives
    // fields "" and "a".
    fieldStart = hit + separator.size();
  }
}

int64_t MG_countFields(std::string_view text, std::string_view separator) {
  if (separator.empty()) return 1;
  int64_t count = 1;
  size_t from = 0;
  for (;;) {
    size_t hit = FindB(text, separator, from);
    if (hit == std::string_view::npos) return count;
    ++count;
    from = hit + separator.size();
  }
}

}  // namespace yomi
