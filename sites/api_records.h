// The novel API: request addresses, answers, the members of a work record and the texts
// and list rows built from them. Records are read without exceptions: a member a record
// lacks, or holds in an unexpected type, reads as the empty text or 0.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yomi::sites {

using Json = nlohmann::json;

// A member as text: a string as it is, a number as its decimal digits, anything else "".
std::string MemberText(const Json& record, const char* key);
// A member as a number (a numeric string counts), 0 when missing or of another type.
int64_t MemberCount(const Json& record, const char* key);
// "###,###" formatting of a count.
std::string FormatCount(int64_t n);
// JSON text written with replacement of invalid UTF-8.
std::string JsonText(const Json& node);

// The members of one work record, converted for display.
struct WorkFields {
  std::string title, writer, ncode;
  std::string allNo, length, point;   // formatted counts
  std::string updated, genre, keyword, end, story;  // genre and end as labels; story decoded
};
// `adult` picks "nocgenre" (adult sub-site label) over "genre".
WorkFields ReadWork(const Json& record, bool adult);

// Lines 1 to 12 and then `synopsis` (full form, beginning "【サイト】小説家になろう").
std::string InfoTextFull(const WorkFields& w, std::string_view synopsis);
// Lines 4 to 13 (short form, beginning "【最終更新日】"), synopsis = the decoded story.
std::string InfoTextShort(const WorkFields& w);

// Queue row of a registered Narou work: seven cells (columns 0 to 6).
std::vector<std::string> QueueRowCells(const Json& record, bool adult);
// Search result row: eight cells (columns 0 to 7); the mark (column 8) is the caller's.
std::vector<std::string> SearchRowCells(const Json& record, bool adult);
// "[{"allcount":1}," + the record + "]"
std::string OneWorkJson(const Json& record);

// The answer array of a lookup (plain JSON) or of a search / work-information request
// (one gzip member, inflated with the 32 MiB cap). Nothing when the body does not inflate,
// does not parse or is not an array.
std::optional<Json> ParseLookupAnswer(std::string_view body);
std::optional<Json> ParseGzipAnswer(std::string_view body);

// Request addresses.
std::string SearchAddress(std::string_view word, std::string_view notword, bool adult,
                          bool title, bool synopsis, bool writer, bool keyword);
std::string WorkInfoAddress(std::string_view ncode, bool adult);

}  // namespace yomi::sites
