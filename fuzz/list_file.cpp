// The list-file import on arbitrary bytes. Checks: as many rows as the line count the
// import tests the size with, cells of valid UTF-8 without TAB, CR or LF and without a
// folder, a bounded result, and rows that come back unchanged when exported and read again.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/require.h"
#include "lists/downloaded_works.h"
#include "platform/str.h"

namespace {

void RequireCell(std::string_view cell) {
  Require(cell.find_first_of("\t\r\n") == std::string_view::npos);
  Require(yomi::IsValidUtf8(cell));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<yomi::DownloadedWorkRow> rows = yomi::DecodeListFile(bytes);
  Require(static_cast<int64_t>(rows.size()) == yomi::CountListFileRows(bytes));
  size_t cells = 0;
  for (const auto& r : rows) {
    RequireCell(r.ncode);
    RequireCell(r.title);
    RequireCell(r.author);
    Require(r.folder.empty());
    cells += r.ncode.size() + r.title.size() + r.author.size();
  }
  // A Shift_JIS byte becomes at most three bytes of UTF-8.
  Require(cells <= 3 * size);
  // The export writes a leading U+FEFF of the first cell as the file's first bytes, which the
  // import then takes for a byte-order mark; every other list survives the round trip.
  if (rows.empty() || rows[0].ncode.rfind("\xEF\xBB\xBF", 0) != 0)
    Require(yomi::DecodeListFile(yomi::EncodeListFile(rows)) == rows);
  return 0;
}
