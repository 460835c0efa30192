// Names of the output files and folders of a download: the character replacement of titles,
// authors and subtitles, the file-name rules (fixed forms and the user's template with an
// optional regular-expression replacement), the synopsis file name and the episode number.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace yomi::dl {

// Replaces the nine characters a Windows file name cannot hold by their full-width forms,
// trims white space at both ends and shortens a long name. `folderPath`, when given and
// existing, counts towards the length (it is the folder that will hold the name).
std::string RepFileName(std::string_view name, const std::string* folderPath = nullptr);

// The episode number as used in file names: the leading decimal number of `text` written
// with at least five digits ("12" gives "00012", "" gives "00000").
std::string FormatEpisodeNumber(std::string_view text);

// A name without its last extension ("Vol.2" gives "Vol", "a..b" gives "a."; a name that
// ends in "." stays whole), padded with zeros in front to five bytes when 1 to 4 bytes long.
std::string PrepareName(std::string_view name);

struct LocalTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
LocalTime NowLocal();

// Everything the file-name rule reads besides its arguments.
struct NameSettings {
  std::string ncode;           // as typed or found
  std::string title;           // as stored (not replaced)
  std::string writer;          // as stored
  std::string customTemplate;  // "カスタムファイル名"
  bool regexOn = false;
  std::string regexPattern;    // "¥" stands for a backslash
  std::string regexReplacement;
  LocalTime now;
};

struct NameResult {
  std::string name;        // with ".txt" or ".pdf", not yet made safe for the file system
  std::string regexError;  // the engine's message when the user's pattern is malformed
};

// Types: 0 base, 1 subtitle, 2 subtitle + " " + base, 3 base + " " + subtitle, 4 template,
// any other: `name` as given. For a PDF, types 1 to 3 give base.
// A malformed user pattern leaves the template result unreplaced and reports the message.
NameResult MakeFileName(const NameSettings& s, std::string_view name, std::string_view subtitle,
                        int64_t type, bool pdf);

// The regular-expression replacement of file names: every match of `pattern` (with "¥" read
// as a backslash) replaced by `replacement`, in which "\1" and "$1" stand for a group.
// Returns nothing and sets *error for a malformed pattern.
std::optional<std::string> RegexReplaceAll(std::string_view text, std::string_view pattern,
                                           std::string_view replacement, bool caseSensitive,
                                           std::string* error);

// Which file-name type and subtitle the episode request gets for a row of the file-name
// menu (-1: no row selected).
struct NameChoice {
  int64_t type = 0;
  std::string subtitle;
};
NameChoice ChooseNameType(int menuRow, std::string_view subtitle);

// "#あらすじ_" + identifier + ".txt".
std::string SynopsisFileName(std::string_view ncode);

// The final guard for any name built from outside text: no path separators, control
// characters, "."/".." or empty names, at most 255 bytes. A trailing ".txt"/".pdf" extension
// is kept when the stem has to be cut.
std::string SafeOutputName(std::string_view name);

}  // namespace yomi::dl
