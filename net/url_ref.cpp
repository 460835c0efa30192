/*
 * Resolves references by splitting both addresses into Parts with Split and taking each target
 * part from the reference or the base, as RFC 3986 section 5.2.2 lays out. The path is cleaned
 * with RemoveDotSegments and the parts are joined back with Compose. The other functions read the
 * scheme through Split, or the host and port through the authority parsers. Every function works
 * on copies and shares no state.
 */
#include "net/url_ref.h"

#include <cctype>
#include <optional>

#include "text/authority.h"

namespace yomi::urlref {
namespace {

struct Parts {
  bool hasScheme = false;
  std::string scheme;
  bool hasAuthority = false;
  std::string authority;
  std::string path;
  bool hasQuery = false;
  std::string query;
};

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Splits an address into scheme, authority, path and query (RFC 3986 appendix B); the
// fragment is dropped.
Parts Split(std::string_view s) {
  Parts p;
  // The fragment is cut before anything else, so a "?" or "//" inside it never reaches the later
  // steps.
  if (size_t hash = s.find('#'); hash != std::string_view::npos) s = s.substr(0, hash);
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  size_t i = 0;
  if (!s.empty() && std::isalpha(static_cast<unsigned char>(s[0]))) {
    size_t j = 1;
    while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '+' ||
                            s[j] == '-' || s[j] == '.'))
      ++j;
    if (j < s.size() && s[j] == ':') {
      p.hasScheme = true;
      p.scheme = Lower(s.substr(0, j));
      i = j + 1;
    }
  }
  std::string_view rest = s.substr(i);
  // Only a "//" right after the scheme, or at the very start, opens an authority; it runs to the
  // first "/" or "?", so "//h?q" gives authority "h" and query "q".
  if (rest.substr(0, 2) == "//") {
    p.hasAuthority = true;
    rest.remove_prefix(2);
    size_t end = rest.find_first_of("/?");
    p.authority = std::string(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  size_t q = rest.find('?');
  p.path = std::string(rest.substr(0, q));
  if (q != std::string_view::npos) {
    p.hasQuery = true;
    p.query = std::string(rest.substr(q + 1));
  }
  return p;
}

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string in) {
  std::string out;
  while (!in.empty()) {
    if (in.rfind("../", 0) == 0) {
      in.erase(0, 3);
    } else if (in.rfind("./", 0) == 0) {
      in.erase(0, 2);
    } else if (in.rfind("/./", 0) == 0) {
      in.replace(0, 3, "/");
    } else if (in == "/.") {
      in = "/";
    } else if (in.rfind("/../", 0) == 0 || in == "/..") {
      in = in.size() == 3 ? std::string("/") : in.replace(0, 4, "/");
      // The last segment written to out is dropped: out "/a/b" with in "/../c" leaves out "/a",
      // and "/c" is then appended, giving "/a/c"; an empty out stays empty.
      size_t cut = out.rfind('/');
      out.erase(cut == std::string::npos ? 0 : cut);
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      // Moves one segment from in to out; the search starts past a leading slash so that the slash
      // stays with its segment.
      size_t next = in.find('/', in[0] == '/' ? 1 : 0);
      out += in.substr(0, next);
      in.erase(0, next == std::string::npos ? in.size() : next);
    }
  }
  return out;
}

std::string Compose(const Parts& p) {
  std::string r;
  if (p.hasScheme) r += p.scheme + ":";
  if (p.hasAuthority) r += "//" + p.authority;
  r += p.path;
  if (p.hasQuery) r += "?" + p.query;
  return r;
}

}  // namespace

std::string Resolve(std::string_view base, std::string_view reference) {
  Parts r = Split(reference);
  Parts b = Split(base);
  Parts t;
  // A reference with a scheme keeps all of its own parts, query included.
  if (r.hasScheme) {
    t = r;
    t.path = RemoveDotSegments(r.path);
  } else {
    if (r.hasAuthority) {
      t.hasAuthority = true;
      t.authority = r.authority;
      t.path = RemoveDotSegments(r.path);
      t.hasQuery = r.hasQuery;
      t.query = r.query;
    } else {
      // An empty path, as in "?x" or "", keeps the base path, and the base query too unless the
      // reference brings its own.
      if (r.path.empty()) {
        t.path = b.path;
        t.hasQuery = r.hasQuery ? true : b.hasQuery;
        t.query = r.hasQuery ? r.query : b.query;
      } else {
        if (r.path[0] == '/') {
          t.path = RemoveDotSegments(r.path);
        } else {
          // Merge (5.2.3).
          std::string merged;
          if (b.hasAuthority && b.path.empty()) {
            merged = "/" + r.path;
          } else {
            size_t slash = b.path.rfind('/');
            merged = (slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1)) + r.path;
          }
          t.path = RemoveDotSegments(merged);
        }
        t.hasQuery = r.hasQuery;
        t.query = r.query;
      }
      t.hasAuthority = b.hasAuthority;
      t.authority = b.authority;
    }
    t.hasScheme = b.hasScheme;
    t.scheme = b.scheme;
  }
  return Compose(t);
}

std::string StripUserInfo(std::string_view url) {
  const std::optional<AuthoritySpan> span = FindAuthority(url);
  // A span whose host begins where the authority begins has no user information, so the address
  // comes back as given; otherwise the bytes between the two positions are cut out.
  if (!span || span->hostBegin == span->begin) return std::string(url);
  std::string r(url.substr(0, span->begin));
  r += url.substr(span->hostBegin);
  return r;
}

std::string SchemeOf(std::string_view url) {
  Parts p = Split(url);
  return p.hasScheme ? p.scheme : std::string();
}

std::string HostOf(std::string_view url) {
  const std::optional<Authority> a = ParseAuthority(url);
  return a ? a->originHost : std::string();
}

bool SameOrigin(std::string_view a, std::string_view b) {
  const std::optional<Authority> pa = ParseAuthority(a), pb = ParseAuthority(b);
  return pa && pb && pa->scheme == pb->scheme && pa->originHost == pb->originHost &&
         pa->effectivePort == pb->effectivePort;
}

}  // namespace yomi::urlref
