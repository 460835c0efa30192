/*
 * Maps HTTP error codes to status lines and resolves links found in a page against the page's
 * address. MG_ConvertURLPath splits everything after "://" at each "/" into the host, the folder
 * segments and a last piece. It keeps a prefix of these pieces, chosen by the form of the link,
 * and then appends the rest of the link.
 */
#include "text/http_util.h"

#include <vector>

#include "text/fields.h"

namespace yomi {

std::string MG_ErrorCode(int64_t code) {
  switch (code) {
    case 400: return "400 Bad Request";
    case 401: return "401 Unauthorized";
    case 402: return "402 Payment Required";
    case 403: return "403 Forbidden";
    case 404: return "404 Not Found";
    case 405: return "405 Method Not Allowed";
    case 406: return "406 Not Acceptable";
    case 407: return "407 Proxy Authentication Required";
    case 408: return "408 Request Timeout";
    case 409: return "409 Conflict";
    case 410: return "410 Gone";
    case 411: return "411 Length Required";
    case 412: return "412 Precondition Failed";
    case 413: return "413 Request Entity Too Large";
    case 414: return "414 Request-URI Too Long";
    case 415: return "415 Unsupported Media Type";
    case 416: return "416 Requested Range Not Satisfiable";
    case 417: return "417 Expectation Failed";
    case 500: return "500 Internal Server Error";
    case 501: return "501 Not Implemented";
    case 502: return "502 Bad Gateway";
    case 503: return "503 Service Unavailable";
    case 504: return "504 Gateway Timeout";
    case 505: return "505 HTTP Version Not Supported";
    default: return {};
  }
}

namespace {

// Only `s` is folded to lower case, so `prefix` must already be lower-case ASCII.
bool StartsWithAsciiCI(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k) {
    char a = s[k];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != prefix[k]) return false;
  }
  return true;
}

}  // namespace

std::string MG_ConvertURLPath(std::string_view base, std::string_view link) {
  const std::string scheme = MG_nthField(base, "://", 1);
  const std::string rest = MG_nthField(base, "://", 2);
  // Host, then the path's segments, then the page's own name (maybe empty).
  std::vector<std::string_view> fields;
  {
    std::string_view r = rest;
    size_t from = 0;
    // "h/a/b/p.html" gives {h, a, b, p.html}, and "h/a/" gives {h, a, ""}. A trailing slash
    // therefore adds an empty last piece, which keeps the folder "a".
    while (true) {
      size_t slash = r.find('/', from);
      if (slash == std::string_view::npos) {
        fields.push_back(r.substr(from));
        break;
      }
      fields.push_back(r.substr(from, slash - from));
      from = slash + 1;
    }
  }
  const int64_t count = static_cast<int64_t>(fields.size());

  int64_t keep;
  std::string_view remainder;
  // Only "../" at the very start is counted; any "../" later in the link stays in `remainder` as
  // it is.
  if (link.substr(0, 3) == "../") {
    int64_t ups = 0;
    size_t pos = 0;
    while (link.substr(pos, 3) == "../") {
      ++ups;
      pos += 3;
    }
    keep = count - 1 - ups;
    remainder = link.substr(pos);
  } else if (link.substr(0, 1) == "/") {
    keep = 1;
    remainder = link.substr(1);
  } else if (link.substr(0, 2) == "./") {
    keep = count - 1;
    remainder = link.substr(2);
  } else if (StartsWithAsciiCI(link, "http://") || StartsWithAsciiCI(link, "https://")) {
    return std::string(link);
  } else {
    keep = count - 1;
    remainder = link;
  }
  if (keep < 1) keep = 1;  // the host always stays

  std::string out = scheme + "://";
  // Each kept piece is followed by "/", so the remainder always starts a new path segment.
  for (int64_t k = 0; k < keep; ++k) {
    out += fields[static_cast<size_t>(k)];
    out += '/';
  }
  out += remainder;
  return out;
}

}  // namespace yomi
