/*
 * Reads the maker's notice from the body of a final 200 answer: the first byte is the code, bytes
 * 2 to 4 and byte 5 are numbers, and the second line is the explanation.
 */
#include "app/notice_answer.h"

#include "platform/str.h"
#include "text/fields.h"

namespace yomi {

std::optional<NoticeAnswer> ReadNoticeAnswer(std::string_view source, int64_t finalStatus,
                                             int64_t bodyOffset) {
  // An error page or a cut-off exchange says nothing.
  if (finalStatus != 200 || bodyOffset < 0 || static_cast<uint64_t>(bodyOffset) > source.size())
    return std::nullopt;
  // Field 1 is the text from the body offset up to the next CR LF CR LF, or to the end if there is
  // none.
  const std::string body = MG_nthField(source.substr(static_cast<size_t>(bodyOffset)), "\r\n\r\n", 1);
  NoticeAnswer n;
  n.code = LeftB(body, 1);
  n.version = ValInt(MidB(body, 2, 3));
  n.limit = ValInt(MidB(body, 5, 1));
  n.explanation = MakeValidUtf8(MG_nthField(body, "\n", 2));
  return n;
}

}  // namespace yomi
