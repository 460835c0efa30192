/*
 * Opens a download target and writes to it: the constructor opens and checks the descriptor, Write
 * sends every byte and counts the length, and Close releases it.
 */
#include "net/download_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/safe_path.h"

namespace yomi {

DownloadFile::DownloadFile(const std::string& path, Mode mode) : path_(path) {
  int flags = O_RDWR | O_CREAT;
  if (mode == Mode::Create) flags |= O_TRUNC;
  fd_ = OpenNoFollow(path, flags, 0644);
  if (fd_ < 0) return;
  struct stat st;
  // Anything but a regular file, such as a directory or a device, is closed again and leaves the
  // object not Ok.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  // Starts from the file's size, which is zero after Create's truncation, and every later write
  // lands at the end.
  length_ = st.st_size;
  if (::lseek(fd_, 0, SEEK_END) < 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

DownloadFile::~DownloadFile() { Close(); }

bool DownloadFile::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
    length_ += n;
  }
  return true;
}

int64_t DownloadFile::Length() const { return length_; }

void DownloadFile::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace yomi
