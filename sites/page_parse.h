// Reading work pages, text-download forms and Kakuyomu tables of contents by cutting the
// page text at fixed markers. Nothing here touches a window; every function is pure.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace yomi::sites {

// ---- cutting ----
// Byte-exact: the text after the first `marker` up to the next one (or the end); "" when
// the marker does not occur.
std::string AfterB(std::string_view text, std::string_view marker);
// Byte-exact: the text in front of the first `marker`; the whole text when it does not occur.
std::string BeforeB(std::string_view text, std::string_view marker);
// The same two cuts ignoring letter case.
std::string AfterAnyCase(std::string_view text, std::string_view marker);
std::string BeforeAnyCase(std::string_view text, std::string_view marker);

// ---- work pages ----
struct WorkPageText {
  std::string title;
  std::string writer;
  std::string synopsis;
};
// Title, author and synopsis of a Narou work page (entity references decoded).
WorkPageText ParseNarouWorkPage(std::string_view page);
// Title, author and synopsis of a Kakuyomu work page (entity references decoded).
WorkPageText ParseKakuyomuWorkPage(std::string_view page);
// The id of the text-download page that `page` links to with the absolute `prefix`
// (e.g. "https://ncode.syosetu.com/txtdownload/top/ncode/"): the text after the prefix up to
// the next "/"; "" when the page has no such link.
std::string TxtDownloadId(std::string_view page, std::string_view prefix);

// ---- text-download form ----
// Lower-cases the form tags and attribute names the form parser looks for, wherever they
// occur in any letter case (" Action", "<Select", " Name", ...). Nothing else changes.
std::string NormaliseFormTags(std::string_view body);
// The value of the attribute that follows the first `key` (byte-exact): quoted or unquoted,
// ended by a double quote, ">" or (unquoted) a blank; at most 1001 bytes.
std::string HTMLsep(std::string_view text, std::string_view key);

struct EpisodeEntry {
  std::string number;   // column 1
  std::string title;    // column 2
  std::string url;      // column 3 (Kakuyomu only)
};

struct FormMenu {
  bool present = false;              // the form has a select of this name
  std::vector<std::string> labels;   // menu rows
  std::vector<std::string> values;   // values parallel to the rows
};

struct TextDownloadForm {
  std::string action;                // the form's action as written ("" when none)
  std::vector<EpisodeEntry> episodes;
  FormMenu hankaku, code, kaigyo;
};
// Reads a (normalised) text-download page: the form's action, the "no" select into
// episodes and the three option selects. A second select of the same menu name replaces the
// first one's rows and values, so rows and values always correspond.
TextDownloadForm ParseTextDownloadForm(std::string_view page);

// The Kakuyomu table of contents: one entry per episode item, numbered from 1, each link
// resolved against the work address. An episode item is a list item whose class attribute,
// wherever it stands in the tag, names the episode class among its classes; letter case and
// the blanks and line breaks inside the tag do not matter.
std::vector<EpisodeEntry> ParseKakuyomuToc(std::string_view page, std::string_view workUrl);

// ---- Kakuyomu work information ----
// The seven queue-row texts of a Kakuyomu work page: title, author, "", episodes,
// characters, the information text and `workUrl` unchanged. Values are the page's texts,
// not decoded.
std::vector<std::string> KakuyomuInfo(std::string_view page, std::string_view workUrl);

}  // namespace yomi::sites
