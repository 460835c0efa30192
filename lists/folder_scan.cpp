#include "lists/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/encoding.h"
#include "platform/paths.h"
#include "platform/str.h"

namespace yomi {
namespace {

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

// Offset of the leftmost "N", four ASCII digits and `letters` ASCII capitals in `text` at or
// after `from`, or npos. Every byte of the pattern is ASCII, and an ASCII byte is a whole
// character in UTF-8 (and stands for itself amid bytes that are not UTF-8), so a search of
// the bytes finds what a search of the characters finds.
size_t FindNcode(std::string_view text, size_t letters, size_t from = 0) {
  const size_t len = 5 + letters;
  if (text.size() < len || from > text.size() - len) return std::string_view::npos;
  const char* s = text.data();
  const char* last = s + (text.size() - len);  // the last place a match can start
  for (const char* p = s + from; p <= last; ++p) {
    p = static_cast<const char*>(std::memchr(p, 'N', static_cast<size_t>(last - p) + 1));
    if (!p) break;
    if (!IsDigit(p[1]) || !IsDigit(p[2]) || !IsDigit(p[3]) || !IsDigit(p[4])) continue;
    size_t k = 0;
    while (k < letters && IsCapital(p[5 + k])) ++k;
    if (k == letters) return static_cast<size_t>(p - s);
  }
  return std::string_view::npos;
}

// The Shift_JIS round trip of single characters, asked of the converter once per thread and
// kept. The converter treats each character on its own and keeps no state between them, so
// a name comes back as its characters' round trips one after the other: the name's own
// round trip, without a converter call per name. Only characters of two and three bytes in
// UTF-8 are kept; a name with any other (a character outside the BMP, a byte that is not
// UTF-8) goes through the converter whole.
class CharRoundTrips {
 public:
  // Appends the round trip of `name`; false, with `out` unspecified, for a name the table
  // does not serve.
  bool Append(std::string_view name, std::string& out) {
    for (size_t i = 0; i < name.size();) {
      const auto c = static_cast<unsigned char>(name[i]);
      if (c < 0x80) {
        out += static_cast<char>(c);
        ++i;
        continue;
      }
      const size_t len = c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
      if (len == 0 || i + len > name.size()) return false;
      uint32_t cp = c & (len == 2 ? 0x1F : 0x0F);
      for (size_t k = 1; k < len; ++k) {
        const auto d = static_cast<unsigned char>(name[i + k]);
        if ((d & 0xC0) != 0x80) return false;
        cp = cp << 6 | (d & 0x3F);
      }
      if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
      uint32_t& kept = table_[cp];
      if (kept == 0) kept = Ask(name.substr(i, len));
      if (kept == kTooLong) return false;
      const char bytes[3] = {static_cast<char>(kept), static_cast<char>(kept >> 8), static_cast<char>(kept >> 16)};
      out.append(bytes, (kept >> 24) & 0x3);
      i += len;
    }
    return true;
  }

 private:
  // An entry: up to three bytes from the lowest on, their count in bits 24 and 25, and
  // bit 31 set once the converter was asked.
  static constexpr uint32_t kAsked = 0x80000000u, kTooLong = kAsked | 0x7FFFFFFFu;
  static uint32_t Ask(std::string_view ch) {
    const std::string back = ToUtf8(FromUtf8(ch, Encoding::ShiftJIS), Encoding::ShiftJIS);
    if (back.size() > 3) return kTooLong;
    uint32_t e = kAsked | static_cast<uint32_t>(back.size()) << 24;
    for (size_t k = 0; k < back.size(); ++k) e |= static_cast<uint32_t>(static_cast<unsigned char>(back[k])) << (8 * k);
    return e;
  }
  std::vector<uint32_t> table_ = std::vector<uint32_t>(0x10000);  // by code point
};

// Last component of a normalised absolute path ("" for "/").
std::string_view NameOf(std::string_view path) {
  const void* slash = ::memrchr(path.data(), '/', path.size());
  if (!slash) return path;
  return path.substr(static_cast<size_t>(static_cast<const char*>(slash) - path.data()) + 1);
}

// Parent of a normalised absolute path; false for "/" (and for a path without a slash).
bool ParentOf(std::string_view path, std::string_view& parent) {
  if (path.empty() || path == "/") return false;
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return false;
  parent = slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
  return true;
}

// A record as getdents64 fills it in: inode (8 bytes), offset (8), record length (2),
// type (1), then the name with its NUL.
constexpr size_t kRecLenAt = 16, kTypeAt = 18, kNameAt = 19;

}  // namespace

std::string GuessNcode(std::string_view name) {
  const size_t one = FindNcode(name, 1);
  if (one == std::string_view::npos) return {};
  // A two-letter match is a one-letter match too, so none stands left of `one`.
  const size_t two = FindNcode(name, 2, one);
  return std::string(two != std::string_view::npos ? name.substr(two, 7) : name.substr(one, 6));
}

std::string ShiftJisRoundTrip(std::string_view name) {
  // Shift_JIS (CP932) holds ASCII unchanged, so a plain ASCII name comes back as it went.
  if (IsAscii(name)) return std::string(name);
  thread_local CharRoundTrips chars;
  std::string out;
  out.reserve(name.size());
  if (chars.Append(name, out)) return out;
  return ToUtf8(FromUtf8(name, Encoding::ShiftJIS), Encoding::ShiftJIS);
}

bool MayHoldNcode(std::string_view name) {
  // "\xF3\xA0" begins every tag character (U+E0000 to U+E007F) in UTF-8.
  return FindNcode(name, 1) != std::string_view::npos || name.find("\xF3\xA0") != std::string_view::npos;
}

std::string FileNameNcode(std::string_view name) {
  if (!MayHoldNcode(name)) return {};
  return GuessNcode(ShiftJisRoundTrip(name));
}

std::string MakeFolderItem(const std::string& nativePath) {
  if (nativePath.empty()) return {};
  std::error_code ec;
  std::filesystem::path p(nativePath);
  if (p.is_relative()) p = std::filesystem::absolute(p, ec);
  if (ec) return {};
  std::string norm = p.lexically_normal().string();
  while (norm.size() > 1 && norm.back() == '/') norm.pop_back();
  struct stat st;
  if (::stat(norm.c_str(), &st) != 0) return {};
  return norm;
}

FolderScan::FolderScan(std::vector<std::string>& met) : met_(met) {
  // The guess yields only ASCII capitals and digits, so exact equality with the upper-cased
  // entries is the same test as a comparison that ignores letter case.
  for (const std::string& ncode : met_) metIndex_.insert(AsciiUpper(ncode));
}

void FolderScan::FolderItem(const std::string& item, int64_t depth) {
  if (item.empty()) return;
  int fd = ::open(item.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // Not a folder: only the download-folder path itself can name a file.
    if (errno == ENOTDIR) Examine(item);
    return;
  }
  WalkOpen(fd, item, depth);
}

bool FolderScan::Examine(const std::string& file) {
  return itemCheck ? itemCheck(file) : ItemCheck(file, /*listedAsFile=*/true);
}

void FolderScan::WalkOpen(int fd, const std::string& path, int64_t depth) {
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  ++foldersRead;
  // Most folders are left at their first episode file, so the first read asks the kernel
  // for a few entries only; a folder read to its end continues in large blocks.
  constexpr size_t kFirstRead = 1024, kLaterRead = 32768;
  std::unique_ptr<char[]> buf(new char[kLaterRead]);
  size_t want = kFirstRead;
  std::string child;
  for (;;) {
    ssize_t got = ::getdents64(fd, buf.get(), want);
    if (got <= 0) return;  // end of the folder, or it cannot be read (gone meanwhile)
    want = kLaterRead;
    for (ssize_t off = 0; off < got;) {
      const char* rec = buf.get() + off;
      unsigned short reclen;
      std::memcpy(&reclen, rec + kRecLenAt, sizeof reclen);
      if (reclen == 0) return;
      off += reclen;
      const char* name = rec + kNameAt;
      if (name[0] == '.') continue;  // hidden, and "." and ".."
      unsigned char type = static_cast<unsigned char>(rec[kTypeAt]);
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
      }
      if (type == DT_LNK) continue;
      child.assign(path);
      if (child.back() != '/') child += '/';
      child += name;
      if (type == DT_DIR) {
        if (depth >= 2) return;  // nothing below the title folders is entered
        // Opened relative to this folder and never through a link that replaced it.
        int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) WalkOpen(sub, child, depth + 1);
        continue;
      }
      if (Examine(child)) return;
    }
  }
}

bool FolderScan::ItemCheck(const std::string& path, bool listedAsFile) {
  if (path.empty()) return false;
  if (!listedAsFile && IsFolder(path)) return false;
  ++filesExamined;
  std::string ncode = FileNameNcode(NameOf(path));
  if (ncode.empty()) return false;
  if (!metIndex_.insert(ncode).second) return false;
  met_.push_back(ncode);

  DownloadedWorkRow row;
  row.ncode = ncode;
  std::string_view parent;
  if (ParentOf(path, parent)) {
    row.folder.assign(parent);
    row.title = MakeValidUtf8(NameOf(parent));
    std::string_view grand;
    if (ParentOf(parent, grand)) row.author = MakeValidUtf8(NameOf(grand));
  }
  rows.push_back(std::move(row));
  return true;
}

}  // namespace yomi
