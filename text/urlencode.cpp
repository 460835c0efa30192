/*
 * Percent-encoders for form values, request paths and URL components, plus two pass-through
 * helpers. URLencode walks code points through NextCodePoint, while the path and component
 * encoders walk raw bytes. Every escape is written by AppendEscape with upper-case hex digits.
 * MG_URLEncode picks one of the path encodings by a settings value, and MG_URLencode_UTF8 returns
 * the text untouched whenever MP_EncodeCheck accepts it.
 */
#include "text/urlencode.h"

#include "text/fields.h"
#include "text/html_entities.h"

namespace yomi {

namespace {

const char kHex[] = "0123456789ABCDEF";

// Only the low 8 bits of `value` are written, as exactly two hex digits.
void AppendEscape(std::string& out, unsigned value) {
  out += '%';
  out += kHex[(value >> 4) & 0xF];
  out += kHex[value & 0xF];
}

bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Decodes one UTF-8 character at `pos`; an invalid byte is a character of its own whose
// value is the byte.
uint32_t NextCodePoint(std::string_view s, size_t& pos) {
  auto b0 = static_cast<unsigned char>(s[pos]);
  size_t len = 0;
  uint32_t cp = 0;
  uint32_t min = 0;
  // Lead bytes 0x80..0xC1 and 0xF5..0xFF leave len at 0 and fall into the invalid path below.
  if (b0 < 0x80) {
    ++pos;
    return b0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  }
  // A sequence cut off by the end of the text, or an unknown lead byte, yields the lead byte
  // alone. Advancing by one lets the following bytes be tried as characters of their own.
  if (len == 0 || pos + len > s.size()) {
    ++pos;
    return b0;
  }
  for (size_t k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[pos + k]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return b0;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (below `min`), values above U+10FFFF and UTF-16 surrogates. Each of
  // these also yields the lead byte and moves on by one byte.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return b0;
  }
  pos += len;
  return cp;
}

// Path part of MG_URLencode_UTF8: component encoding with "/" kept ("~" is escaped by the
// component encoding itself here, as "%7E").
std::string EncodePath(std::string_view path) {
  std::string out;
  out.reserve(path.size() * 3);
  for (char ch : path) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '/' || IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_') {
      out += ch;
    } else {
      AppendEscape(out, c);
    }
  }
  return out;
}

}  // namespace

std::string URLencode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  size_t pos = 0;
  while (pos < text.size()) {
    uint32_t cp = NextCodePoint(text, pos);
    if (cp < 0x80 && (IsAsciiAlnum(static_cast<unsigned char>(cp)) || cp == '*' || cp == '-' ||
                      cp == '.' || cp == '_')) {
      out += static_cast<char>(cp);
    } else if (cp == ' ') {
      out += '+';
    } else if (cp < 0x100) {
      AppendEscape(out, cp);
    } else if (cp < 0x10000) {
      AppendEscape(out, cp >> 8);
      AppendEscape(out, cp & 0xFF);
    } else {
      AppendEscape(out, cp >> 16);
      AppendEscape(out, (cp >> 8) & 0xFF);
      AppendEscape(out, cp & 0xFF);
    }
  }
  return out;
}

bool MP_EncodeCheck(std::string_view text) {
  // Every character outside ASCII fails (as it would after conversion to Shift_JIS), so
  // the test can look at the bytes directly.
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    // The test works on byte values, so any byte of 128 or more fails, as do the blank, '"', '#'
    // and '&', among others.
    bool safe = c == 33 || c == 36 || c == 37 || (c >= 39 && c <= 58) || (c >= 64 && c <= 90) ||
                c == 95 || (c >= 97 && c <= 122) || c == 127;
    if (!safe) return false;
  }
  return true;
}

std::string MG_URLencode_UTF8(std::string_view text) {
  if (MP_EncodeCheck(text)) return std::string(text);
  std::string head = MG_nthField(text, "#", 1);
  std::string fragment = MG_nthField(text, "#", 2);
  std::string result;
  if (head.find('?') != std::string::npos) {
    std::string query;
    int64_t count = MG_countFields(head, "?");
    for (int64_t k = 2; k <= count; ++k) {
      std::string part = MG_nthField(head, "?", k);
      if (part.empty()) continue;
      if (!query.empty()) query += '?';
      query += part;
    }
    result = EncodePath(MG_nthField(head, "?", 1)) + "?" + query;
  } else {
    result = EncodePath(head);
  }
  // An empty fragment, including the case of text ending in "#", drops the "#" from the result.
  if (!fragment.empty()) result += "#" + fragment;
  return result;
}

std::string MG_URLEncode(std::string_view path, int64_t urlEncodeCheck) {
  switch (urlEncodeCheck) {
    case 1: {
      std::string out;
      // Only the blank changes; every other byte, non-ASCII included, is copied as it is.
      for (char c : path) {
        if (c == ' ')
          out += "%20";
        else
          out += c;
      }
      return out;
    }
    case 2:
      return MG_URLencode_UTF8(path);
    default:
      return std::string(path);
  }
}

std::string EncodeURLComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    // Unlike EncodePath, "~" is kept here and "/" is escaped.
    if (IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      AppendEscape(out, c);
    }
  }
  return out;
}

std::string MG_URLEncode2(std::string_view text) { return EncodeURLComponent(text); }

std::string MG_DecodeEscapeHTML(std::string_view text) { return UnescapeHTML(text); }

std::string MG_textcon(std::string_view text) { return std::string(text); }

}  // namespace yomi
