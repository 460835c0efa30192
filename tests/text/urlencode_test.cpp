/*
 * Checks the encoders: URLencode for form values, MP_EncodeCheck as a test for text that needs no
 * encoding, MG_URLencode_UTF8 for a path with query and fragment, MG_URLEncode under a numeric
 * setting, MG_URLEncode2 for single components, and two pass-throughs. The cases pin which
 * characters each function keeps, how it escapes the rest, and what happens on empty input.
 */
#include <gtest/gtest.h>

#include "text/urlencode.h"

namespace yomi {
namespace {

TEST(UrlEncode, FormValueEscapesCodePoints) {
  // URLencode escapes the code point value, not its UTF-8 bytes: é (U+00E9) gives %E9, あ (U+3042)
  // gives %30%42, and U+1F600 gives three escapes. A space becomes "+", "~" is escaped, "*-._" are
  // kept.
  const std::pair<const char*, const char*> cases[] = {
      {"12", "12"},         {"a b", "a+b"},     {"a&b=c", "a%26b%3Dc"}, {"~", "%7E"},
      {"+", "%2B"},         {"*-._", "*-._"},   {"", ""},               {"é", "%E9"},
      {"Ā", "%01%00"},      {"あ", "%30%42"},   {"\t", "%09"},          {"Zz9", "Zz9"},
      {"😀", "%01%F6%00"},  // above U+FFFF: three escapes of its value
      {"\xFF" "a", "%FFa"},  // an invalid byte stands for itself
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(URLencode(in), want) << in;
}

TEST(UrlEncode, EncodeCheck) {
  // Accepted are text with "%" and "+" as well as the punctuation listed here; any space, "~",
  // query or fragment sign, quote, bracket, control character or non-ASCII byte makes the check
  // fail.
  for (const char* ok : {"", "abc-123", "100%", "a+b", "(x)", "/path/a.html", "!$'@_:\x7F"})
    EXPECT_TRUE(MP_EncodeCheck(ok)) << ok;
  for (const char* bad : {"a b", "a~b", "a&b", "k=v", "a?b", "a#b", "かな", "漢字", "a\"b", "a\tb",
                          "[x]", "a\\b", "a^b", "a`b", "{x}", "a|b", "a<b>", "a;b", "\xFF"})
    EXPECT_FALSE(MP_EncodeCheck(bad)) << bad;
}

TEST(UrlEncode, Utf8PathQueryAndFragment) {
  const std::pair<const char*, const char*> cases[] = {
      {"abc", "abc"},
      {"a+b", "a+b"},
      {"日本/語", "%E6%97%A5%E6%9C%AC/%E8%AA%9E"},
      {"日~本", "%E6%97%A5%7E%E6%9C%AC"},
      {"日本?x=1??y=2#top", "%E6%97%A5%E6%9C%AC?x=1?y=2#top"},
      {"日本?", "%E6%97%A5%E6%9C%AC?"},
      {"日本#a#b", "%E6%97%A5%E6%9C%AC#a"},
      {"a b?q=日 本", "a%20b?q=日 本"},  // the query goes as it is
      {"#", ""},                        // empty head, empty fragment
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(MG_URLencode_UTF8(in), want) << in;
}

// Setting 0 leaves the path alone, 1 encodes spaces, 2 also encodes non-ASCII as UTF-8; the
// unlisted setting 7 behaves like 0.
TEST(UrlEncode, RequestPathBySetting) {
  EXPECT_EQ(MG_URLEncode("/a b/c", 0), "/a b/c");
  EXPECT_EQ(MG_URLEncode("/a b/c d", 1), "/a%20b/c%20d");
  EXPECT_EQ(MG_URLEncode("/a b/日", 2), "/a%20b/%E6%97%A5");
  EXPECT_EQ(MG_URLEncode("/a b", 7), "/a b");
}

// Every byte outside letters, digits and "-._~" is escaped, including "@", "%" and line ends, so a
// login value arrives intact.
TEST(UrlEncode, ComponentEncodingKeepsLoginValuesIntact) {
  EXPECT_EQ(MG_URLEncode2("user@example.com"), "user%40example.com");
  EXPECT_EQ(MG_URLEncode2("p a%s&=+#?/"), "p%20a%25s%26%3D%2B%23%3F%2F");
  EXPECT_EQ(MG_URLEncode2("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(MG_URLEncode2("パス\r\n"), "%E3%83%91%E3%82%B9%0D%0A");
}

TEST(UrlEncode, PassThroughs) {
  EXPECT_EQ(MG_textcon(""), "");
  EXPECT_EQ(MG_textcon("15"), "15");
  // "&amp;lt;" decodes to "<": the "&lt;" produced by the first decoding is decoded again.
  EXPECT_EQ(MG_DecodeEscapeHTML("&amp;lt;b&gt;"), "<b>");
}

}  // namespace
}  // namespace yomi
