// Records of the novel API: member reading, the information texts, the row layouts, the
// answer parser and the request addresses.
#include <gtest/gtest.h>

#include "fakesite/fake_site.h"
#include "sites/api_records.h"

using namespace yomi::sites;
using yomi::fakesite::FakeSite;

namespace {
// Prefixes the name with "sites/" so every record is read from the fixture folder the site readers
// share, then parses the whole file text as one JSON value.
Json Record(const char* fixture) {
  return Json::parse(FakeSite::Fixture(std::string("sites/") + fixture));
}
}  // namespace

// The short text is the shared tail followed by the record's own synopsis; the full text puts
// site, title and writer lines in front of the same tail and appends the passed synopsis in place
// of the record's.
TEST(WorkRecord, FullAndShortTexts) {
  const Json rec = Record("api_record_n1234ab.json");
  // The second argument is the adult flag; false reads the record as a general work.
  const WorkFields w = ReadWork(rec, false);
  // Every information line ends in CRLF, and the tail ends with the synopsis heading so the
  // synopsis follows it directly.
  const std::string tail =
      "【最終更新日】2024-04-01 12:34:56\r\n"
      "【ジャンル】ハイファンタジー〔ファンタジー〕\r\n"
      "【キーワード】図書館 星 ファンタジー\r\n"
      "【ポイント】12,345pt\r\n"
      "【状態】連載中\r\n"
      "【全掲載部分数】全3部分\r\n"
      "【文字数】12,345文字\r\n"
      "\r\n"
      "【あらすじ】\r\n";
  // The synopsis is copied as it stands: its bare LF is not turned into CRLF and the characters <,
  // > and & are not escaped.
  EXPECT_EQ(InfoTextShort(w), tail + "谷の奥にある図書館。\nそこには<星>の本が眠っている。&");
  EXPECT_EQ(InfoTextFull(w, "SYN"),
            "【サイト】小説家になろう\r\n【タイトル】星降る谷の図書館\r\n【作者】月野しおり\r\n" + tail +
                "SYN");
}

// The adult flag decides which member names the genre: with true it comes from the record's
// nocgenre member.
TEST(WorkRecord, AdultReadsNocgenre) {
  const Json rec = Record("api_record_n5678cd.json");
  EXPECT_EQ(ReadWork(rec, true).genre, "ムーンライトノベルズ（女性向け）");
  // A missing member gives an empty value, not a dropped line, so the genre heading still appears
  // with nothing after it.
  EXPECT_EQ(ReadWork(rec, false).genre, "");  // no "genre" member: empty label, line kept
  EXPECT_EQ(ReadWork(rec, true).end, "完結済");
  EXPECT_NE(InfoTextShort(ReadWork(rec, false)).find("【ジャンル】\r\n"), std::string::npos);
}

// Each member has the wrong JSON type, to show how a value is read whatever its type.
TEST(WorkRecord, MissingAndWrongTypes) {
  const Json rec = Json::parse(
      R"({"title":12,"writer":null,"ncode":["x"],"general_all_no":"1234","length":1.5e3,
          "global_point":{"a":1},"end":"1","story":true})");
  const WorkFields w = ReadWork(rec, false);
  // A number where text is expected is written out as text.
  EXPECT_EQ(w.title, "12");
  EXPECT_EQ(w.writer, "");
  EXPECT_EQ(w.ncode, "");
  // A count given as the string "1234" is still read as a number and grouped in threes as "1,234";
  // the float 1.5e3 likewise becomes "1,500".
  EXPECT_EQ(w.allNo, "1,234");
  EXPECT_EQ(w.length, "1,500");
  // An object where a number is expected reads as zero.
  EXPECT_EQ(w.point, "0");
  // The string "1" in end gives the serialising state 連載中.
  EXPECT_EQ(w.end, "連載中");
  EXPECT_EQ(w.story, "");
  // Not an object at all.
  const WorkFields none = ReadWork(Json::array(), false);
  EXPECT_EQ(none.title, "");
  EXPECT_EQ(none.allNo, "0");
}

// The queue row holds seven cells: title, the N-code upper-cased, part count, grouped length, full
// information text and work address, whose host follows the adult flag.
TEST(Rows, QueueAndSearchLayouts) {
  const Json rec = Record("api_record_n1234ab.json");
  const auto q = QueueRowCells(rec, false);
  ASSERT_EQ(q.size(), 7u);
  EXPECT_EQ(q[0], "星降る谷の図書館");
  EXPECT_EQ(q[2], "N1234AB");
  EXPECT_EQ(q[3], "3");
  EXPECT_EQ(q[4], "12,345");
  EXPECT_EQ(q[5].rfind("【サイト】小説家になろう\r\n", 0), 0u);
  EXPECT_EQ(q[6], "https://ncode.syosetu.com/N1234AB/");
  EXPECT_EQ(QueueRowCells(rec, true)[6], "https://novel18.syosetu.com/N1234AB/");

  // The search row holds eight cells; cell 5 is the short text and cell 7 wraps the record as a
  // one-hit answer that parses back to the same record.
  const auto s = SearchRowCells(rec, false);
  ASSERT_EQ(s.size(), 8u);
  EXPECT_EQ(s[5].rfind("【最終更新日】", 0), 0u);
  EXPECT_EQ(s[7].rfind("[{\"allcount\":1},{", 0), 0u);
  const Json back = Json::parse(s[7]);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1], rec);
}

// A lookup answer must be a JSON array; HTML, empty text and a bare object are all rejected.
TEST(Answers, ParseAndReject) {
  const std::string json = R"([{"allcount":1},{"ncode":"N1"}])";
  ASSERT_TRUE(ParseLookupAnswer(json).has_value());
  EXPECT_EQ(ParseLookupAnswer(json)->size(), 2u);
  EXPECT_TRUE(ParseGzipAnswer(FakeSite::Gzip(json)).has_value());
  EXPECT_FALSE(ParseLookupAnswer("<html>").has_value());
  EXPECT_FALSE(ParseLookupAnswer("").has_value());
  EXPECT_FALSE(ParseLookupAnswer(R"({"allcount":0})").has_value());
  // ParseGzipAnswer needs gzip input: plain JSON, a stream cut in half and gzip of text that is
  // not JSON all give no answer.
  EXPECT_FALSE(ParseGzipAnswer(json).has_value());  // not gzip
  const std::string gz = FakeSite::Gzip(json);
  EXPECT_FALSE(ParseGzipAnswer(gz.substr(0, gz.size() / 2)).has_value());
  // GzipBomb is given 33,554,433, one more than 32 << 20 = 33,554,432.
  EXPECT_FALSE(ParseGzipAnswer(FakeSite::GzipBomb((size_t(32) << 20) + 1)).has_value());
  EXPECT_FALSE(ParseGzipAnswer(FakeSite::Gzip("not json")).has_value());
}

TEST(Answers, DeepNestingIsNoAnswer) {
  // Nested members a few levels deep are read; a record nested thousands of levels deep
  // would take writing it back as JSON (the search row keeps it) past the stack.
  auto nested = [](size_t depth) {
    // nested(20) puts 20 '[' and then 20 ']' as the value of member x of the record.
    return R"([{"allcount":1},{"ncode":"N1","x":)" + std::string(depth, '[') + std::string(depth, ']') + "}]";
  };
  const auto shallow = ParseLookupAnswer(nested(20));
  ASSERT_TRUE(shallow.has_value());
  EXPECT_EQ(SearchRowCells((*shallow)[1], false)[2], "N1");
  // A depth of 100000 is refused both as plain text and through gzip, before any writing back.
  EXPECT_FALSE(ParseLookupAnswer(nested(100000)).has_value());
  EXPECT_FALSE(ParseGzipAnswer(FakeSite::Gzip(nested(100000))).has_value());
}

TEST(Answers, AFloodOfValuesIsNoAnswer) {
  // A million values read; a few more than that (a few kilobytes of gzip) would take
  // gigabytes as a tree.
  auto flood = [](size_t n) {  // n values: the array, the count record, its number, zeros
    // The counted values are the outer array, the count object and its number, so the loop starts
    // at 3; flood(4) is [{"allcount":1},0], four values in all.
    std::string s = R"([{"allcount":1})";
    // Each zero adds two bytes, ",0", and the closing bracket one more, so the string grows only
    // once.
    s.reserve(s.size() + 2 * n + 2);
    for (size_t i = 3; i < n; ++i) s += ",0";
    return s + "]";
  };
  // Exactly 1 << 20 = 1,048,576 values are accepted; one more, sent through gzip, is refused.
  EXPECT_TRUE(ParseLookupAnswer(flood(size_t(1) << 20)).has_value());
  EXPECT_FALSE(ParseGzipAnswer(FakeSite::Gzip(flood((size_t(1) << 20) + 1))).has_value());
}

TEST(Addresses, SearchFiltersInOrder) {
  // The general and adult bases differ in endpoint and in the of list, where the adult one has ng
  // in place of bg-g.
  const std::string gBase =
      "https://api.syosetu.com/novelapi/api/?gzip=5&out=json&order=hyoka"
      "&of=t-n-w-s-bg-g-k-gf-gl-nt-e-ga-l-gp-nu";
  const std::string aBase =
      "https://api.syosetu.com/novel18api/api/?gzip=5&out=json&order=hyoka"
      "&of=t-n-w-s-ng-k-gf-gl-nt-e-ga-l-gp-nu";
  // Filters follow a fixed order, word then title, ex, wname, keyword and notword, each added only
  // when set; an empty notword adds nothing.
  EXPECT_EQ(SearchAddress("abc", "", false, true, false, false, false), gBase + "&word=abc&title=1");
  EXPECT_EQ(SearchAddress("abc", "", false, false, false, false, false), gBase + "&word=abc");
  // Search words are percent-encoded as UTF-8, blank as %20, & as %26, = as %3D and / as %2F, so
  // they cannot add parameters of their own.
  EXPECT_EQ(SearchAddress("星 谷&x=1", "魔/王", true, true, true, true, true),
            aBase +
                "&word=%E6%98%9F%20%E8%B0%B7%26x%3D1&title=1&ex=1&wname=1&keyword=1"
                "&notword=%E9%AD%94%2F%E7%8E%8B");
  EXPECT_EQ(WorkInfoAddress("N1234AB", false), gBase + "&word=N1234AB");
  // The N-code is encoded the same way, so "&of=x" stays inside the word value.
  EXPECT_EQ(WorkInfoAddress("n1&of=x", true), aBase + "&word=n1%26of%3Dx");
}
