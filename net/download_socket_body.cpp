// The file-download socket's target file: same-file policy, naming, storing plain and
// chunked bodies, and completion.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "net/download_file.h"
#include "net/download_socket.h"
#include "net/download_socket_private.h"
#include "platform/safe_path.h"
#include "platform/str.h"
#include "text/fields.h"
#include "text/file_sniff.h"

using namespace yomi;

namespace {

bool Exists(const std::string& path, struct stat* st = nullptr) {
  struct stat tmp;
  return ::lstat(path.c_str(), st ? st : &tmp) == 0;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Renames without ever replacing an existing file.
bool RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

}  // namespace

// ---------------------------------------------------------------- same-file policy

bool DownloadSocket::MP_FileCheck() {
  struct stat st;
  if (DownloadItem.empty() || !Exists(DownloadItem, &st)) return false;
  switch (SameFileName) {
    case 0:
      ResumeFileSize = static_cast<double>(st.st_size);
      return st.st_size > 0;
    case 1:
      MP_Error(kDlSameFile, 0);
      return false;
    case 3:
      MP_SameFileName();
      return false;
    default:
      return false;
  }
}

void DownloadSocket::MP_SameFileName() {
  std::string base = FileName, ext;
  if (FileName.find('.') != std::string::npos) {
    int64_t n = MG_countFields(FileName, ".");
    ext = "." + MG_nthField(FileName, ".", n);
    base = FileName.substr(0, FileName.size() - ext.size());
  }
  for (int i = 1; i <= 9999; ++i) {
    std::string name = SafeName(base + std::to_string(i) + ext);
    std::string candidate = SafeChild(DownloadFolder, name);
    if (!Exists(candidate)) {
      DownloadItem = candidate;
      FileName = name;
      return;
    }
  }
  // Every number is taken: taking one more would replace a stored file.
  MP_Error(kDlSameFile, 0);
}

std::string DownloadSocket::MP_FileName(const std::string& name, const std::string& saveName,
                                        int64_t type) {
  if (saveName.empty()) return name;
  switch (type) {
    case 1:
      return saveName;
    case 2:
      return saveName + name;
    case 3: {
      size_t dot = name.rfind('.');
      std::string stem = name;
      if (dot != std::string::npos && dot + 1 < name.size()) stem = name.substr(0, dot);
      return stem + saveName;
    }
    default:
      return name;
  }
}

// ---------------------------------------------------------------- body

bool DownloadSocket::WriteOut(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (!DownloadStream || !DownloadStream->Write(bytes)) {
    // A failed write (disk full, file gone) breaks the transfer; the part written stays.
    MP_Error(kDlFileMissing, 0);
    return false;
  }
  return true;
}

void DownloadSocket::MP_FileSave(const std::string& data) {
  if (!DownloadStream || !DownloadStream->IsOpen()) {
    MP_Error(kDlFileMissing, 0);
    return;
  }
  if (ChunkCheck) {
    ChunkedSave(data);
    return;
  }
  const uint64_t transfer = p_Transfer;
  // A read that fills a whole block by itself is written as it is, without a copy.
  const bool direct = FileBuffer.empty() && static_cast<double>(data.size()) >= FileBufferSize;
  if (!direct) FileBuffer += data;
  const size_t held = direct ? data.size() : FileBuffer.size();
  TotalSaveSize = static_cast<double>(DownloadStream->Length()) + static_cast<double>(held);
  if (static_cast<double>(held) >= FileBufferSize) {
    emit I_FileSize(TotalFileSize, TotalSaveSize);
    if (transfer != p_Transfer) return;
    if (!WriteOut(direct ? std::string_view(data) : std::string_view(FileBuffer))) return;
    FileBuffer.clear();
  }
  if (TotalFileSize > 0 && TotalSaveSize >= TotalFileSize) {
    MP_LastFileSave();
    if (transfer != p_Transfer) return;
    emit I_FileSize(TotalFileSize, TotalSaveSize);
    if (transfer != p_Transfer) return;
    FileBuffer.clear();
    if (CRCHash.empty()) {
      MP_Final(true);
    } else {
      CRCHashCheck = true;
    }
  }
}

// Chunked transfer coding, decoded as it streams in. Every call writes the chunk data it
// decoded and reports progress once; a chunk's data is written as far as it has come, so
// no chunk is ever held whole, whatever size the server gives it.
void DownloadSocket::ChunkedSave(const std::string& data) {
  using Chunk = Private::Chunk;
  const uint64_t transfer = p_Transfer;
  size_t pos = 0;
  ChunkFirstCheck = false;
  auto protocolError = [&] { MP_Error(kDlUnexpectedAnswer, 0); };
  // The decoded output of this call: one slice of `data` is written as it is; more than
  // one are gathered in FileBuffer first.
  std::string_view single;
  bool gathered = false;
  FileBuffer.clear();
  auto output = [&](size_t from, size_t n) {
    if (n == 0) return;
    if (!gathered && single.empty()) {
      single = std::string_view(data).substr(from, n);
      return;
    }
    if (!gathered) {
      FileBuffer.append(single);
      single = std::string_view();
      gathered = true;
    }
    FileBuffer.append(data, from, n);
  };
  while (pos < data.size() && d->chunkState != Chunk::Done) {
    switch (d->chunkState) {
      case Chunk::SizeLine: {
        size_t nl = data.find('\n', pos);
        size_t take = (nl == std::string::npos ? data.size() : nl) - pos;
        if (d->chunkLine.size() + take > dl::kChunkLineCap) return protocolError();
        d->chunkLine.append(data, pos, take);
        if (nl == std::string::npos) {
          pos = data.size();
          ChunkSize = -1;
          break;
        }
        pos = nl + 1;
        std::string line;
        line.swap(d->chunkLine);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Leading hexadecimal digits; an extension after them is ignored. A line without
        // digits is no chunk size at all.
        double size = 0;
        size_t i = 0;
        for (; i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i])); ++i) {
          int v = std::isdigit(static_cast<unsigned char>(line[i])) ? line[i] - '0'
                                                                    : (std::tolower(static_cast<unsigned char>(line[i])) - 'a' + 10);
          size = size * 16 + v;
          if (size > 9.0e15) return protocolError();
        }
        if (i == 0) return protocolError();
        if (i < line.size() && line[i] != ';' && line[i] != ' ' && line[i] != '\t')
          return protocolError();
        ChunkSize = size;
        d->chunkState = size == 0 ? Chunk::Done : Chunk::Data;
        break;
      }
      case Chunk::Data: {
        size_t avail = data.size() - pos;
        size_t take = ChunkSize < static_cast<double>(avail) ? static_cast<size_t>(ChunkSize) : avail;
        output(pos, take);
        pos += take;
        ChunkSize -= static_cast<double>(take);
        if (ChunkSize == 0) {
          d->chunkState = Chunk::DataEnd;
          d->crlfLeft = 2;
        }
        break;
      }
      case Chunk::DataEnd: {
        char expect = d->crlfLeft == 2 ? '\r' : '\n';
        if (data[pos] != expect) return protocolError();
        ++pos;
        if (--d->crlfLeft == 0) {
          d->chunkState = Chunk::SizeLine;
          ChunkSize = -1;
        }
        break;
      }
      case Chunk::Done:
        break;
    }
  }
  const std::string_view out = gathered ? std::string_view(FileBuffer) : single;
  TotalSaveSize = static_cast<double>(DownloadStream->Length()) + static_cast<double>(out.size());
  emit I_FileSize(TotalFileSize, TotalSaveSize);
  if (transfer != p_Transfer) return;
  if (!WriteOut(out)) return;
  FileBuffer.clear();
  if (d->chunkState == Chunk::Done) {
    // The zero-size chunk ends the body; trailer lines are not read.
    ChunkSize = 0;
    DownloadStream->Close();
    MP_Final(true);
  }
}

void DownloadSocket::MP_LastFileSave() {
  if (!DownloadStream) return;
  if (!WriteOut(FileBuffer)) return;
  DownloadStream->Close();
}

// ---------------------------------------------------------------- completion

void DownloadSocket::MP_Final(bool success) {
  const uint64_t transfer = p_Transfer;
  if (!success) {
    if (!DownloadItem.empty()) ::unlink(DownloadItem.c_str());
    MP_Error(kDlHashMismatch, 0);
    emit Error();
    return;
  }
  if (DownloadStream) DownloadStream->Close();
  emit DownloadComplete(TotalSaveSize, CRCHashCheck);
  if (transfer != p_Transfer) return;
  std::string item = DownloadItem;
  if (KakuchoshiCheck && kakuchoshi.empty() && !item.empty()) {
    std::string head;
    int fd = OpenNoFollow(item, O_RDONLY);
    if (fd >= 0) {
      char buf[256];
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) head.assign(buf, static_cast<size_t>(n));
      ::close(fd);
    }
    kakuchoshi = MG_KakuchoshiHanbetu(head);
    if (!kakuchoshi.empty()) {
      std::string name = NameOf(item);
      bool keep = KakuchoshiHogo && name.find('.') != std::string::npos;
      std::string newName = name + "." + kakuchoshi;
      if (!keep && newName.size() <= 255) {
        std::string target = ParentOf(item) + "/" + newName;
        // An existing file of the new name is never replaced: the file keeps its name.
        if (RenameNoReplace(item, target)) item = target;
      }
    }
  }
  if (ModifiedDateCheck && ModifiedDate && ModifiedDate->isValid() && !item.empty()) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ModifiedDate->toSecsSinceEpoch());
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, item.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  MP_Initialize();
  emit Error();
}
