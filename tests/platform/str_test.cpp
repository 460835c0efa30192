/*
 * Tests the string helpers. Functions ending in B work on bytes, count from 1, compare exactly and
 * return 0 when nothing is found. The character functions count code points, treat each byte that
 * is not valid UTF-8 as a character of its own, and compare ignoring case. Trimming, number
 * parsing and formatting are covered too. Randomized rounds compare the case-insensitive field
 * functions with a slow character-by-character reference, FindB with std::string_view::find, and
 * RTrim with dropping trailing white characters one at a time.
 */
#include <gtest/gtest.h>

#include <QChar>
#include <clocale>
#include <limits>
#include <random>

#include "platform/str.h"

using namespace yomi;

TEST(Str, ByteWiseIsExactAndOneBased) {
  // Positions count from 1, and the match is exact in case, so the "a" at byte 1 is skipped.
  EXPECT_EQ(InStrB("abcABC", "A"), 4);
  EXPECT_EQ(InStrB(5, "abcABC", "A"), 0);
  EXPECT_EQ(InStrB(100, "abc", "a"), 0);
  EXPECT_EQ(InStrB("abc", ""), 0);
  EXPECT_EQ(MidB("abcdef", 2, 3), "bcd");
  EXPECT_EQ(MidB("abcdef", 5), "ef");
  EXPECT_EQ(MidB("abc", 10), "");
  // A start of 0 acts as 1.
  EXPECT_EQ(MidB("abc", 0, 2), "ab");
  EXPECT_EQ(LeftB("abc", 10), "abc");
  EXPECT_EQ(RightB("abc", 2), "bc");
  EXPECT_EQ(ReplaceAllB("aXbXc", "X", "--"), "a--b--c");
  EXPECT_EQ(ReplaceAllB("aXbxc", "x", "-"), "aXb-c");
  EXPECT_EQ(ReplaceAllB("abc", "", "-"), "abc");
}

TEST(Str, CharacterWiseCountsCodePointsAndIgnoresCase) {
  const std::string s = "あいうABC";
  // Three kana of 3 bytes each plus three ASCII letters: 6 characters, 12 bytes.
  EXPECT_EQ(Len(s), 6);
  EXPECT_EQ(LenB(s), 12);
  EXPECT_EQ(InStr(s, "b"), 5);
  EXPECT_EQ(InStr(s, "う"), 3);
  // "い" lies at character 2, before the start of 4.
  EXPECT_EQ(InStr(4, s, "い"), 0);
  EXPECT_EQ(Mid(s, 2, 2), "いう");
  EXPECT_EQ(Left(s, 1), "あ");
  EXPECT_EQ(Right(s, 2), "BC");
  EXPECT_EQ(ReplaceAll("Http://x HTTP://y", "http://", ""), "x y");
  // The separator "b" matches "B", so "a,B,c" splits into "a," and ",c".
  EXPECT_EQ(NthField("a,B,c", "b", 2), ",c");
  EXPECT_EQ(NthField("a<br>b<BR>c", "<br>", 3), "c");
  EXPECT_EQ(CountFields("a<br>b<BR>c", "<br>"), 3);
  EXPECT_EQ(CountFields("abc", ""), 1);
  EXPECT_EQ(NthField("abc", ",", 2), "");
  EXPECT_TRUE(EqualsCI("ÄbC", "äBc"));
  // Search and equality agree on characters that fold to ASCII letters (Kelvin sign).
  EXPECT_TRUE(EqualsCI("\u212A", "k"));
  // The Kelvin sign folds to "k", so "kb" matches at character 2 although that sign takes 3 bytes.
  EXPECT_EQ(InStr("a\u212Ab", "kb"), 2);
  EXPECT_TRUE(StartsWithCI("USERL=abc", "userl="));
  EXPECT_FALSE(StartsWithCI("use", "userl="));
}

TEST(Str, InvalidUtf8BytesAreCharactersOfTheirOwn) {
  const std::string bad = "a\xff\xfe" "b";
  // 0xFF and 0xFE count as one character each.
  EXPECT_EQ(Len(bad), 4);
  EXPECT_EQ(Mid(bad, 2, 1), "\xff");
  EXPECT_FALSE(IsValidUtf8(bad));
  // Each invalid byte becomes its own U+FFFD (EF BF BD).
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
  // The "&h", "&b" and "&o" prefixes read hex, binary and octal. "1e" with no exponent digits
  // reads as 1.
  struct Case { const char* in; double out; } cases[] = {
      {"123abc", 123}, {"  -4.5", -4.5}, {"&hFF", 255}, {"&h7FFFFFFFFFFFFFFF", 9.223372036854775807e18},
      {"&b101", 5}, {"&o17", 15}, {"abc", 0}, {"", 0}, {"1e3", 1000}, {"1e", 1}, {".5", 0.5},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Val(c.in), c.out) << c.in;
  // ValInt clamps values out of range to the int64_t limits, gives 0 for "nan", and truncates
  // toward zero (-7.9 becomes -7).
  EXPECT_EQ(ValInt("1e30"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(ValInt("-1e30"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(ValInt("nan"), 0);
  EXPECT_EQ(ValInt("-7.9"), -7);
}

// The application adopts the user's locale from the environment; a "," decimal locale must
// not change how numbers in files and answers read.
TEST(Str, ValIgnoresTheLocaleDecimalComma) {
  locale_t comma = nullptr;
  // Installed locale names differ from system to system, so several are tried and the first one
  // found is used.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "de_DE"}) {
    comma = newlocale(LC_NUMERIC_MASK, name, nullptr);
    if (comma) break;
  }
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed";
  locale_t previous = uselocale(comma);
  // The values are read while the comma locale is active on this thread. The previous locale is
  // restored and the comma one freed before anything is checked.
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
  // 0xD800 is a lone surrogate, which cannot be encoded, so it gives U+FFFD.
  EXPECT_EQ(Chr(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(Asc("あ"), 0x3042u);
  // A trailing separator leaves an empty last field.
  EXPECT_EQ(Split("a\tb\t", "\t"), (std::vector<std::string>{"a", "b", ""}));
}

namespace {

// Fields of `s` at `sep` found character by character with StartsWithCI: the meaning of
// the case-insensitive search, without its shortcuts.
std::vector<std::string> FieldsOneCharacterAtATime(const std::string& s, const std::string& sep) {
  std::vector<size_t> starts;
  // Records the byte offset of each character, stepping by the size of its first character, then
  // adds s.size() at the end.
  for (size_t i = 0; i < s.size(); i += Characters(s.substr(i))[0].size()) starts.push_back(i);
  starts.push_back(s.size());
  // On a match, k moves on by the separator's length in characters, and starts[k + sepChars] is
  // the byte just after the matched text.
  const size_t sepChars = static_cast<size_t>(Len(sep));
  std::vector<std::string> fields;
  size_t fieldStart = 0;
  for (size_t k = 0; k + 1 < starts.size();) {
    if (StartsWithCI(s.substr(starts[k]), sep)) {
      fields.push_back(s.substr(fieldStart, starts[k] - fieldStart));
      fieldStart = starts[k + sepChars];
      k += sepChars;
    } else {
      ++k;
    }
  }
  // The last field is always added, so even empty text gives one field.
  fields.push_back(s.substr(fieldStart));
  return fields;
}

std::string RandomText(std::mt19937& rng, const std::vector<std::string>& pieces, int maxPieces) {
  // pieces must not be empty.
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::string s;
  // Uses from 0 to maxPieces pieces, so empty text is produced as well.
  for (int k = std::uniform_int_distribution<int>(0, maxPieces)(rng); k > 0; --k) s += pieces[pick(rng)];
  return s;
}

}  // namespace

// The case-insensitive search skips ahead to the first byte of a separator that starts with
// an ASCII character other than a letter; the results must be those of trying every
// character, also next to letters that fold to ASCII ("ſ" to "s", the Kelvin sign to "k")
// and bytes that are no UTF-8.
TEST(Str, CaseInsensitiveSplitsAgreeWithCharacterByCharacterSearch) {
  // Lone bytes such as "\xE3" and "\x81" let random joins form both complete and broken UTF-8
  // sequences.
  const std::vector<std::string> text = {"<",  "<s", "<S", "s", "S", "ſ", "<ſ", "\u212A", "k", "K", "a",
                                         "é", "É", "\xFF", "\xE3", "\x81", " ", "\"", ">", "-", "あ"};
  const std::vector<std::string> seps = {"<s", "<S", "s", "k", "\"", " ", "<ſ", "ſ", "<a", "a<", "\">",
                                         "<\u212A", "é", "あ", "\xFF", "<<", "-->"};
  std::mt19937 rng(31337);
  for (int round = 0; round < 3000; ++round) {
    const std::string s = RandomText(rng, text, 20);
    // The separators are used in turn, round by round.
    const std::string& sep = seps[static_cast<size_t>(round) % seps.size()];
    const std::vector<std::string> want = FieldsOneCharacterAtATime(s, sep);
    const std::vector<std::string_view> got = AllFields(s, sep);
    ASSERT_EQ(std::vector<std::string>(got.begin(), got.end()), want) << s << " | " << sep;
    ASSERT_EQ(CountFields(s, sep), static_cast<int64_t>(want.size())) << s << " | " << sep;
    // Going one past the last field checks that NthField then returns "".
    for (size_t k = 1; k <= want.size() + 1; ++k)
      ASSERT_EQ(NthField(s, sep, static_cast<int64_t>(k)), k <= want.size() ? want[k - 1] : "") << s;
    std::string joined = want[0];
    for (size_t k = 1; k < want.size(); ++k) joined += "#" + want[k];
    ASSERT_EQ(ReplaceAll(s, sep, "#"), joined) << s << " | " << sep;
    // InStr gives the character position of the first match, which is the length of the first
    // field plus 1, or 0 when there is only one field.
    ASSERT_EQ(InStr(s, sep), want.size() > 1 ? Len(want[0]) + 1 : 0) << s << " | " << sep;
  }
  EXPECT_EQ(AllFields("abc", ""), (std::vector<std::string_view>{"abc"}));
}

// What that skipping relies on: no character outside ASCII folds to an ASCII character
// other than a letter.
TEST(Str, NoCharacterOutsideAsciiFoldsToAsciiPunctuation) {
  // Every code point above ASCII, leaving out the surrogate range.
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const char32_t folded = QChar::toCaseFolded(cp);
    // OR-ing with 0x20 turns an upper-case ASCII letter into lower case for the range check.
    const bool asciiLetter = (folded | 0x20) >= 'a' && (folded | 0x20) <= 'z';
    ASSERT_FALSE(folded < 0x80 && !asciiLetter) << std::hex << static_cast<uint32_t>(cp);
  }
}

TEST(Str, ByteSearchAgreesWithTheStandardOne) {
  // The NUL piece checks that zero bytes inside the text are searched like any other byte.
  const std::vector<std::string> text = {"<", "<a", "a", "b", ">", "<a>", "ab", "\xFF", std::string(1, '\0')};
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    const std::string s = RandomText(rng, text, 24);
    const std::string find = RandomText(rng, text, 3);
    // from may lie up to 2 bytes past the end, where FindB must give npos as the standard search
    // does.
    const size_t from = std::uniform_int_distribution<size_t>(0, s.size() + 2)(rng);
    ASSERT_EQ(FindB(s, find, from), std::string_view(s).find(find, from)) << s << " | " << find << " @" << from;
  }
}

TEST(Str, RTrimDropsTheLastRunOfWhiteSpace) {
  // Includes a no-break space and cut-off sequences, so the reference's idea of white space comes
  // from LTrim alone.
  const std::vector<std::string> text = {" ", "\t", "\r\n", "　", "\xC2\xA0", "a", "あ", "\xFF", "\xE3", "\xE3\x80"};
  std::mt19937 rng(11);
  for (int round = 0; round < 3000; ++round) {
    const std::string s = RandomText(rng, text, 12);
    // The reference drops trailing characters that LTrim empties, then joins the rest.
    std::vector<std::string_view> chars = Characters(s);
    while (!chars.empty() && LTrim(chars.back()).empty()) chars.pop_back();
    std::string want;
    for (std::string_view c : chars) want += c;
    ASSERT_EQ(RTrim(s), want) << s;
  }
}
