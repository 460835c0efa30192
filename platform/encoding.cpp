#include "platform/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

#include "platform/str.h"

namespace yomi {

const char* IconvName(Encoding e) {
  switch (e) {
    case Encoding::UTF8: return "UTF-8";
    case Encoding::UTF16LE: return "UTF-16LE";
    case Encoding::ShiftJIS: return "CP932";
    case Encoding::EUCJP: return "EUC-JP-MS";
    case Encoding::ISO2022JP: return "ISO-2022-JP";
  }
  return "UTF-8";
}

namespace {

// Converters are opened once per thread and pair of encodings (opening one is far dearer
// than a short conversion) and returned to their initial state before each use.
struct Cd {
  iconv_t cd;
  Cd(const char* to, const char* from) : cd(Cached(to, from)) {
    if (ok()) iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }

 private:
  struct Cache {
    std::map<std::pair<std::string, std::string>, iconv_t> open;
    ~Cache() {
      for (auto& [key, cd] : open)
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
  };
  static iconv_t Cached(const char* to, const char* from) {
    thread_local Cache cache;
    auto key = std::make_pair(std::string(to), std::string(from));
    auto it = cache.open.find(key);
    if (it == cache.open.end()) it = cache.open.emplace(key, iconv_open(to, from)).first;
    return it->second;
  }
};

// Runs `in` through cd into out; on an unconvertible or invalid input sequence calls
// onBad(out, in, left) which must consume at least one byte.
//
// The input goes to the converter in slices of at most kSlice bytes: glibc's two-step
// converters redo the first step over the whole input they were given each time the second
// step meets a character it cannot write, so on a long text full of such characters every
// one of them would cost time in proportion to the text.
template <typename OnBad>
void Run(iconv_t cd, std::string_view input, std::string& out, OnBad onBad) {
  constexpr size_t kSlice = 64;
  char* in = const_cast<char*>(input.data());
  size_t left = input.size();
  char buf[4096];
  while (left > 0) {
    char* o = buf;
    size_t ol = sizeof buf;
    const size_t slice = std::min(left, kSlice);
    size_t sliceLeft = slice;
    size_t r = iconv(cd, &in, &sliceLeft, &o, &ol);
    left -= slice - sliceLeft;
    out.append(buf, sizeof buf - ol);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // A sequence cut by the end of the slice is completed by the next slice.
      if (errno == EINVAL && left > sliceLeft) continue;
      onBad(in, left);  // EILSEQ, or EINVAL for a truncated sequence at the very end
    }
  }
  // Return to the initial shift state (ISO-2022-JP writes its closing ESC ( B here).
  char* o = buf;
  size_t ol = sizeof buf;
  iconv(cd, nullptr, nullptr, &o, &ol);
  out.append(buf, sizeof buf - ol);
}

}  // namespace

std::string FromUtf8(std::string_view utf8, Encoding to, bool* lossy) {
  if (lossy) *lossy = false;
  if (to == Encoding::UTF8) {
    if (IsValidUtf8(utf8)) return std::string(utf8);
    if (lossy) *lossy = true;
    std::string out;
    for (std::string_view ch : Characters(utf8))
      out += (ch.size() == 1 && static_cast<unsigned char>(ch[0]) >= 0x80) ? std::string("?") : std::string(ch);
    return out;
  }
  Cd cd(IconvName(to), "UTF-8");
  if (!cd.ok()) return std::string(utf8);
  std::string out;
  Run(cd.cd, utf8, out, [&](char*& in, size_t& left) {
    if (lossy) *lossy = true;
    // Skip one UTF-8 character (or one bad byte) and write "?" through the converter, so
    // a stateful target such as ISO-2022-JP switches back to ASCII first.
    std::string_view rest(in, left);
    size_t skip = Characters(rest.substr(0, std::min<size_t>(4, rest.size()))).front().size();
    in += skip;
    left -= skip;
    char q[] = "?";
    char* qi = q;
    size_t ql = 1;
    char buf[16];
    char* o = buf;
    size_t ol = sizeof buf;
    iconv(cd.cd, &qi, &ql, &o, &ol);
    out.append(buf, sizeof buf - ol);
  });
  return out;
}

std::string ToUtf8(std::string_view bytes, Encoding from, bool* ok) {
  if (ok) *ok = true;
  if (from == Encoding::UTF8) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    if (ok) *ok = false;
    return MakeValidUtf8(bytes);
  }
  Cd cd("UTF-8", IconvName(from));
  if (!cd.ok()) { if (ok) *ok = false; return std::string(); }
  std::string out;
  size_t unit = from == Encoding::UTF16LE ? 2 : 1;
  Run(cd.cd, bytes, out, [&](char*& in, size_t& left) {
    if (ok) *ok = false;
    size_t skip = std::min(unit, left);
    in += skip;
    left -= skip;
    out += "\xEF\xBF\xBD";
  });
  return out;
}

}  // namespace yomi
