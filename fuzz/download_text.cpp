// Texts the download writes itself, on arbitrary bytes: the Kakuyomu episode text, the local
// conversion by the three character choices, and the names of output files.
//
// The download code lives in the window library; these three files use no widgets, so they
// are compiled into this target directly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "download/kakuyomu_text.cpp"
#include "download/local_convert.cpp"
#include "download/naming.cpp"
#include "platform/encoding.h"
#include "platform/str.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

const char* const kHankaku[] = {"そのままにする", "数字のみ全角に変更", "アルファベットのみ全角に変更",
                                "数字とアルファベットを全角に変更", ""};
const char* const kCode[] = {"UTF-8", "Unicode(UTF-16LE)", "SHIFT_JIS", "EUC-JP", "JIS", "jis"};
const char* const kKaigyo[] = {"CR+LF", "CR", "LF", "cr+lf", ""};

bool HoldsNone(std::string_view s, std::string_view chars) {
  return s.find_first_of(chars) == std::string_view::npos;
}

// A name that can stand as one entry of a folder.
void CheckOutputName(const std::string& name, bool validInput) {
  Check(!name.empty() && name.size() <= 255);
  Check(name != "." && name != "..");
  for (unsigned char c : name) Check(c != '/' && c >= 0x20 && c != 0x7f);
  if (validInput) Check(yomi::IsValidUtf8(name));
}

void Names(const std::string& text, uint8_t sel) {
  // Fields of the input, split at 0x1f: template, title, writer, subtitle, number.
  std::vector<std::string> f = yomi::Split(text, "\x1f");
  f.resize(5);
  const std::string rep = yomi::dl::RepFileName(f[3]);
  Check(HoldsNone(rep, "\\/?:*\"><|"));

  static const char* const kPatterns[][2] = {
      {"", ""}, {"^0+(¥d+)", "第$1話"}, {"(.)(.)", "$2\\1"}, {"([", "x"}, {"¥s*", "_"}};
  yomi::dl::NameSettings s;
  s.ncode = yomi::Left(f[4], 16);
  s.title = f[1];
  s.writer = f[2];
  s.customTemplate = f[0];
  s.regexOn = (sel & 0x80) != 0;
  const auto& p = kPatterns[(sel >> 4) % 5];
  s.regexPattern = p[0];
  s.regexReplacement = p[1];
  s.now = {2024, 3, 5, 9, 5, 7};
  const bool pdf = (sel & 1) != 0;
  const int64_t type = static_cast<int64_t>((sel >> 1) % 7) - 1;  // -1 .. 5
  const std::string number = yomi::dl::FormatEpisodeNumber(f[4]);
  Check(number.size() >= 5);
  yomi::dl::NameResult r = yomi::dl::MakeFileName(s, pdf ? f[1] : number, rep, type, pdf);
  const std::string ext = pdf ? ".pdf" : ".txt";
  Check(r.name.size() >= 4 && r.name.compare(r.name.size() - 4, 4, ext) == 0);
  if (!s.regexOn || s.regexPattern != "([") Check(r.regexError.empty());
  CheckOutputName(yomi::dl::SafeOutputName(r.name), yomi::IsValidUtf8(text));
  CheckOutputName(yomi::dl::SafeOutputName(yomi::dl::SynopsisFileName(f[4])), yomi::IsValidUtf8(f[4]));
}

void Convert(const std::string& text, uint8_t sel) {
  const std::string valid = yomi::MakeValidUtf8(text);
  const std::string h = kHankaku[sel % 5];
  const std::string k = kKaigyo[(sel / 5) % 5];
  // Any encoding: no crash.
  (void)yomi::dl::LocalConvert(text, {h, kCode[(sel / 25) % 6], k});

  const std::string utf8 = yomi::dl::LocalConvert(valid, {h, "UTF-8", k});
  Check(yomi::IsValidUtf8(utf8));
  // The line breaks of UTF-16LE text are whole 16-bit units: converting there gives the
  // same text as converting in UTF-8 and re-encoding.
  const std::string utf16 = yomi::dl::LocalConvert(valid, {h, "Unicode(UTF-16LE)", k});
  Check(utf16 == yomi::FromUtf8(utf8, yomi::Encoding::UTF16LE));
  // "CR+LF" and "LF" settle after one pass.
  if (k != "CR") Check(yomi::dl::LocalConvert(utf8, {h, "UTF-8", k}) == utf8);
  // With "LF" no CR is left, whatever mix of line ends the text had.
  if (k == "LF") Check(HoldsNone(utf8, "\r"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t sel = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string episode = yomi::dl::KakuyomuEpisodeText(text);
  Check(yomi::IsValidUtf8(episode));

  Convert(text, sel);
  Names(text, sel);
  return 0;
}
