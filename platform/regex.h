// Perl-compatible regular expressions (PCRE2, 8-bit, UTF). Offsets are bytes, 0-based.
// Defaults follow the program's regex object: case-insensitive, greedy, "^"/"$" at line
// boundaries, "." not matching CR or LF, invalid UTF-8 in the subject tolerated.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace yomi {

struct RegexOptions {
  bool caseSensitive = false;
  bool greedy = true;          // false: quantifiers are lazy by default (PCRE2_UNGREEDY)
  bool dotMatchAll = false;    // "." also matches line ends
  bool multiline = true;       // "^" and "$" match at every line
};

struct RegexMatch {
  bool found = false;
  int64_t start = -1;               // byte offset of the whole match
  int64_t end = -1;                 // byte offset just past the match
  std::vector<std::string> sub;     // sub[0] whole match, sub[i] group i ("" if unset)
  std::vector<int64_t> subStart;    // byte offsets of the groups (-1 if unset)
  std::string SubExpression(size_t i) const { return i < sub.size() ? sub[i] : std::string(); }
};

class Regex {
 public:
  explicit Regex(std::string_view pattern, RegexOptions options = {});
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  // False for a malformed pattern; Error() then holds the engine's message.
  bool Ok() const;
  const std::string& Error() const;

  // Searches from byte `startByte`. A malformed pattern never matches.
  RegexMatch Search(std::string_view subject, size_t startByte = 0) const;
  std::vector<RegexMatch> SearchAll(std::string_view subject) const;

  // Replaces the first (or every) match. In the replacement "\N" and "$N" (N = 0..9) stand
  // for group N and "\\" for a backslash, unless `literal`, which inserts it unchanged.
  std::string Replace(std::string_view subject, std::string_view replacement, bool all = false,
                      bool literal = false) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Convenience: one-shot replace; on a malformed pattern returns the subject unchanged and
// stores the engine's message in *error when given.
std::string RegexReplace(std::string_view subject, std::string_view pattern,
                         std::string_view replacement, bool all, RegexOptions options = {},
                         std::string* error = nullptr);

}  // namespace yomi
