// Wraps the 8-bit PCRE2 library, whose header picks its function set from the width macro defined
// first. The constructor compiles the pattern once and JIT-compiles it when it can. Search runs
// one match from a byte offset, SearchAll repeats it across the subject, and Replace splices
// replacement text between the matches those found. A failed compile leaves the code pointer null,
// which every search checks, so a bad pattern yields no match and Replace returns the subject
// unchanged.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/regex.h"

#include <pcre2.h>

namespace yomi {

// Kept behind a pointer so the header needs no PCRE2 types; the destructor frees the code once,
// and the defaulted moves hand the pointer over.
struct Regex::Impl {
  pcre2_code* code = nullptr;
  std::string error;
  ~Impl() { if (code) pcre2_code_free(code); }
};

Regex::Regex(std::string_view pattern, RegexOptions o) : impl_(std::make_unique<Impl>()) {
  // MATCH_INVALID_UTF lets a subject with malformed UTF-8 be searched instead of rejected.
  uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (!o.caseSensitive) flags |= PCRE2_CASELESS;
  if (!o.greedy) flags |= PCRE2_UNGREEDY;
  if (o.dotMatchAll) flags |= PCRE2_DOTALL;
  if (o.multiline) flags |= PCRE2_MULTILINE;
  pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
  // ANYCRLF makes CR, LF and CRLF all count as line ends for "^", "$" and ".".
  pcre2_set_newline(ctx, PCRE2_NEWLINE_ANYCRLF);
  int err = 0;
  PCRE2_SIZE off = 0;
  impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                              &err, &off, ctx);
  // The context is only needed while compiling.
  pcre2_compile_context_free(ctx);
  if (!impl_->code) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(err, buf, sizeof buf);
    impl_->error = reinterpret_cast<const char*>(buf);
    return;
  }
  pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter on failure
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::Ok() const { return impl_->code != nullptr; }
const std::string& Regex::Error() const { return impl_->error; }

RegexMatch Regex::Search(std::string_view subject, size_t startByte) const {
  RegexMatch m;
  // A start past the end is refused here, so found stays false.
  if (!impl_->code || startByte > subject.size()) return m;
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(impl_->code, nullptr);
  int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                       startByte, 0, md, nullptr);
  if (rc > 0) {
    uint32_t groups = 0;
    // rc only reaches the highest group that was set, so the pattern's own group count is used to
    // give sub an entry for every group; e.g. "(a)(b)?" on "a" gives rc 2 and sub {"a","a",""}
    // with subStart[2] = -1.
    pcre2_pattern_info(impl_->code, PCRE2_INFO_CAPTURECOUNT, &groups);
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    m.found = true;
    m.start = static_cast<int64_t>(ov[0]);
    m.end = static_cast<int64_t>(ov[1]);
    for (uint32_t g = 0; g <= groups; ++g) {
      if (static_cast<int>(g) < rc && ov[2 * g] != PCRE2_UNSET) {
        m.sub.emplace_back(subject.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
        m.subStart.push_back(static_cast<int64_t>(ov[2 * g]));
      } else {
        m.sub.emplace_back();
        m.subStart.push_back(-1);
      }
    }
  }
  pcre2_match_data_free(md);
  return m;
}

std::vector<RegexMatch> Regex::SearchAll(std::string_view subject) const {
  std::vector<RegexMatch> out;
  size_t pos = 0;
  while (pos <= subject.size()) {
    RegexMatch m = Search(subject, pos);
    if (!m.found) break;
    size_t next = static_cast<size_t>(m.end);
    // e.g. "x*" on "ab" matches empty at 0; the next search starts at 1, and the empty match at 2
    // is kept before the loop stops.
    if (m.end == m.start) {
      // Empty match: step over one character so the loop moves on.
      if (next >= subject.size()) { out.push_back(std::move(m)); break; }
      unsigned char c = static_cast<unsigned char>(subject[next]);
      // The step follows the lead byte: 1 for ASCII, 2 to 4 for a UTF-8 lead, 1 for a stray byte,
      // so the next search never starts inside a character.
      size_t step = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
      next = std::min(subject.size(), next + step);
    }
    out.push_back(std::move(m));
    pos = next;
  }
  return out;
}

namespace {
std::string Expand(std::string_view rep, const RegexMatch& m) {
  std::string out;
  for (size_t i = 0; i < rep.size(); ++i) {
    char c = rep[i];
    if ((c == '\\' || c == '$') && i + 1 < rep.size()) {
      char d = rep[i + 1];
      if (d >= '0' && d <= '9') {
        // Only one digit is read, so "$12" is group 1 followed by "2"; a group the pattern lacks
        // yields "" through SubExpression.
        out += m.SubExpression(static_cast<size_t>(d - '0'));
        ++i;
        continue;
      }
      // A backslash or "$" before any other character is copied as it stands.
      if (c == '\\' && d == '\\') { out.push_back('\\'); ++i; continue; }
    }
    out.push_back(c);
  }
  return out;
}
}  // namespace

std::string Regex::Replace(std::string_view subject, std::string_view replacement, bool all,
                           bool literal) const {
  if (!impl_->code) return std::string(subject);
  std::string out;
  size_t copied = 0;
  std::vector<RegexMatch> matches;
  if (all) matches = SearchAll(subject);
  else {
    RegexMatch m = Search(subject, 0);
    if (m.found) matches.push_back(std::move(m));
  }
  if (matches.empty()) return std::string(subject);
  for (const RegexMatch& m : matches) {
    // Matches come in increasing, non-overlapping order, so copied only grows and each gap is the
    // text between two matches.
    out.append(subject.substr(copied, static_cast<size_t>(m.start) - copied));
    out += literal ? std::string(replacement) : Expand(replacement, m);
    copied = static_cast<size_t>(m.end);
  }
  out.append(subject.substr(copied));
  return out;
}

std::string RegexReplace(std::string_view subject, std::string_view pattern,
                         std::string_view replacement, bool all, RegexOptions options,
                         std::string* error) {
  Regex re(pattern, options);
  if (!re.Ok()) {
    if (error) *error = re.Error();
    return std::string(subject);
  }
  if (error) error->clear();
  // The literal flag is left at false, so the replacement is always expanded here.
  return re.Replace(subject, replacement, all);
}

}  // namespace yomi
