#include <gtest/gtest.h>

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
