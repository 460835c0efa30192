// Conversion of texts the program writes itself (the synopsis file and Kakuyomu episodes)
// by the user's three character choices: half-width handling, encoding and line ending.
// The choices are the texts of the selected menu rows; a text outside the known labels
// leaves the step it belongs to alone.
#pragma once
#include <string>
#include <string_view>

namespace yomi::dl {

struct ConvertLabels {
  std::string hankaku;  // "そのままにする", "数字のみ全角に変更", ...
  std::string code;     // "UTF-8", "Unicode(UTF-16LE)", "SHIFT_JIS", "EUC-JP", "JIS"
  std::string kaigyo;   // "CR+LF", "CR", "LF"
};

// `text` is UTF-8; the result is the bytes to write, in the chosen encoding and with the
// chosen line endings.
std::string LocalConvert(std::string_view text, const ConvertLabels& labels);

// The line-ending step alone. `unit` is 1 for byte encodings and 2 for UTF-16LE, whose
// line breaks are the 16-bit units 0x000D and 0x000A.
std::string ConvertLineEnds(std::string_view bytes, std::string_view kaigyoLabel, int unit = 1);

}  // namespace yomi::dl
