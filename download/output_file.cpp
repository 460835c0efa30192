/*
 * Puts a download's files and folders on disk with POSIX calls. Names are checked by IsPlainName
 * before being joined to a folder. File contents go to a mkstemp file in the target folder, and
 * that file is then renamed over the final name. A streamed download uses CreateTempFile, then
 * CommitTempFile or RemoveFile; WriteWholeFile does all three for bytes already in memory.
 * FileLimit and TimeLimits give per-file size and time bounds, and the size limits can be
 * overridden for tests.
 */
#include "download/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace yomi::dl {

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  // An empty folder yields the bare name, relative to the working directory.
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // write may store fewer bytes than asked, so the loop continues from where it stopped; EINTR
    // is retried.
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    left -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\0') return false;
  return true;
}

bool EnsureFolder(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  // stat follows links, so the download folder itself may be reached through one, unlike the
  // children checked with lstat.
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // EEXIST means the folder appeared in the meantime; the second stat decides.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EnsureChildFolder(const std::string& folder, const std::string& name, std::string* path) {
  if (!IsPlainName(name)) return false;
  const std::string p = Join(folder, name);
  struct stat st {};
  // lstat reports a link itself rather than what it points to.
  if (::lstat(p.c_str(), &st) != 0) {
    if (::mkdir(p.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (::lstat(p.c_str(), &st) != 0) return false;
  }
  // A link here could lead the work's files out of the download folder.
  if (!S_ISDIR(st.st_mode)) return false;
  if (path) *path = p;
  return true;
}

bool ChildExists(const std::string& folder, const std::string& name) {
  if (!IsPlainName(name)) return false;
  struct stat st {};
  return ::lstat(Join(folder, name).c_str(), &st) == 0;
}

std::string CreateTempFile(const std::string& folder, const std::string& name) {
  (void)name;
  // A dot-name temporary in the target folder keeps the later rename within one file system.
  std::string tmpl = Join(folder, ".yomitsugi-part-XXXXXX");
  int fd = ::mkstemp(tmpl.data());  // O_CREAT|O_EXCL: never opens through a link
  if (fd < 0) return std::string();
  ::fchmod(fd, 0644);
  ::close(fd);
  return tmpl;
}

bool CommitTempFile(const std::string& tempPath, const std::string& folder, const std::string& name) {
  if (!IsPlainName(name)) return false;
  // rename() replaces a link of that name itself, never the file it points to.
  return ::rename(tempPath.c_str(), Join(folder, name).c_str()) == 0;
}

void RemoveFile(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());
}

bool WriteWholeFile(const std::string& folder, const std::string& name, std::string_view bytes) {
  if (!IsPlainName(name)) return false;
  std::string tmpl = Join(folder, ".yomitsugi-part-XXXXXX");
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return false;
  ::fchmod(fd, 0644);
  bool ok = WriteAll(fd, bytes);
  // A failing close counts as a failed write as well.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmpl.c_str(), Join(folder, name).c_str()) == 0;
  // On any failure the temporary file is removed, and an existing target is left untouched.
  if (!ok) ::unlink(tmpl.c_str());
  return ok;
}

long long FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

namespace {
constexpr int64_t kEpisodeFileLimit = 32LL * 1024 * 1024;
constexpr int64_t kPdfFileLimit = 1024LL * 1024 * 1024;
std::atomic<int64_t> g_episodeLimitForTest{0}, g_pdfLimitForTest{0};
}  // namespace

int64_t FileLimit(bool pdf) {
  // A positive test value replaces the real limit; the atomics let it be set and read from
  // different threads without a data race.
  const int64_t forTest = (pdf ? g_pdfLimitForTest : g_episodeLimitForTest).load();
  if (forTest > 0) return forTest;
  return pdf ? kPdfFileLimit : kEpisodeFileLimit;
}

void SetFileLimitsForTest(int64_t episode, int64_t pdf) {
  g_episodeLimitForTest = episode;
  g_pdfLimitForTest = pdf;
}

HttpConnection::Limits TimeLimits(bool pdf, int timeoutSeconds) {
  // The second argument is the factor for the whole answer: 10 for a PDF, 1 for an episode.
  return HttpConnection::SynchronousLimits(timeoutSeconds, pdf ? 10 : 1);
}

}  // namespace yomi::dl
