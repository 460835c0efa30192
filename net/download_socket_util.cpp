/*
 * Text helpers for the download socket: splitting an answer at its first CR LF CR LF, finding a
 * header's value by name without regard to ASCII case, testing whether the last transfer coding is
 * chunked, removing line-break bytes from a value, and turning a redirect target into an absolute
 * http or https address that has a path. The address helpers build on urlref and ParseAuthority.
 * HeaderBlock and BodyAfterHeader return views into the caller's text, so that text must outlive
 * them.
 */
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "net/download_socket_private.h"
#include "net/url_ref.h"
#include "platform/str.h"
#include "text/authority.h"

namespace yomi::dl {

namespace {

// Lengths are compared first, so "Host" never matches "Hostname". Each byte goes to tolower as
// unsigned char, which keeps bytes above 0x7F from becoming negative arguments.
bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// At the end a CR is removed as well, so a line whose LF was split off still trims cleanly.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string StripUserInfo(std::string_view url) { return urlref::StripUserInfo(url); }

// With no CR LF CR LF yet, the whole answer counts as the header block.
std::string_view HeaderBlock(std::string_view answer) {
  size_t end = answer.find("\r\n\r\n");
  return end == std::string_view::npos ? answer : answer.substr(0, end);
}

std::string_view BodyAfterHeader(std::string_view answer) {
  size_t end = answer.find("\r\n\r\n");
  return end == std::string_view::npos ? std::string_view() : answer.substr(end + 4);
}

// The search starts at the first CR LF, which skips the status line. Example: "HTTP/1.1 200
// OK\r\nContent-Length: 5" gives "5". Lines without a colon are passed over.
std::optional<std::string> HeaderValue(std::string_view block, std::string_view name) {
  size_t pos = block.find("\r\n");  // the status line is no header
  while (pos != std::string_view::npos) {
    size_t start = pos + 2;
    size_t end = block.find("\r\n", start);
    std::string_view line =
        block.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    size_t colon = line.find(':');
    // A name with blanks before the colon, such as "Content-Length : 5" or " Content-Length: 5",
    // matches no name.
    if (colon != std::string_view::npos && IEquals(TrimBlanks(line.substr(0, colon)), name) &&
        line.substr(0, colon).find_first_of(" \t") == std::string_view::npos) {
      return std::string(TrimBlanks(line.substr(colon + 1)));
    }
    // After the last line `end` is npos, which ends the loop.
    pos = end;
  }
  return std::nullopt;
}

std::string ResolveReference(std::string_view base, std::string_view ref) {
  std::string t = urlref::Resolve(base, ref);
  const std::string scheme = urlref::SchemeOf(t);
  if (scheme != "http" && scheme != "https") return std::string();
  // No host, or one that the start, the jar and the origin checks could not all read alike.
  const std::optional<Authority> auth = ParseAuthority(t);
  if (!auth) return std::string();
  // The request needs a path: an empty one is "/".
  const size_t authEnd = auth->span.end;
  if (authEnd == t.size()) t += "/";
  else if (t[authEnd] == '?') t.insert(authEnd, "/");
  return t;
}

std::string HeaderSafe(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c != '\r' && c != '\n' && c != '\0') out.push_back(c);
  }
  return out;
}

bool IsChunked(std::string_view te) {
  std::string v = AsciiLower(te);
  // The value is lowered first, so "Chunked" counts. Only the part after the last comma is tested:
  // "gzip, chunked" is chunked, while "chunked, gzip" is not.
  size_t comma = v.rfind(',');
  std::string_view last = comma == std::string::npos ? std::string_view(v)
                                                      : std::string_view(v).substr(comma + 1);
  return TrimBlanks(last) == "chunked";
}

}  // namespace yomi::dl
