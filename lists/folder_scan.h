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

// The N-code that a file name carries: the leftmost "N", four digits and two capital
// letters anywhere in the name, else the leftmost "N", four digits and one capital letter,
// else "". Case-sensitive: the download names its files with the N-code in capitals, so a
// lower-case "n1234ab" (a title or a user's own file) is no N-code. When the pattern engine
// fails, *engineError receives its message and the guess is "".
std::string GuessNcode(std::string_view name, std::string* engineError = nullptr);

// A file name as the guess sees it: through Shift_JIS and back to UTF-8. A character that
// Shift_JIS cannot hold (or a byte that is not UTF-8) becomes "?", so it can neither join
// nor split the characters around it into an N-code.
std::string ShiftJisRoundTrip(std::string_view name);

// The scan: walks the download folder, the author folders in it and the title folders in
// those, in the file system's listing order, and adds one row per folder in which a file
// name first yields an N-code not met before in this scan.
//  - hidden items (names starting with ".") and symbolic links are skipped;
//  - in a title folder (depth 2) a subfolder ends the walk of that folder;
//  - a file that adds a row ends the walk of the folder it lies in;
//  - a folder that cannot be read (permission denied, gone meanwhile) has no items.
class FolderScan {
 public:
  // `met` is the list of N-codes met so far (the window's record of the last scan); Run()
  // empties it first, and every added row appends its N-code.
  explicit FolderScan(std::vector<std::string>& met) : met_(met) {}

  // The whole scan of the folder at `root` (a native path; a relative one is taken from
  // the working folder). False, with no rows, when `root` names nothing that exists.
  bool Run(const std::string& root);

  // Walks one item at `depth` below the download folder (0 for the folder itself).
  void Walk(const std::string& path, int64_t depth);
  // Examines one file: true when it added a row.
  bool Check(const std::string& path);

  // Rows found, in walk order.
  std::vector<DownloadedWorkRow> rows;
  // Receives the pattern engine's message when the guess fails; by default nothing.
  std::function<void(const std::string&)> onEngineError;
  // Counts for the curious (tests, benchmark): folders opened and file names examined.
  int64_t foldersRead = 0;
  int64_t filesExamined = 0;

 private:
  void WalkOpen(int fd, const std::string& path, int64_t depth);
  std::vector<std::string>& met_;
  std::unordered_set<std::string> metIndex_;  // the same N-codes, for a constant-time test
};

}  // namespace yomi
