// Link picking and the header-name normalisers of the file-download socket.
#include <cctype>

#include "net/download_socket.h"
#include "net/download_socket_private.h"
#include "platform/str.h"
#include "text/fields.h"

using namespace yomi;

namespace {

// Lower-cases every occurrence of `word` (ASCII letters compared without case) in a copy
// of `text`. The copy has the same length, so positions found in it index the original.
std::string LowerWord(const std::string& text, std::string_view word) {
  std::string out = text;
  if (word.empty() || text.size() < word.size()) return out;
  // Scanning resumes after each match, so matches never overlap: with word "aa" and text "AAA" the
  // result is "aaA", because after the first match at 0 the scan moves to 2 and only one character
  // is left.
  for (size_t i = 0; i + word.size() <= out.size();) {
    bool match = true;
    for (size_t k = 0; k < word.size(); ++k) {
      if (std::tolower(static_cast<unsigned char>(out[i + k])) !=
          std::tolower(static_cast<unsigned char>(word[k]))) {
        match = false;
        break;
      }
    }
    if (match) {
      for (size_t k = 0; k < word.size(); ++k)
        out[i + k] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i + k])));
      i += word.size();
    } else {
      ++i;
    }
  }
  return out;
}

// A link ends at whitespace, a quote, a comma, an angle bracket or a parenthesis, at any byte
// above 127, and at '?' only when query is set, which drops the query part.
bool IsTerminator(unsigned char c, bool query) {
  switch (c) {
    case ' ': case '\r': case '\n': case '\t': case 11: case 23:
    case '"': case '\'': case ',': case '<': case '>': case '(': case ')':
      return true;
    default:
      return c > 127 || (query && c == '?');
  }
}

std::string LinkFrom(const std::string& text, size_t start, bool query) {
  size_t i = start + 7;  // past "http://"
  while (i < text.size() && !IsTerminator(static_cast<unsigned char>(text[i]), query)) ++i;
  return text.substr(start, i - start);
}

// Only s is lower-cased, so prefix must be given in lower case.
bool StartsCI(const std::string& s, std::string_view prefix) {
  return s.size() >= prefix.size() && AsciiLower(s.substr(0, prefix.size())) == prefix;
}

}  // namespace

std::string DownloadSocket::MP_URLListup(const std::string& text) {
  size_t p = text.find("http://");
  if (p == std::string::npos) return std::string();
  return LinkFrom(text, p, false);
}

std::string DownloadSocket::MP_URLListup2(const std::string& text) {
  // Text that already starts with a scheme (any case) is returned whole, untrimmed.
  if (StartsCI(text, "http://") || StartsCI(text, "https://")) return text;
  size_t p = text.find("http://");
  if (p == std::string::npos) return std::string();
  return LinkFrom(text, p, true);
}

std::string DownloadSocket::MP_URLListupMeta(const std::string& input) {
  std::string text = MP_RegEX_http(MP_RegEX_META(input));
  size_t meta = text.find("<meta ");
  // Without a meta tag, the first five characters are dropped.
  text = meta == std::string::npos ? (text.size() > 5 ? text.substr(5) : std::string())
                                   : text.substr(meta + 6);
  if (size_t eq = text.find('='); eq != std::string::npos) text = text.substr(eq + 1);
  std::string link;
  if (size_t h = text.find("http://"); h != std::string::npos) {
    link = LinkFrom(text, h, false);
  } else {
    // "url=" is lowered so that the case-sensitive find below matches it in any case.
    text = LowerWord(text, "url=");
    if (size_t u = text.find("url="); u != std::string::npos) text = text.substr(u + 4);
    size_t i = 0;
    while (i < text.size() && !IsTerminator(static_cast<unsigned char>(text[i]), false)) ++i;
    link = text.substr(0, i);
  }
  std::string base = MP_URLListup2(OriginalURL);
  base = base.size() > 7 ? base.substr(7) : std::string();
  // first(m) joins the first m fields of base, each followed by "/". Example: base
  // "host/d1/d2/p.html" gives n = 4, and first(3) is "host/d1/d2/".
  int64_t n = MG_countFields(base, "/");
  auto first = [&](int64_t m) {
    std::string out;
    for (int64_t i = 1; i <= m; ++i) out += MG_nthField(base, "/", i) + "/";
    return out;
  };
  if (link.rfind("./", 0) == 0) return "http://" + first(n - 1) + link.substr(2);
  if (link.rfind("../", 0) == 0) {
    int64_t k = MG_countFields(link, "../") - 1;
    return "http://" + first(n - 1 - k) + link.substr(static_cast<size_t>(3 * k));
  }
  // A root-relative link is joined to the host field alone.
  if (!link.empty() && link[0] == '/') return "http://" + MG_nthField(base, "/", 1) + link;
  if (!link.empty() && link[0] == '.') return "http://" + link;
  if (StartsCI(link, "http://") || StartsCI(link, "ftp://")) return link;
  // Any other link is relative to the directory of the original address.
  return "http://" + first(n - 1) + link;
}

std::string DownloadSocket::MP_FileNameGuess(const std::string& name) { return name; }

// Each normaliser lower-cases one header name or phrase and keeps the text's length, so later
// lower-case searches find it.
std::string DownloadSocket::MP_RegEX_META(const std::string& t) { return LowerWord(t, "<META "); }
std::string DownloadSocket::MP_RegEX_contentlength(const std::string& t) {
  return LowerWord(t, "Content-Length:");
}
std::string DownloadSocket::MP_RegEX_contentrange(const std::string& t) {
  return LowerWord(t, "Content-Range:");
}
std::string DownloadSocket::MP_RegEX_Refresh(const std::string& t) { return LowerWord(t, "Refresh"); }
std::string DownloadSocket::MP_RegEX_http(const std::string& t) { return LowerWord(t, "HTTP://"); }
std::string DownloadSocket::MP_RegEX_Content_Disposition(const std::string& t) {
  return LowerWord(t, "Content-Disposition:");
}
std::string DownloadSocket::MP_RegEX_SetCookie(const std::string& t) {
  return LowerWord(t, "Set-Cookie:");
}
std::string DownloadSocket::MP_RegEX_TransferEncoding(const std::string& t) {
  // The whole phrase must match, including the single space.
  return LowerWord(t, "Transfer-Encoding: chunked");
}
std::string DownloadSocket::MP_RegEX_ContentType(const std::string& t) {
  return LowerWord(t, "Content-Type:");
}
std::string DownloadSocket::MP_RegEX_ContentEncoding(const std::string& t) {
  return LowerWord(t, "Content-Encoding:");
}
