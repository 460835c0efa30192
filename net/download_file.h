// The open target file of the file-download socket: raw bytes through a descriptor that
// was opened without following symbolic links.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace yomi {

class DownloadFile {
 public:
  enum class Mode { Create, Append };
  // Opens `path` (never through a symbolic link). Create truncates or creates; Append keeps
  // the content and puts the position at its end. Ok() tells whether it worked.
  DownloadFile(const std::string& path, Mode mode);
  ~DownloadFile();
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  bool Ok() const { return fd_ >= 0; }
  // Writes every byte; false on a failed write.
  bool Write(std::string_view bytes);
  int64_t Length() const;
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
  int64_t length_ = 0;
};

}  // namespace yomi
