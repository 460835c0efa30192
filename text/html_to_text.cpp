#include "text/html_to_text.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/str.h"

namespace yomi {

namespace {

// The removal patterns below behave as Perl-compatible expressions compiled with UTF,
// case-insensitive matching, invalid UTF-8 in the subject tolerated and CR/LF as line
// ends: "." is any valid character but CR and LF, "[^>]" any valid character but ">",
// and no match ever takes in a byte that is not part of valid UTF-8. Each pattern runs in
// one left-to-right pass over the result of the one before. They are written out by hand
// so that a pass is linear in the text also where a "<" finds no end.

// Length of the valid UTF-8 character at `pos`, 0 for a byte that starts none.
size_t ValidCharLen(std::string_view s, size_t pos) {
  auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return 1;
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (pos + len > s.size()) return 0;
  auto b1 = static_cast<unsigned char>(s[pos + 1]);
  if (b1 < lo || b1 > hi) return 0;
  for (size_t k = 2; k < len; ++k)
    if ((static_cast<unsigned char>(s[pos + k]) & 0xC0) != 0x80) return 0;
  return len;
}

// Length of the character at `pos` if "." matches it, else 0.
size_t DotLen(std::string_view s, size_t pos) {
  if (s[pos] == '\r' || s[pos] == '\n') return 0;
  return ValidCharLen(s, pos);
}

// Case-insensitive match of an ASCII lower-case word at `pos`; returns the bytes taken or
// 0. Under Unicode case folding "s" also matches U+017F (long s).
size_t MatchWordCI(std::string_view s, size_t pos, std::string_view word) {
  size_t j = pos;
  for (char w : word) {
    if (j < s.size() && (s[j] == w || s[j] == w - 'a' + 'A')) {
      ++j;
    } else if (w == 's' && j + 1 < s.size() && static_cast<unsigned char>(s[j]) == 0xC5 &&
               static_cast<unsigned char>(s[j + 1]) == 0xBF) {
      j += 2;
    } else {
      return 0;
    }
  }
  return j - pos;
}

// Walks from `j` over characters that `charLen` takes until `atEnd(j)` holds. True: `j`
// stands at the terminator. False: `j` stands at the barrier, the end of the text or the
// first character the pattern cannot take, where no match through here can exist.
template <typename AtEnd>
bool ScanUntil(std::string_view s, size_t& j, AtEnd atEnd, size_t (*charLen)(std::string_view, size_t)) {
  while (j < s.size()) {
    if (atEnd(j)) return true;
    size_t len = charLen(s, j);
    if (len == 0) return false;
    j += len;
  }
  j = s.size();
  return false;
}

// What a pattern makes of the text at a "<": replace s[i, next) (a match) or keep it (no
// match starts there; `next` is where one may start again).
struct AtAngle {
  bool matched;
  size_t next;
  std::string_view replacement = {};  // what stands in for a match
};

// One left-to-right pass that replaces every match of a pattern starting with "<".
template <typename Matcher>
std::string RemoveMatches(std::string_view s, Matcher matchAt) {
  std::string out;
  out.reserve(s.size());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    if (s[i] != '<') {
      size_t next = s.find('<', i);
      if (next == std::string_view::npos) next = n;
      out.append(s.substr(i, next - i));
      i = next;
      continue;
    }
    const AtAngle r = matchAt(i);
    out.append(r.matched ? r.replacement : s.substr(i, r.next - i));
    i = r.next;
  }
  return out;
}

// "<word.*?</word.*?>": removed within one line.
std::string RemoveBlock(std::string_view s, std::string_view word) {
  const size_t n = s.size();
  return RemoveMatches(s, [&](size_t i) -> AtAngle {
    size_t w = MatchWordCI(s, i + 1, word);
    if (w == 0) return {false, i + 1};
    // Shortest run of line characters up to "</word", then up to the next ">".
    size_t j = i + 1 + w;
    size_t close = 0;
    bool found = ScanUntil(
        s, j,
        [&](size_t k) {
          return s[k] == '<' && k + 1 < n && s[k + 1] == '/' && (close = MatchWordCI(s, k + 2, word));
        },
        DotLen);
    if (found) {
      j += 2 + close;
      found = ScanUntil(s, j, [&](size_t k) { return s[k] == '>'; }, DotLen);
    }
    if (found) return {true, j + 1};  // the whole block goes
    // No block starts anywhere before the barrier: every later "<word" there would need an
    // end inside the same stretch, which this one did not find.
    return {false, j};
  });
}

// "<!--.*?-->": removed within one line.
std::string RemoveComments(std::string_view s) {
  return RemoveMatches(s, [&](size_t i) -> AtAngle {
    if (i + 1 >= s.size() || s[i + 1] != '!' || s.compare(i, 4, "<!--") != 0) return {false, i + 1};
    size_t j = i + 4;
    if (ScanUntil(s, j, [&](size_t k) { return s.compare(k, 3, "-->") == 0; }, DotLen)) return {true, j + 3};
    return {false, j};
  });
}

// "<[^>]*?>": every tag, also across line ends.
std::string RemoveTags(std::string_view s) {
  return RemoveMatches(s, [&](size_t i) -> AtAngle {
    size_t j = i + 1;
    if (ScanUntil(s, j, [&](size_t k) { return s[k] == '>'; }, ValidCharLen)) return {true, j + 1};
    // The byte that stopped the tag cannot start one either.
    return {false, std::min(j + 1, s.size())};
  });
}

// The listed line-break tags to CR LF. Replacing one tag of the list after the other gives
// the same text as this single pass: every tag runs from a "<" to the first ">" after it,
// so no two occurrences overlap and no CR LF put in brings new ones together.
std::string BreakLines(std::string_view s, bool keepBlanks) {
  static constexpr std::string_view kPlain[] = {"<br>", "<ul>", "<p>", "</p>", "<li>", "</li>", "</ul>"};
  static constexpr std::string_view kKeep[] = {"<br>", "<br />", "<ul>", "<p>", "</p>", "<li>", "</li>", "</ul>"};
  const std::span<const std::string_view> tags =
      keepBlanks ? std::span<const std::string_view>(kKeep) : std::span<const std::string_view>(kPlain);
  return RemoveMatches(s, [&](size_t i) -> AtAngle {
    for (std::string_view tag : tags)
      if (s.size() - i >= tag.size() && s[i + 1] == tag[1] && s.compare(i, tag.size(), tag) == 0)
        return {true, i + tag.size(), "\r\n"};
    return {false, i + 1};
  });
}

std::string Convert(std::string_view html, bool keepBlanks) {
  std::string text(html);
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](char c) { return c == '\n' || c == '\r' || c == '\t'; }),
             text.end());
  text = BreakLines(text, keepBlanks);
  text = RemoveBlock(text, "head");
  text = RemoveBlock(text, "script");
  text = RemoveComments(text);
  text = RemoveTags(text);
  if (!keepBlanks) {
    text = ReplaceAllB(text, " ", "");
    text = ReplaceAllB(text, "\xE3\x80\x80", "");  // U+3000
  }
  return text;
}

}  // namespace

std::string MG_HTMLtoTEXT(std::string_view html) { return Convert(html, false); }

std::string HtmlToTextKeepBlanks(std::string_view html) { return Convert(html, true); }

}  // namespace yomi
