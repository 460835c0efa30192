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
#include "platform/regex.h"
#include "platform/str.h"

namespace yomi {
namespace {

const Regex& OneLetterPattern() {
  static const Regex re("N\\d{4}[A-Z]", RegexOptions{.caseSensitive = true});
  return re;
}
const Regex& TwoLetterPattern() {
  static const Regex re("N\\d{4}[A-Z][A-Z]", RegexOptions{.caseSensitive = true});
  return re;
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Last component of a normalised absolute path ("" for "/").
std::string_view NameOf(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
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

std::string ShiftJisRoundTrip(std::string_view name) {
  // Shift_JIS (CP932) holds ASCII unchanged, so a plain ASCII name comes back as it went.
  if (IsAscii(name)) return std::string(name);
  return ToUtf8(FromUtf8(name, Encoding::ShiftJIS), Encoding::ShiftJIS);
}

std::string GuessNcode(std::string_view name, std::string* engineError) {
  if (name.find('N') == std::string_view::npos) return {};  // nothing can match
  const Regex& one = OneLetterPattern();
  const Regex& two = TwoLetterPattern();
  if (!one.Ok() || !two.Ok()) {
    if (engineError) *engineError = !one.Ok() ? one.Error() : two.Error();
    return {};
  }
  RegexMatch m1 = one.Search(name);
  if (!m1.found) return {};
  RegexMatch m2 = two.Search(name);
  return m2.found ? m2.SubExpression(0) : m1.SubExpression(0);
}

bool FolderScan::Run(const std::string& root) {
  met_.clear();
  metIndex_.clear();
  rows.clear();
  if (root.empty()) return false;
  std::error_code ec;
  std::filesystem::path p(root);
  if (p.is_relative()) p = std::filesystem::absolute(p, ec);
  if (ec) return false;
  std::string norm = p.lexically_normal().string();
  while (norm.size() > 1 && norm.back() == '/') norm.pop_back();
  struct stat st;
  if (::stat(norm.c_str(), &st) != 0) return false;
  Walk(norm, 0);
  return true;
}

void FolderScan::Walk(const std::string& path, int64_t depth) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // Not a folder: only the download-folder path itself can name a file.
    if (errno == ENOTDIR) Check(path);
    return;
  }
  WalkOpen(fd, path, depth);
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
      if (Check(child)) return;
    }
  }
}

bool FolderScan::Check(const std::string& path) {
  ++filesExamined;
  std::string error;
  std::string ncode = GuessNcode(ShiftJisRoundTrip(NameOf(path)), &error);
  if (!error.empty() && onEngineError) onEngineError(error);
  if (ncode.empty()) return false;
  // The guess yields only ASCII capitals and digits, so exact equality of the upper-cased
  // key is the same test as a comparison that ignores letter case.
  if (!metIndex_.insert(AsciiUpper(ncode)).second) return false;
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
