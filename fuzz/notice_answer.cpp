// The maker's notice reading on arbitrary page sources. Input: one byte that picks the final
// status and where the body begins, then the page source. Checks: nothing is read but the
// body of a 200 answer, the code is at most one byte, the queue limit a single digit, and
// the explanation one line of valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/notice_answer.h"
#include "fuzz/require.h"
#include "platform/str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t how = data[0];
  const std::string_view source(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int64_t status = (how & 1) ? 200 : static_cast<int64_t>(how);
  // Where the body begins: after the first blank line, at a spot the byte names, or outside.
  int64_t offset;
  switch ((how >> 1) & 3) {
    case 0: {
      const size_t blank = source.find("\r\n\r\n");
      offset = blank == std::string_view::npos ? -1 : static_cast<int64_t>(blank + 4);
      break;
    }
    case 1: offset = static_cast<int64_t>((how >> 3) % (source.size() + 1)); break;
    case 2: offset = static_cast<int64_t>(source.size()) + 1 + (how >> 3); break;
    default: offset = -1 - (how >> 3); break;
  }
  const auto notice = yomi::ReadNoticeAnswer(source, status, offset);
  const bool inside = offset >= 0 && static_cast<size_t>(offset) <= source.size();
  Require(notice.has_value() == (status == 200 && inside));
  if (!notice) return 0;
  const std::string_view body = source.substr(static_cast<size_t>(offset));
  Require(notice->code.size() <= 1 && (notice->code.empty() || notice->code[0] == body[0]));
  Require(notice->limit >= 0 && notice->limit <= 9);
  Require(notice->explanation.find('\n') == std::string::npos && yomi::IsValidUtf8(notice->explanation));
  Require(notice->explanation.size() <= 3 * body.size());
  return 0;
}
