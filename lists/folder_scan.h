// The walk of the download folder that finds the works already downloaded, and the guess of
// a work's N-code from an episode file's name.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "lists/downloaded_works.h"

namespace yomi {

// The N-code that a name carries: the leftmost "N", four digits and two capital letters
// anywhere in the name, else the leftmost "N", four digits and one capital letter, else "".
// Case-sensitive and ASCII only: the download names its files with the N-code in capitals,
// so a lower-case "n1234ab" (a title or a user's own file) is no N-code, and neither are
// full-width letters and digits. The result is what a search for the two patterns
// "N\d{4}[A-Z][A-Z]" and "N\d{4}[A-Z]" gives, also on bytes that are not UTF-8.
std::string GuessNcode(std::string_view name);

// A file name as the guess sees it: through Shift_JIS and back to UTF-8. A character that
// Shift_JIS cannot hold (or a byte that is not UTF-8) becomes "?", so it can neither join
// nor split the characters around it into an N-code; a Unicode tag character (U+E0000 to
// U+E007F) is dropped by the converter, so the characters on its two sides close up.
std::string ShiftJisRoundTrip(std::string_view name);

// Whether a file name can yield an N-code through the round trip. False only for names
// that cannot: the round trip keeps every ASCII character in place, turns no other
// character into an ASCII letter or digit and drops none but the tag characters, so without
// a tag character an N-code after the round trip stands in the name's own bytes already.
bool MayHoldNcode(std::string_view name);

// The N-code that the scan takes from a file name: the guess on the name's round trip. A
// name that cannot hold one is answered without the round trip.
std::string FileNameNcode(std::string_view name);

// A file-system item made from a native path: the absolute, normalised path of something
// that exists (a relative path is taken from the working folder), or "" when none can be
// made. Items are passed around as such paths; "" is no item.
std::string MakeFolderItem(const std::string& nativePath);

// The scan: walks the download folder, the author folders in it and the title folders in
// those, in the file system's listing order, and adds one row per folder in which a file
// name first yields an N-code not met before in this scan.
//  - hidden items (names starting with ".") and symbolic links are skipped;
//  - in a title folder (depth 2) a subfolder ends the walk of that folder;
//  - a file that adds a row ends the walk of the folder it lies in;
//  - a folder that cannot be read (permission denied, gone meanwhile) has no items.
class FolderScan {
 public:
  // `met` is the list of N-codes met so far (the window's record of the last scan); every
  // added row appends its N-code, and an N-code already in it adds no row.
  explicit FolderScan(std::vector<std::string>& met);

  // The walk of one item at `depth` below the download folder (0 for the folder itself):
  // an item that is not a folder is examined and the walk ends; a folder's items are
  // visited as described above. Every file goes through `itemCheck`.
  void FolderItem(const std::string& item, int64_t depth);
  // The examination of one item: false when there is no item or it is a folder, or when
  // its name yields no N-code or one met before; otherwise records the N-code, appends the
  // row to `rows` and answers true. `listedAsFile`: the walk met the item as a file, so it
  // is known to be no folder and the file system is not asked again.
  bool ItemCheck(const std::string& item, bool listedAsFile = false);

  // The examination the walk applies to every file it meets, each one listed as a file;
  // ItemCheck when unset. The main window routes it through its own examination, which
  // calls ItemCheck.
  std::function<bool(const std::string& file)> itemCheck;

  // Rows found, in walk order.
  std::vector<DownloadedWorkRow> rows;
  // Counts for the curious (tests, benchmark): folders opened and file names examined.
  int64_t foldersRead = 0;
  int64_t filesExamined = 0;

 private:
  void WalkOpen(int fd, const std::string& path, int64_t depth);
  bool Examine(const std::string& file);
  std::vector<std::string>& met_;
  std::unordered_set<std::string> metIndex_;  // the same N-codes, for a constant-time test
};

}  // namespace yomi
