/*
 * Turns outside text into single path components and checks where a built path ends up. SafeName
 * replaces separators and control bytes, maps the dot names and cuts on a UTF-8 boundary.
 * SafeChild and MakeFolderLevel build on it, while PathInside compares resolved paths component by
 * component.
 */
#include "platform/safe_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace yomi {

namespace {

// Length of the longest prefix of `s` of at most `limit` bytes that does not end inside a
// UTF-8 character (continuation bytes are never left without their lead byte).
size_t CutOnCharBoundary(std::string_view s, size_t limit) {
  if (s.size() <= limit) return s.size();
  size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

std::string SafeName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '/' || c < 0x20 || c == 0x7F) {
      out.push_back('_');
    } else {
      out.push_back(ch);
    }
  }
  // Checked before cutting, because these names would refer to the folder itself or its parent.
  if (out.empty() || out == ".") return "_";
  if (out == "..") return "__";
  out.resize(CutOnCharBoundary(out, 255));
  // Text made only of continuation bytes backs up all the way to zero.
  if (out.empty()) return "_";
  return out;
}

std::string SafeChild(const std::string& folder, std::string_view name) {
  std::string safe = SafeName(name);
  if (folder.empty()) return safe;
  if (folder.back() == '/') return folder + safe;
  return folder + "/" + safe;
}

bool PathInside(const std::string& base, const std::string& path, bool allowSame) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // canonical needs base to exist, so a missing base fails here; weakly_canonical resolves only
  // the part of path that exists.
  fs::path b = fs::canonical(fs::path(base), ec);
  if (ec) return false;
  fs::path p = fs::weakly_canonical(fs::path(path), ec);
  if (ec) return false;
  auto bi = b.begin();
  auto pi = p.begin();
  // Whole components are compared, so base /a/b does not contain /a/bc.
  for (; bi != b.end(); ++bi, ++pi) {
    if (pi == p.end() || *bi != *pi) return false;
  }
  // Path ended exactly where base did, so it is the same folder.
  if (pi == p.end()) return allowSame;
  return true;
}

int OpenNoFollow(const std::string& path, int flags, int mode) {
  return ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

std::string MakeFolderLevel(const std::string& parent, std::string_view name) {
  std::string child = SafeChild(parent, name);
  struct stat st;
  if (::lstat(child.c_str(), &st) != 0) {
    ::mkdir(child.c_str(), 0755);
  }
  return child;
}

}  // namespace yomi
