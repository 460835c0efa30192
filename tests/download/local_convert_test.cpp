#include <gtest/gtest.h>
#include <iconv.h>

#include "download/local_convert.h"

namespace yomi::dl {
namespace {

// Reference conversion straight through iconv, independent of the program's wrapper.
std::string Iconv(const std::string& to, const std::string& utf8) {
  iconv_t cd = iconv_open(to.c_str(), "UTF-8");
  EXPECT_NE(cd, (iconv_t)-1) << to;
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* o = out.data();
  size_t oLeft = out.size();
  EXPECT_NE(iconv(cd, &in, &inLeft, &o, &oLeft), (size_t)-1) << to;
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  iconv_close(cd);
  out.resize(out.size() - oLeft);
  return out;
}

ConvertLabels L(const char* hankaku, const char* code, const char* kaigyo) {
  return ConvertLabels{hankaku, code, kaigyo};
}

TEST(LocalConvert, HalfWidthHandling) {
  const std::pair<const char*, const char*> cases[] = {
      {"そのままにする", "abc123"},
      {"数字のみ全角に変更", "abc１２３"},
      {"アルファベットのみ全角に変更", "ａｂｃ123"},
      {"数字とアルファベットを全角に変更", "ａｂｃ１２３"},
      {"何か別の値", "abc123"},
      {"", "abc123"},
  };
  for (auto [label, out] : cases) EXPECT_EQ(LocalConvert("abc123", L(label, "UTF-8", "")), out) << label;
}

TEST(LocalConvert, EncodingsMatchIconv) {
  // Characters where Shift_JIS variants differ (～, －, ①, ∥) and a backslash/tilde.
  const std::string text = "第一話「始まり」～①－∥\\~ あいう漢字";
  const std::pair<const char*, const char*> cases[] = {
      {"Unicode(UTF-16LE)", "UTF-16LE"}, {"SHIFT_JIS", "CP932"}, {"shift_jis", "CP932"},
      {"EUC-JP", "EUC-JP-MS"}, {"JIS", "ISO-2022-JP"},
  };
  for (auto [label, iconvName] : cases) {
    // ISO-2022-JP holds only JIS X 0208: give it the part of the text it can carry.
    const std::string t = std::string(iconvName) == "ISO-2022-JP" ? "第一話「始まり」\\~ あいう漢字" : text;
    EXPECT_EQ(LocalConvert(t, L("", label, "")), Iconv(iconvName, t)) << label;
  }
  // A character the target cannot hold becomes "?" instead of cutting the text short.
  EXPECT_EQ(LocalConvert("あ①い", L("", "JIS", "")), Iconv("ISO-2022-JP", "あ?い"));
  EXPECT_EQ(LocalConvert(text, L("", "UTF-8", "")), text);
  EXPECT_EQ(LocalConvert(text, L("", "utf-8", "")), text);
  EXPECT_EQ(LocalConvert(text, L("", "KOI8-R", "")), text);
  EXPECT_EQ(LocalConvert("", L("数字のみ全角に変更", "JIS", "CR+LF")), "");
}

TEST(LocalConvert, LineEndings) {
  struct { const char* label; const char* in; const char* out; } cases[] = {
      {"CR+LF", "a\nb\nc", "a\r\nb\r\nc"},
      {"CR+LF", "a\r\nb\nc", "a\r\nb\nc"},       // holds a pair: lone LFs stay
      {"CR+LF", "a\rb\nc", "a\r\nb\nc"},         // lone CRs become pairs, LFs stay
      {"CR", "a\r\nb\nc", "a\rb\nc"},
      {"CR", "a\rb\nc", "a\rb\nc"},              // a lone CR somewhere: unchanged
      {"CR", "a\nb", "a\rb"},
      {"LF", "a\r\nb\rc", "a\nbc"},              // every CR goes, lone ones too
      {"LF", "a\rb\rc", "a\nb\nc"},
      {"LF", "a\nb", "a\nb"},
      {"cr+lf", "a\nb", "a\r\nb"},
      {"CRLF", "a\nb", "a\nb"},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalConvert(c.in, L("", "UTF-8", c.label)), c.out) << c.label << c.in;
  for (const char* label : {"CR+LF", "CR", "LF"}) EXPECT_EQ(ConvertLineEnds("plain", label), "plain");
}

TEST(LocalConvert, Utf16LineBreaksAreWholeUnits) {
  // "」" is U+300D: its first byte is 0x0D. "《" U+300A begins with 0x0A.
  const std::string text = "「あ」\n《い》\nう";
  std::string want = Iconv("UTF-16LE", "「あ」\r\n《い》\r\nう");
  EXPECT_EQ(LocalConvert(text, L("", "Unicode(UTF-16LE)", "CR+LF")), want);
  EXPECT_EQ(LocalConvert("「あ」\r\n《い》", L("", "Unicode(UTF-16LE)", "LF")),
            Iconv("UTF-16LE", "「あ」\n《い》"));
  EXPECT_EQ(LocalConvert("「あ」\r\n《い》", L("", "Unicode(UTF-16LE)", "CR")),
            Iconv("UTF-16LE", "「あ」\r《い》"));
  // Nothing to do: every unit stays whole.
  EXPECT_EQ(LocalConvert("」《", L("", "Unicode(UTF-16LE)", "LF")), Iconv("UTF-16LE", "」《"));
}

TEST(LocalConvert, EveryChoiceTogetherAndIdempotent) {
  const std::string text = "第1話 abc\n本文です。\n";
  std::string once = LocalConvert(text, L("数字とアルファベットを全角に変更", "SHIFT_JIS", "CR+LF"));
  EXPECT_EQ(once, Iconv("CP932", "第１話 ａｂｃ\r\n本文です。\r\n"));
  // A final line end stays exactly one; nothing is added.
  EXPECT_EQ(once.substr(once.size() - 2), "\r\n");
  std::string again = LocalConvert(text, L("数字とアルファベットを全角に変更", "SHIFT_JIS", "CR+LF"));
  EXPECT_EQ(once, again);
}

}  // namespace
}  // namespace yomi::dl
