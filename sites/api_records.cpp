/*
 * Turns the novel API's work records into display fields, info texts and list rows, checks and
 * parses API answers, and builds request addresses. ReadWork reads every member through MemberText
 * or MemberCount, so a missing or mistyped member gives "" or 0 and nothing throws. Each row
 * builder calls ReadWork once and passes the same WorkFields to the info-text builders.
 * ParseGzipAnswer inflates the body and hands the text to ParseLookupAnswer, which builds the tree
 * only after a counting pass finds the text within its depth and value limits.
 */
#include "sites/api_records.h"

#include "platform/gzip.h"
#include "platform/str.h"
#include "sites/site_endpoints.h"
#include "text/api_codes.h"
#include "text/urlencode.h"

namespace yomi::sites {

std::string JsonText(const Json& node) {
  // Writes compact text with no indentation and keeps non-ASCII as UTF-8; invalid UTF-8 in a
  // string becomes U+FFFD instead of throwing.
  return node.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string MemberText(const Json& record, const char* key) {
  if (!record.is_object()) return "";
  auto it = record.find(key);
  if (it == record.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  // A number goes through JsonText, so the integer 1234 gives "1234"; booleans, null, arrays and
  // objects fall through to "".
  if (it->is_number_integer() || it->is_number_unsigned() || it->is_number_float())
    return JsonText(*it);
  return "";
}

int64_t MemberCount(const Json& record, const char* key) {
  if (!record.is_object()) return 0;
  auto it = record.find(key);
  if (it == record.end()) return 0;
  if (it->is_number_integer()) return it->get<int64_t>();
  // Calling get<int64_t> on an unsigned value above the signed range would wrap, so it goes
  // through double and is clamped to INT64_MAX.
  if (it->is_number_unsigned()) return ClampToInt64(static_cast<double>(it->get<uint64_t>()));
  if (it->is_number_float()) return ClampToInt64(it->get<double>());
  // ValInt stops at the first character that does not fit, so "12abc" counts as 12.
  if (it->is_string()) return ValInt(it->get<std::string>());
  return 0;
}

std::string FormatCount(int64_t n) { return FormatThousands(n); }

WorkFields ReadWork(const Json& record, bool adult) {
  WorkFields w;
  w.title = MemberText(record, "title");
  w.writer = MemberText(record, "writer");
  w.ncode = MemberText(record, "ncode");
  // For example, a general_all_no of 1234 becomes "1,234", and a missing member becomes "0".
  w.allNo = FormatCount(MemberCount(record, "general_all_no"));
  w.length = FormatCount(MemberCount(record, "length"));
  w.point = FormatCount(MemberCount(record, "global_point"));
  w.updated = MemberText(record, "novelupdated_at");
  w.genre = adult ? MG_API_nocgenre(MemberText(record, "nocgenre"))
                  : MG_API_genre(MemberText(record, "genre"));
  w.keyword = MemberText(record, "keyword");
  w.end = MG_API_end(MemberText(record, "end"));
  w.story = MG_DecodeEscapeHTML(MemberText(record, "story"));
  return w;
}

namespace {

// Both info forms share these lines. Each line ends in CRLF, a blank line comes before the
// synopsis heading, and the synopsis is appended with no line end after it.
std::string LinesFrom4(const WorkFields& w, std::string_view synopsis) {
  std::string t;
  t += "【最終更新日】" + w.updated + "\r\n";
  t += "【ジャンル】" + w.genre + "\r\n";
  t += "【キーワード】" + w.keyword + "\r\n";
  t += "【ポイント】" + w.point + "pt\r\n";
  t += "【状態】" + w.end + "\r\n";
  t += "【全掲載部分数】全" + w.allNo + "部分\r\n";
  t += "【文字数】" + w.length + "文字\r\n";
  t += "\r\n";
  t += "【あらすじ】\r\n";
  t += synopsis;
  return t;
}

}  // namespace

std::string InfoTextFull(const WorkFields& w, std::string_view synopsis) {
  std::string t = "【サイト】小説家になろう\r\n";
  t += "【タイトル】" + w.title + "\r\n";
  t += "【作者】" + w.writer + "\r\n";
  return t + LinesFrom4(w, synopsis);
}

std::string InfoTextShort(const WorkFields& w) { return LinesFrom4(w, w.story); }

std::vector<std::string> QueueRowCells(const Json& record, bool adult) {
  const WorkFields w = ReadWork(record, adult);
  // Cells in column order: title, writer, ncode, episode count, length, full info text with the
  // story as synopsis, work address.
  return {w.title, w.writer, w.ncode, w.allNo, w.length, InfoTextFull(w, w.story),
          WorkAddress(w.ncode, adult)};
}

std::vector<std::string> SearchRowCells(const Json& record, bool adult) {
  const WorkFields w = ReadWork(record, adult);
  // The eighth cell holds the record wrapped as a one-record answer, so it can be parsed again
  // like an answer array.
  return {w.title, w.writer, w.ncode, w.allNo, w.length, InfoTextShort(w),
          WorkAddress(w.ncode, adult), OneWorkJson(record)};
}

std::string OneWorkJson(const Json& record) {
  return "[{\"allcount\":1}," + JsonText(record) + "]";
}

namespace {

// Walks an answer without building it and stops at the first limit it passes. An answer is
// an array of at most a few hundred flat records. Nesting far deeper is no answer: writing
// a record back as JSON recurses once per level and would run out of stack. Nor is a flood
// of values: 32 MiB of "[]," would take gigabytes as a tree.
class AnswerLimits : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  // The container itself also counts as a value. Depth rises on entry, so the 33rd nested level
  // makes the walk fail.
  bool start_object(std::size_t) override { return Value() && ++depth_ <= kMaxDepth; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return --depth_, true; }
  bool start_array(std::size_t) override { return Value() && ++depth_ <= kMaxDepth; }
  bool end_array() override { return --depth_, true; }
  // When any callback returns false, sax_parse stops and returns false. Returning false here also
  // rejects malformed text.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  static constexpr int kMaxDepth = 32;
  // That is 1,048,576 values, counting every scalar and every container.
  static constexpr size_t kMaxValues = size_t(1) << 20;
  bool Value() { return ++values_ <= kMaxValues; }
  int depth_ = 0;
  size_t values_ = 0;
};

}  // namespace

std::optional<Json> ParseLookupAnswer(std::string_view body) {
  AnswerLimits limits;
  // The body is parsed twice. With allow_exceptions false, the second parse gives a discarded
  // value instead of throwing.
  if (!Json::sax_parse(body.begin(), body.end(), &limits)) return std::nullopt;
  Json j = Json::parse(body.begin(), body.end(), nullptr, false);
  // A top-level object or scalar is rejected even when it parses.
  if (j.is_discarded() || !j.is_array()) return std::nullopt;
  return j;
}

std::optional<Json> ParseGzipAnswer(std::string_view body) {
  std::string text;
  if (Gunzip(body, text) != GzipResult::Ok) return std::nullopt;
  return ParseLookupAnswer(text);
}

std::string SearchAddress(std::string_view word, std::string_view notword, bool adult,
                          bool title, bool synopsis, bool writer, bool keyword) {
  // "&word=" is always present, even when empty. Each flag is added only when true, and notword
  // only when it is non-empty; both values go through QueryValue.
  std::string url = SearchBase(adult) + FieldList(adult) + "&word=" + QueryValue(word);
  if (title) url += "&title=1";
  if (synopsis) url += "&ex=1";
  if (writer) url += "&wname=1";
  if (keyword) url += "&keyword=1";
  if (!notword.empty()) url += "&notword=" + QueryValue(notword);
  return url;
}

std::string WorkInfoAddress(std::string_view ncode, bool adult) {
  // The work is looked up as a search whose word is its N-code, with the same base and field list
  // as a search.
  return SearchBase(adult) + FieldList(adult) + "&word=" + QueryValue(ncode);
}

}  // namespace yomi::sites
