#include "lists/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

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
  std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
  if (!dir) {
    // Not a folder: only the download-folder path itself can name a file.
    if (errno == ENOTDIR) Check(path);
    return;
  }
  ++foldersRead;
  const int fd = ::dirfd(dir.get());
  std::string child;
  while (dirent* e = ::readdir(dir.get())) {
    const char* name = e->d_name;
    if (name[0] == '.') continue;  // hidden, and "." and ".."
    unsigned char type = e->d_type;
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
      Walk(child, depth + 1);
      continue;
    }
    if (Check(child)) return;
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
