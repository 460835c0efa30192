// The downloaded-works list without its window: the row type, the tab-separated list file
// and the filter over the remembered rows.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace yomi {

// One row of the downloaded-works list. Texts are valid UTF-8 as shown, except `folder`,
// which is the native path exactly as the file system gave it (it may hold bytes that are
// not UTF-8) so that the folder can still be opened. Rows read from the list file have no
// folder.
struct DownloadedWorkRow {
  std::string title;   // column 0: the folder that holds the episode files
  std::string author;  // column 1: that folder's parent
  std::string ncode;   // column 2
  std::string folder;  // column 3: native path of the title folder, empty for imported rows

  bool operator==(const DownloadedWorkRow&) const = default;
};

// The name the export proposes.
inline constexpr const char* kListFileName = "DLリスト.tsv";

// The bytes of a list file for `rows`: per row the N-code, TAB, the title, TAB, the author
// and CR LF, in UTF-8 without a byte-order mark. A TAB, CR or LF inside a cell would break
// the line apart, so each becomes a blank; invalid UTF-8 in a cell becomes U+FFFD.
std::string EncodeListFile(const std::vector<DownloadedWorkRow>& rows);

// Rows of a list file's bytes. The bytes are read as UTF-8 when they are valid UTF-8 (an
// optional UTF-8 byte-order mark is dropped), otherwise as Shift_JIS. Lines end at CR LF, LF
// or CR; a line end after the last line starts no further line, and no bytes give no rows.
// Fields are cut at TAB: field 1 is the N-code, 2 the title, 3 the author; missing fields
// leave their cells empty, a fourth and later field is dropped, an empty line gives an
// empty row. Folder paths stay empty.
std::vector<DownloadedWorkRow> DecodeListFile(std::string_view bytes);

// Largest list file the import reads, in bytes and in lines. A list of real works is a few
// hundred kilobytes; a file far larger is not a list (and would take the list widget
// gigabytes to show).
inline constexpr int64_t kMaxListFileBytes = 16 * 1024 * 1024;
inline constexpr int64_t kMaxListFileRows = 100000;

// The number of rows DecodeListFile gives for `bytes`, without decoding them.
int64_t CountListFileRows(std::string_view bytes);

enum class ListFileStatus { Ok, CannotOpen, TooLarge, CannotWrite };

// Reads and decodes a list file; `rows` is left empty on failure.
ListFileStatus ReadListFile(const std::string& path, std::vector<DownloadedWorkRow>& rows);
// Writes a list file, replacing an existing one only once the new one is complete.
ListFileStatus WriteListFile(const std::string& path, const std::vector<DownloadedWorkRow>& rows);

// Which column the filter searches.
enum class FilterColumn { None = -1, Title = 0, Author = 1, Ncode = 2 };

// The rows of `all`, in order, whose cell in `column` contains `text`, compared character
// by character without regard to letter case. The text is one string as typed: not trimmed,
// not split, no wildcards. An empty text gives every row; FilterColumn::None (no radio
// button on) gives none for a non-empty text. The folder path is never searched.
std::vector<DownloadedWorkRow> FilterRows(const std::vector<DownloadedWorkRow>& all,
                                          std::string_view text, FilterColumn column);

// "12 項目": the count label's text.
std::string CountLabelText(int64_t rows);

}  // namespace yomi
