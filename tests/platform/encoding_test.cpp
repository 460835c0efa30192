#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "platform/encoding.h"

using namespace yomi;

TEST(Encoding, JapaneseRoundTripsThroughEveryEncoding) {
  // ISO-2022-JP has no room for the vendor characters (①～－∥); the others do.
  for (Encoding e : {Encoding::UTF8, Encoding::UTF16LE, Encoding::ShiftJIS, Encoding::EUCJP, Encoding::ISO2022JP}) {
    const std::string text = e == Encoding::ISO2022JP ? "吾輩は猫である。 ABC\r\n" : "吾輩は猫である。①～－∥ ABC\r\n";
    bool lossy = true, ok = false;
    std::string bytes = FromUtf8(text, e, &lossy);
    EXPECT_FALSE(lossy) << IconvName(e);
    EXPECT_EQ(ToUtf8(bytes, e, &ok), text) << IconvName(e);
    EXPECT_TRUE(ok);
  }
}

TEST(Encoding, KnownBytes) {
  EXPECT_EQ(FromUtf8("あ", Encoding::ShiftJIS), "\x82\xa0");
  EXPECT_EQ(FromUtf8("\\~", Encoding::ShiftJIS), "\\~");  // CP932 keeps ASCII
  EXPECT_EQ(FromUtf8("あ", Encoding::EUCJP), "\xa4\xa2");
  EXPECT_EQ(FromUtf8("a", Encoding::UTF16LE), std::string("a\0", 2));
  EXPECT_EQ(FromUtf8("あ", Encoding::ISO2022JP), "\x1b$B$\"\x1b(B");
}

TEST(Encoding, UnmappableCharactersBecomeQuestionMarks) {
  bool lossy = false;
  EXPECT_EQ(FromUtf8("a😀b", Encoding::ShiftJIS, &lossy), "a?b");
  EXPECT_TRUE(lossy);
  // In ISO-2022-JP the "?" is written in ASCII mode.
  EXPECT_EQ(FromUtf8("あ😀", Encoding::ISO2022JP), "\x1b$B$\"\x1b(B?");
  EXPECT_EQ(FromUtf8("a\xff", Encoding::UTF8, &lossy), "a?");
  bool ok = true;
  EXPECT_EQ(ToUtf8("\x82", Encoding::ShiftJIS, &ok), "\xEF\xBF\xBD");
  EXPECT_FALSE(ok);
}

namespace {

// The conversion as one pass of the converter over the whole input, with the same handling
// of what it cannot convert: what the sliced conversion must give byte for byte.
std::string WholeInputReference(std::string_view input, const char* to, const char* from, bool fromUtf8) {
  iconv_t cd = iconv_open(to, from);
  std::string out;
  char* in = const_cast<char*>(input.data());
  size_t left = input.size();
  char buf[4096];
  auto write = [&](char** src, size_t* srcLeft) {
    char* o = buf;
    size_t ol = sizeof buf;
    size_t r = iconv(cd, src, srcLeft, &o, &ol);
    out.append(buf, sizeof buf - ol);
    return r;
  };
  while (left > 0) {
    if (write(&in, &left) != static_cast<size_t>(-1) || errno == E2BIG) continue;
    if (fromUtf8) {
      const unsigned char c = static_cast<unsigned char>(*in);
      size_t n = c < 0xC2 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 1;
      // A lead byte whose followers are missing or wrong counts as one bad byte.
      for (size_t i = 1; i < n; ++i)
        if (i >= left || (static_cast<unsigned char>(in[i]) & 0xC0) != 0x80) n = 1;
      in += n;
      left -= n;
      char q[] = "?";
      char* qi = q;
      size_t ql = 1;
      write(&qi, &ql);
    } else {
      const size_t n = std::string_view(to) == "UTF-8" && std::string_view(from) == "UTF-16LE" ? std::min<size_t>(2, left) : 1;
      in += n;
      left -= n;
      out += "\xEF\xBF\xBD";
    }
  }
  write(nullptr, nullptr);
  iconv_close(cd);
  return out;
}

}  // namespace

// Long texts go through the converter in pieces; pieces must not change a byte of the
// result, wherever a character, a shift sequence or a bad byte meets a piece's edge.
TEST(Encoding, PiecewiseConversionEqualsOnePass) {
  const std::vector<std::string> atoms = {"a", "\r\n", "あ", "漢", "ｱ", "①", "～", "😀", "\xF3\xA0\x80\xA0",
                                          "\xff", "\xe3\x81", "\xc3", "é", "ß", "\x82\xa0", "\x8e"};
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const size_t atomsWanted = 1 + rng() % 400;
    for (size_t i = 0; i < atomsWanted; ++i) text += atoms[rng() % atoms.size()];
    for (Encoding e : {Encoding::ShiftJIS, Encoding::EUCJP, Encoding::ISO2022JP, Encoding::UTF16LE}) {
      ASSERT_EQ(FromUtf8(text, e), WholeInputReference(text, IconvName(e), "UTF-8", true))
          << IconvName(e) << " round " << round;
      ASSERT_EQ(ToUtf8(text, e), WholeInputReference(text, "UTF-8", IconvName(e), false))
          << IconvName(e) << " round " << round;
    }
  }
}
