// Internal state and helpers shared by the source files of the file-download socket.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/download_socket.h"

struct DownloadSocket::Private {
  // Bytes of an answer whose header block has not ended yet.
  std::string head;
  // A close (or other error) reported while the folder worker prepared the target file;
  // handled once the body received so far has been handed back.
  bool pendingError = false;
  int pendingErrorCode = 0;
  int lastError = 0;
  // A request that continued a file was answered with the whole body (200): the file is
  // written again from its first byte.
  bool restartFromZero = false;
  // Where a partial answer (206) of unknown total ends in the file: its start plus its
  // Content-Length; 0 when the total is known or no part is being received.
  double partEnd = 0;
  // Streaming chunk decoder.
  enum class Chunk { SizeLine, Data, DataEnd, Done };
  Chunk chunkState = Chunk::SizeLine;
  std::string chunkLine;
  int crlfLeft = 0;
  // Storage of the body reads, kept across reads so that a long body reuses one buffer.
  std::string readBuffer;
  // Where the owner's cookies lie in the jar: they go to the first origin only.
  size_t ownerCookiesBegin = 0;
  size_t ownerCookiesEnd = 0;
  void ResetTransfer() {
    ownerCookiesBegin = ownerCookiesEnd = 0;
    head.clear();
    pendingError = false;
    pendingErrorCode = 0;
    restartFromZero = false;
    partEnd = 0;
    chunkState = Chunk::SizeLine;
    chunkLine.clear();
    crlfLeft = 0;
  }
};

namespace yomi::dl {

inline constexpr size_t kHeaderCap = 64 * 1024;   // one answer's header block
inline constexpr size_t kChunkLineCap = 1024;     // one chunk-size line
inline constexpr size_t kHoldCap = 4 << 20;       // reads held while the target is prepared

// The address without the user information of its authority.
std::string StripUserInfo(std::string_view url);
// Value of the first header line named `name` (ASCII case ignored) in the header block
// (status line excluded), trimmed; nothing when there is no such line.
std::optional<std::string> HeaderValue(std::string_view block, std::string_view name);
// The header block of an answer: up to (not including) the first CR LF CR LF.
std::string_view HeaderBlock(std::string_view answer);
// The bytes after the first CR LF CR LF; empty when there is none.
std::string_view BodyAfterHeader(std::string_view answer);
// Resolves a redirect target against the address that answered (RFC 3986). Empty when the
// result would not be an absolute http or https address or ParseAuthority refuses it.
std::string ResolveReference(std::string_view base, std::string_view ref);
// Removes CR, LF and NUL, so that a value cannot end or split a header line.
std::string HeaderSafe(std::string_view value);
// True when the answer is a chunked transfer coding (the last coding named "chunked").
bool IsChunked(std::string_view transferEncoding);

}  // namespace yomi::dl
