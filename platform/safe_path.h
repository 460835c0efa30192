// One place that turns text from outside (titles, header values, URL segments, pattern
// results) into names that are safe to use as a single file or folder name, and that
// checks that a path stays inside the folder it was built under.
#pragma once
#include <string>
#include <string_view>

namespace yomi {

// One path component built from outside text:
//  - "/", NUL and every other control character (0x01-0x1F, 0x7F) become "_";
//  - ".", ".." and the empty name become "_", "__" and "_" respectively;
//  - the result is cut to at most 255 bytes, on a UTF-8 character boundary.
// Everything else (Japanese text, blanks, "?", "%"...) stays as given.
std::string SafeName(std::string_view name);

// Joins `folder` and SafeName(`name`) with "/".
std::string SafeChild(const std::string& folder, std::string_view name);

// True when `path` lies inside `base` (or is `base` itself, when allowSame), with symbolic
// links resolved for the parts that exist. Both are native paths. A base that does not
// exist contains nothing.
bool PathInside(const std::string& base, const std::string& path, bool allowSame = false);

// Opens `path` with open(2) `flags` plus O_NOFOLLOW and O_CLOEXEC, so that a symbolic link
// planted at the target is never followed. Returns the descriptor or -1 (errno set).
int OpenNoFollow(const std::string& path, int flags, int mode = 0644);

// Creates one folder level `name` (sanitised) in `parent` when no item of that name
// exists, without following a symbolic link at that name. Returns the child's path; an
// existing item is used as found.
std::string MakeFolderLevel(const std::string& parent, std::string_view name);

}  // namespace yomi
