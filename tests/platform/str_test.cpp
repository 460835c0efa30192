#include <gtest/gtest.h>

#include <clocale>
#include <limits>

#include "platform/str.h"

using namespace yomi;

TEST(Str, ByteWiseIsExactAndOneBased) {
  EXPECT_EQ(InStrB("abcABC", "A"), 4);
  EXPECT_EQ(InStrB(5, "abcABC", "A"), 0);
  EXPECT_EQ(InStrB(100, "abc", "a"), 0);
  EXPECT_EQ(InStrB("abc", ""), 0);
  EXPECT_EQ(MidB("abcdef", 2, 3), "bcd");
  EXPECT_EQ(MidB("abcdef", 5), "ef");
  EXPECT_EQ(MidB("abc", 10), "");
  EXPECT_EQ(MidB("abc", 0, 2), "ab");
  EXPECT_EQ(LeftB("abc", 10), "abc");
  EXPECT_EQ(RightB("abc", 2), "bc");
  EXPECT_EQ(ReplaceAllB("aXbXc", "X", "--"), "a--b--c");
  EXPECT_EQ(ReplaceAllB("aXbxc", "x", "-"), "aXb-c");
  EXPECT_EQ(ReplaceAllB("abc", "", "-"), "abc");
}

TEST(Str, CharacterWiseCountsCodePointsAndIgnoresCase) {
  const std::string s = "あいうABC";
  EXPECT_EQ(Len(s), 6);
  EXPECT_EQ(LenB(s), 12);
  EXPECT_EQ(InStr(s, "b"), 5);
  EXPECT_EQ(InStr(s, "う"), 3);
  EXPECT_EQ(InStr(4, s, "い"), 0);
  EXPECT_EQ(Mid(s, 2, 2), "いう");
  EXPECT_EQ(Left(s, 1), "あ");
  EXPECT_EQ(Right(s, 2), "BC");
  EXPECT_EQ(ReplaceAll("Http://x HTTP://y", "http://", ""), "x y");
  EXPECT_EQ(NthField("a,B,c", "b", 2), ",c");
  EXPECT_EQ(NthField("a<br>b<BR>c", "<br>", 3), "c");
  EXPECT_EQ(CountFields("a<br>b<BR>c", "<br>"), 3);
  EXPECT_EQ(CountFields("abc", ""), 1);
  EXPECT_EQ(NthField("abc", ",", 2), "");
  EXPECT_TRUE(EqualsCI("ÄbC", "äBc"));
  // Search and equality agree on characters that fold to ASCII letters (Kelvin sign).
  EXPECT_TRUE(EqualsCI("\u212A", "k"));
  EXPECT_EQ(InStr("a\u212Ab", "kb"), 2);
  EXPECT_TRUE(StartsWithCI("USERL=abc", "userl="));
  EXPECT_FALSE(StartsWithCI("use", "userl="));
}

TEST(Str, InvalidUtf8BytesAreCharactersOfTheirOwn) {
  const std::string bad = "a\xff\xfe" "b";
  EXPECT_EQ(Len(bad), 4);
  EXPECT_EQ(Mid(bad, 2, 1), "\xff");
  EXPECT_FALSE(IsValidUtf8(bad));
  EXPECT_EQ(MakeValidUtf8(bad), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
  EXPECT_EQ(InStr(bad, "b"), 4);
  EXPECT_EQ(Uppercase(bad), "A\xff\xfe" "B");
  // A truncated sequence at the end does not read past the text.
  EXPECT_EQ(Len("\xe3\x81"), 2);
}

TEST(Str, TrimRemovesAsciiAndIdeographicSpace) {
  EXPECT_EQ(Trim(" \t\r\n　abc　 "), "abc");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(LTrim("  a "), "a ");
  EXPECT_EQ(RTrim("  a "), "  a");
}

TEST(Str, ValParsesLeadingNumbers) {
  struct Case { const char* in; double out; } cases[] = {
      {"123abc", 123}, {"  -4.5", -4.5}, {"&hFF", 255}, {"&h7FFFFFFFFFFFFFFF", 9.223372036854775807e18},
      {"&b101", 5}, {"&o17", 15}, {"abc", 0}, {"", 0}, {"1e3", 1000}, {"1e", 1}, {".5", 0.5},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Val(c.in), c.out) << c.in;
  EXPECT_EQ(ValInt("1e30"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(ValInt("-1e30"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(ValInt("nan"), 0);
  EXPECT_EQ(ValInt("-7.9"), -7);
}

// The application adopts the user's locale from the environment; a "," decimal locale must
// not change how numbers in files and answers read.
TEST(Str, ValIgnoresTheLocaleDecimalComma) {
  locale_t comma = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "de_DE"}) {
    comma = newlocale(LC_NUMERIC_MASK, name, nullptr);
    if (comma) break;
  }
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed";
  locale_t previous = uselocale(comma);
  const double half = Val("1.5");
  const double scaled = Val("2.5e2");
  const int64_t truncated = ValInt("7.9e1");
  uselocale(previous);
  freelocale(comma);
  EXPECT_DOUBLE_EQ(half, 1.5);
  EXPECT_DOUBLE_EQ(scaled, 250);
  EXPECT_EQ(truncated, 79);
}

TEST(Str, FormatsNumbersAndCharacters) {
  EXPECT_EQ(FormatThousands(0), "0");
  EXPECT_EQ(FormatThousands(1234567), "1,234,567");
  EXPECT_EQ(FormatThousands(-1000), "-1,000");
  EXPECT_EQ(Chr(0x3042), "あ");
  EXPECT_EQ(Chr(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(Asc("あ"), 0x3042u);
  EXPECT_EQ(Split("a\tb\t", "\t"), (std::vector<std::string>{"a", "b", ""}));
}
