#include "text/html_to_text.h"

#include <algorithm>
#include <cstring>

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

// "<word.*?</word.*?>": removed within one line.
std::string RemoveBlock(std::string_view s, std::string_view word) {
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
    size_t w = MatchWordCI(s, i + 1, word);
    if (w == 0) {
      out += s[i++];
      continue;
    }
    // Shortest run of line characters up to "</word", then up to the next ">".
    size_t j = i + 1 + w;
    size_t barrier = std::string::npos;
    size_t close = 0;
    while (true) {
      if (j >= n) {
        barrier = n;
        break;
      }
      if (s[j] == '<' && j + 1 < n && s[j + 1] == '/' && (close = MatchWordCI(s, j + 2, word))) {
        j += 2 + close;
        break;
      }
      size_t len = DotLen(s, j);
      if (len == 0) {
        barrier = j;
        break;
      }
      j += len;
    }
    if (barrier == std::string::npos) {
      while (true) {
        if (j >= n) {
          barrier = n;
          break;
        }
        if (s[j] == '>') break;
        size_t len = DotLen(s, j);
        if (len == 0) {
          barrier = j;
          break;
        }
        j += len;
      }
    }
    if (barrier == std::string::npos) {
      i = j + 1;  // the whole block goes
    } else {
      // No block starts anywhere before the barrier: every later "<word" there would need
      // an end inside the same stretch, which this one did not find.
      out.append(s.substr(i, barrier - i));
      i = barrier;
    }
  }
  return out;
}

// "<!--.*?-->": removed within one line.
std::string RemoveComments(std::string_view s) {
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
    if (s.compare(i, 4, "<!--") != 0) {
      out += s[i++];
      continue;
    }
    size_t j = i + 4;
    size_t barrier = std::string::npos;
    while (true) {
      if (j >= n) {
        barrier = n;
        break;
      }
      if (s.compare(j, 3, "-->") == 0) break;
      size_t len = DotLen(s, j);
      if (len == 0) {
        barrier = j;
        break;
      }
      j += len;
    }
    if (barrier == std::string::npos) {
      i = j + 3;
    } else {
      out.append(s.substr(i, barrier - i));
      i = barrier;
    }
  }
  return out;
}

// "<[^>]*?>": every tag, also across line ends.
std::string RemoveTags(std::string_view s) {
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
    size_t j = i + 1;
    size_t barrier = std::string::npos;
    while (true) {
      if (j >= n) {
        barrier = n;
        break;
      }
      if (s[j] == '>') break;
      size_t len = ValidCharLen(s, j);
      if (len == 0) {
        barrier = j;
        break;
      }
      j += len;
    }
    if (barrier == std::string::npos) {
      i = j + 1;
    } else {
      out.append(s.substr(i, barrier - i));
      i = barrier;
      if (i < n) out += s[i++];  // the byte that stopped the tag cannot start one
    }
  }
  return out;
}

std::string DeleteAll(std::string_view s, std::string_view what) {
  std::string out;
  out.reserve(s.size());
  size_t from = 0;
  while (true) {
    size_t hit = s.find(what, from);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(from, hit - from));
    from = hit + what.size();
  }
  out.append(s.substr(from));
  return out;
}

std::string ReplaceAllExact(std::string_view s, std::string_view what, std::string_view with) {
  std::string out;
  out.reserve(s.size());
  size_t from = 0;
  while (true) {
    size_t hit = s.find(what, from);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(from, hit - from));
    out.append(with);
    from = hit + what.size();
  }
  out.append(s.substr(from));
  return out;
}

std::string Convert(std::string_view html, bool keepBlanks) {
  std::string text(html);
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](char c) { return c == '\n' || c == '\r' || c == '\t'; }),
             text.end());

  static const char* const kBreaksPlain[] = {"<br>", "<ul>", "<p>", "</p>", "<li>", "</li>", "</ul>"};
  static const char* const kBreaksKeep[] = {"<br>", "<br />", "<ul>", "<p>", "</p>", "<li>", "</li>", "</ul>"};
  if (keepBlanks) {
    for (const char* tag : kBreaksKeep) text = ReplaceAllExact(text, tag, "\r\n");
  } else {
    for (const char* tag : kBreaksPlain) text = ReplaceAllExact(text, tag, "\r\n");
  }

  text = RemoveBlock(text, "head");
  text = RemoveBlock(text, "script");
  text = RemoveComments(text);
  text = RemoveTags(text);
  if (!keepBlanks) {
    text = DeleteAll(text, " ");
    text = DeleteAll(text, "\xE3\x80\x80");  // U+3000
  }
  return text;
}

}  // namespace

std::string MG_HTMLtoTEXT(std::string_view html) { return Convert(html, false); }

std::string HtmlToTextKeepBlanks(std::string_view html) { return Convert(html, true); }

}  // namespace yomi
