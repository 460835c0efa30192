// The maker's notice answer as the start-up check reads it: a few fixed byte positions of
// the body. Pure, so the window and the fuzz target share it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace yomi {

struct NoticeAnswer {
  std::string code;         // the body's first byte ("" for an empty body)
  int64_t version = 0;      // bytes 2 to 4 read as a number (0 when they are none)
  int64_t limit = 0;        // byte 5 read as a number; above 0 it is the new queue limit
  std::string explanation;  // the body's second line (lines end at LF), as valid UTF-8
};

// Reads the notice from the page source the page-fetch socket hands over. Only the body of
// a final 200 answer counts: from `bodyOffset` up to a further CR LF CR LF. Nothing for
// any other status or an offset outside the source.
std::optional<NoticeAnswer> ReadNoticeAnswer(std::string_view source, int64_t finalStatus,
                                             int64_t bodyOffset);

}  // namespace yomi
