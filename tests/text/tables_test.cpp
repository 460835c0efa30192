/*
 * Table-driven checks of fixed lookups and rewrites: widening of half-width digits and Latin
 * letters, labels for API codes, HTTP status texts, resolving a link against a page URL, and
 * turning a content type into a file extension. Every case lists an exact expected string; a key
 * that is not found gives an empty string rather than an error. Each table is walked in a loop
 * that prints the failing input alongside the mismatch.
 */
#include <gtest/gtest.h>

#include "text/api_codes.h"
#include "text/content_type.h"
#include "text/hankaku.h"
#include "text/http_util.h"

namespace yomi {
namespace {

TEST(Hankaku, WidensOnlyTheChosenClass) {
  // The sample mixes characters that no variant changes (a full-width letter, a half-width
  // katakana, a line end, punctuation, a hyphen) with digits and letters, so each variant must
  // touch only its own class.
  const std::string mixed = "Ab9 z0-Ｚ ｱ\r\n!";
  EXPECT_EQ(MG_HankakuToZenkakuSuji(mixed), "Ab９ z０-Ｚ ｱ\r\n!");
  EXPECT_EQ(MG_HankakuToZenkakuAB(mixed), "Ａｂ9 ｚ0-Ｚ ｱ\r\n!");
  EXPECT_EQ(MG_HankakuToZenkakuSujiAB(mixed), "Ａｂ９ ｚ０-Ｚ ｱ\r\n!");
  EXPECT_EQ(MG_HankakuToZenkakuSujiAB("AZaz09"), "ＡＺａｚ０９");
  EXPECT_EQ(MG_HankakuToZenkakuSujiAB(""), "");
  // An invalid byte passes through unchanged while the digit after it is still widened.
  EXPECT_EQ(MG_HankakuToZenkakuSujiAB("\xFF" "1"), "\xFF" "１");
  // A second pass changes nothing, since widened characters are not widened again.
  for (auto f : {MG_HankakuToZenkakuSuji, MG_HankakuToZenkakuAB, MG_HankakuToZenkakuSujiAB})
    EXPECT_EQ(f(f(mixed)), f(mixed));
}

TEST(ApiCodes, Labels) {
  EXPECT_EQ(MG_API_genre("101"), "異世界〔恋愛〕");
  EXPECT_EQ(MG_API_genre("401"), "VRゲーム〔SF〕");
  EXPECT_EQ(MG_API_genre("9801"), "ノンジャンル〔ノンジャンル〕");
  EXPECT_EQ(MG_API_genre("9999"), "その他〔その他〕");
  // Codes are matched exactly: padding, a leading zero, a code near a listed one, or a single
  // digit all miss.
  for (const char* miss : {"", "0101", " 101", "101 ", "9800", "1"}) EXPECT_EQ(MG_API_genre(miss), "") << miss;
  EXPECT_EQ(MG_API_end("0"), "完結済");
  EXPECT_EQ(MG_API_end("1"), "連載中");
  EXPECT_EQ(MG_API_end(""), "");
  EXPECT_EQ(MG_API_nocgenre("0"), "");
  EXPECT_EQ(MG_API_nocgenre("1"), "ノクターンノベルズ（男性向け）");
  EXPECT_EQ(MG_API_nocgenre("3"), "ムーンライトノベルズ（BL）");
  EXPECT_EQ(MG_API_nocgenre("4"), "ミッドナイトノベルズ（大人向け）");
  EXPECT_EQ(MG_API_nocgenre(""), "");
}

TEST(HttpUtil, StatusTexts) {
  EXPECT_EQ(MG_ErrorCode(404), "404 Not Found");
  EXPECT_EQ(MG_ErrorCode(407), "407 Proxy Authentication Required");
  EXPECT_EQ(MG_ErrorCode(417), "417 Expectation Failed");
  EXPECT_EQ(MG_ErrorCode(505), "505 HTTP Version Not Supported");
  // Codes outside the table, including success and redirect codes, 418, 0 and INT64_MIN, all give
  // an empty string.
  for (int64_t code : {int64_t{200}, int64_t{302}, int64_t{418}, int64_t{0}, int64_t{506}, INT64_MIN})
    EXPECT_EQ(MG_ErrorCode(code), "") << code;
}

TEST(HttpUtil, ResolvesLinksAgainstThePage) {
  struct {
    const char* base;
    const char* link;
    const char* want;
  } cases[] = {
      {"https://h/a/b/page.html", "../x.html", "https://h/a/x.html"},
      {"https://h/a/b/page.html", "../../x.html", "https://h/x.html"},
      {"https://h/a/b/page.html", "../../../x.html", "https://h/x.html"},
      {"https://h/a/b/page.html", "/x.html", "https://h/x.html"},
      {"https://h/a/b/page.html", "./x.html", "https://h/a/b/x.html"},
      {"https://h/a/b/page.html", "x.html", "https://h/a/b/x.html"},
      {"https://h/a/b/page.html", "", "https://h/a/b/"},
      {"https://h/a/b/page.html", "HTTPS://other/y", "HTTPS://other/y"},
      {"https://h/a/b/page.html", "http://other/y", "http://other/y"},
      {"https://h/a/b/page.html", "ftp://other/y", "https://h/a/b/ftp://other/y"},
      {"https://h/a/b/page.html", "//other/y", "https://h//other/y"},
      {"https://h/a/b/page.html", "?page=2", "https://h/a/b/?page=2"},
      {"https://h/a/b/page.html", "#top", "https://h/a/b/#top"},
      {"https://h/a/b/page.html", "../a/../b", "https://h/a/a/../b"},
      {"https://h/a/b/", "../x", "https://h/a/x"},
      {"https://h/a/b/", "x", "https://h/a/b/x"},
      {"https://h:8443/a/b", "/x", "https://h:8443/x"},
      {"https://h", "x", "https://h/x"},
      {"https://h", "../x", "https://h/x"},
      {"https://h/a/b?u=c/d", "x", "https://h/a/b?u=c/x"},
      {"nourl", "x", "nourl:///x"},
  };
  for (const auto& c : cases) EXPECT_EQ(MG_ConvertURLPath(c.base, c.link), c.want) << c.base << " + " << c.link;
}

TEST(ContentType, Extensions) {
  // Matching ignores case. A parameter defeats the fixed table ("text/html; charset=UTF-8" gives
  // empty), but for "image/" the subtype is returned as written, after an "x-" prefix is dropped,
  // so "image/png; q=1" keeps its parameter and "image/x-" gives empty. Fixed entries must match
  // whole: "video/vnd" gives "viv" while "video/vnd.vivo" gives nothing, and "vide/x-msvideo" is
  // listed as it stands.
  const std::pair<const char*, const char*> cases[] = {
      {"text/html", "html"},
      {"TEXT/HTML", "html"},
      {"application/x-gzip", "gz"},
      {"application/gzip", "gz"},
      {"application/ppt", "ppt"},
      {"audio/mpeg", "mp3"},
      {"video/mpeg", "mpg"},
      {"image/jpeg", "jpg"},
      {"image/x-ms-bmp", "bmp"},
      {"text/html; charset=UTF-8", ""},
      {"image/png; q=1", "png; q=1"},
      {"image/png", "png"},
      {"image/x-icon", "icon"},
      {"image/gif", "gif"},
      {"image/svg+xml", "svg+xml"},
      {"image/x-", ""},
      {"image/", ""},
      {"image", ""},
      {"IMAGE/PNG", "png"},
      {"application/octet-stream", ""},
      {"audio/ogg", ""},
      {"video/mp4", ""},
      {"video/vnd.vivo", ""},
      {"video/vnd", "viv"},
      {"font/woff", ""},
      {"", ""},
      {"vide/x-msvideo", "avi"},
      {"audio/x-pn-realaudio-plugin", "rpm"},
      {"audio/x-pn-realaudio", "rm"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(MG_ContentType(in), want) << in;
}

}  // namespace
}  // namespace yomi
