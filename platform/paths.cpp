/*
 * Answers where the program lives and a few yes-or-no questions about paths and the clock.
 * ProgramFolder first takes a folder set by SetProgramFolderForTest, which is shared under one
 * mutex. If none is set, it tries the executable's own folder, then Qt's application folder, then
 * the working directory. The path checks call the stat family directly and report only true or
 * false.
 */
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimeZone>
#include <QDateTime>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace yomi {
namespace {
std::mutex g_mu;
std::string g_testFolder;
}  // namespace

std::string ProgramFolder() {
  {
    std::lock_guard<std::mutex> lk(g_mu);
    // The lock covers only the read of the override; the lookups below touch no shared state.
    if (!g_testFolder.empty()) return g_testFolder;
  }
  std::error_code ec;
  // The error_code form fills ec instead of throwing, so a system without /proc falls through to
  // the next source.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe.parent_path().string();
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath().toStdString();
  return std::filesystem::current_path(ec).string();
}

void SetProgramFolderForTest(const std::string& folder) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_testFolder = folder;
}

std::string JoinPath(const std::string& folder, const std::string& child) {
  if (folder.empty()) return child;
  if (folder.back() == '/') return folder + child;
  return folder + "/" + child;
}

bool PathExists(const std::string& path) {
  struct stat st;
  // lstat does not follow a final symbolic link, so a dangling link still counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FolderLocked(const std::string& path) {
  // A folder needs both write and search permission before an entry can be created in it; lacking
  // either one counts as locked.
  return IsFolder(path) && ::access(path.c_str(), W_OK | X_OK) != 0;
}

int64_t TimeZoneOffsetSeconds() {
  QTimeZone tz = QTimeZone::systemTimeZone();
  if (!tz.isValid()) return 32400;
  int64_t s = tz.standardTimeOffset(QDateTime::currentDateTimeUtc());
  // Only the magnitude is returned, so an offset of -18000 and one of 18000 both give 18000.
  return s < 0 ? -s : s;
}

}  // namespace yomi
