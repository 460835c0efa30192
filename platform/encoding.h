// Text encoding conversion through iconv. Shift_JIS is read and written as CP932 and
// EUC-JP as EUC-JP-MS, which hold the characters Japanese pages actually use.
#pragma once
#include <string>
#include <string_view>

namespace yomi {

enum class Encoding { UTF8, UTF16LE, ShiftJIS, EUCJP, ISO2022JP };

const char* IconvName(Encoding e);

// UTF-8 to the target encoding. A character the target cannot hold becomes "?"; `lossy`
// reports whether that happened. Invalid UTF-8 input bytes also become "?".
std::string FromUtf8(std::string_view utf8, Encoding to, bool* lossy = nullptr);
// Bytes in `from` to UTF-8. Undecodable bytes become U+FFFD; `ok` reports a clean decode.
std::string ToUtf8(std::string_view bytes, Encoding from, bool* ok = nullptr);

}  // namespace yomi
