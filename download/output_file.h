// Files and folders of a download on disk. Names reaching here are single path components;
// nothing here follows a symbolic link inside the download folder, and a file is only ever
// replaced as a whole (written under a temporary name, then renamed).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/http_connection.h"

namespace yomi::dl {

// A plain name usable as one component inside a folder (no separator, not "." or "..").
bool IsPlainName(std::string_view name);

// Makes sure `folder`/`name` is a real folder (created when missing). False when the name is
// not plain, a symbolic link or other non-folder stands there, or it cannot be made.
bool EnsureChildFolder(const std::string& folder, const std::string& name, std::string* path);
// The same for a folder given by its full path (the download folder itself).
bool EnsureFolder(const std::string& path);

// Something (a file, a link, anything) carries that name in the folder.
bool ChildExists(const std::string& folder, const std::string& name);

// A new, empty temporary file in `folder` for a download of `name`; its path, or "" on failure.
std::string CreateTempFile(const std::string& folder, const std::string& name);
// Moves the finished temporary file over `folder`/`name`.
bool CommitTempFile(const std::string& tempPath, const std::string& folder, const std::string& name);
void RemoveFile(const std::string& path);
// Writes `bytes` as `folder`/`name` through a temporary file.
bool WriteWholeFile(const std::string& folder, const std::string& name, std::string_view bytes);
// Size of a file, -1 when it cannot be read.
long long FileSize(const std::string& path);

// The most one downloaded file may hold: 32 MiB for an episode, 1 GiB for the PDF edition of
// a work. A server that sends more fails the transfer instead of filling the disk.
int64_t FileLimit(bool pdf);
// Tests only: other limits (0: back to the real ones).
void SetFileLimitsForTest(int64_t episode, int64_t pdf);

// The time limits of a file's request, from the time-out setting (<= 0: 60 s): that long to
// connect and for each next byte, and for the whole answer that long for an episode and ten
// times it for the PDF edition, so a server trickling bytes holds the window no longer.
HttpConnection::Limits TimeLimits(bool pdf, int timeoutSeconds);

}  // namespace yomi::dl
