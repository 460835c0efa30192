/*
 * Feeds random byte strings to every text utility, alone and inside fixed prefixes that reach
 * other branches, and discards the results. The only check is that every call returns, so a crash,
 * a hang or a sanitizer report fails the test. The second test pins the saturation of extreme
 * numbers in dates.
 */
#include <gtest/gtest.h>

#include <random>

#include "text/text.h"

namespace yomi {
namespace {

// Every utility gives a result for any bytes: invalid UTF-8, NUL, lone lead bytes, huge
// numbers, empty separators.
TEST(TextRobustness, ArbitraryBytesEverywhere) {
  // A fixed seed makes each failing input reproducible.
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 64);
  // The separators include an empty one and a lone UTF-8 lead byte.
  const char* const seps[] = {"", "/", "://", "\r\n", "\xE3"};
  for (int round = 0; round < 2000; ++round) {
    std::string a, b;
    for (int k = length(rng); k > 0; --k) a += static_cast<char>(byte(rng));
    for (int k = length(rng); k > 0; --k) b += static_cast<char>(byte(rng));
    for (const char* sep : seps) {
      // round % 5 - 1 cycles the field index through -1, 0, 1, 2 and 3, so a negative index is
      // exercised too.
      MG_nthField(a, sep, round % 5 - 1);
      MG_countFields(a, sep);
    }
    URLencode(a);
    MP_EncodeCheck(a);
    MG_URLencode_UTF8(a);
    MG_URLEncode(a, round % 4);
    MG_URLEncode2(a);
    MG_DecodeEscapeHTML(a);
    ReverseHTMLCharacter(a);
    MG_HTMLtoTEXT(a);
    HtmlToTextKeepBlanks(a);
    MG_HankakuToZenkakuSujiAB(a);
    MG_API_genre(a);
    // round * 7919 - 5000 covers negative codes as well as codes far above any status.
    MG_ErrorCode(round * 7919 - 5000);
    MG_ConvertURLPath(a, b);
    // The absolute base and the "../" prefix drive the link resolver into its climbing branch,
    // which a bare random base would seldom reach.
    MG_ConvertURLPath("https://h/" + a, "../" + b);
    MG_Cookie(a, b);
    MG_Cookie("https://" + a, "https://" + b + "\x01k=v;" + a);
    HttpDate d = MG_GetGMT_Date(a, [] { return int64_t{1}; });
    d.Utc();
    d.Local();
    MG_ContentType(a);
    MG_ContentType("image/" + a);
    MG_KakuchoshiHanbetu(a);
  }
  SUCCEED();
}

TEST(TextRobustness, HugeNumbersInDates) {
  // "-1e300" in the day slot saturates to INT64_MIN and "1e300" in the year slot to INT64_MAX,
  // while "nan" sits in the time.
  HttpDate d = MG_GetGMT_Date("x -1e300 jan 1e300 1e300:-1e300:nan", [] { return int64_t{1}; });
  EXPECT_EQ(d.day, INT64_MIN);
  EXPECT_EQ(d.year, INT64_MAX);
  d.SecondsSinceEpoch();
  d.Local();
}

}  // namespace
}  // namespace yomi
