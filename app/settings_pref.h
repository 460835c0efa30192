// The settings record and its file.
//
// All settings of the program live in one record of class `prefa`, reached through
// `Pref()`. Other code reads and writes its fields directly. The record is filled from
// "pref/Yomitsugi.pref" beside the program once at start and written back whole every time
// settings are saved.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Field order is the record's declared order. Integers are signed 64-bit; a new record has
// every number 0 and every text empty.
class prefa {
 public:
  int64_t HrefCheck = 0;
  int64_t RedirectCheck = 0;
  int64_t SameFileName = 0;        // set to 2 by every download start; nothing reads it
  int64_t KakuchoshiSuisoku = 0;
  int64_t KakuchoshiHogo = 0;
  int64_t ModifiedDate = 0;
  int64_t RefererCheck = 0;        // never set; read by the episode requests' referer choice
  std::string Referer;             // never set; read by the same choice
  int64_t TimeOut = 0;             // never set; time-out of the synchronous requests
  int64_t DLFolderCheck = 0;       // file line 6
  std::string DLFolder;            // line 7: native path of the download folder
  int64_t GuessFileName = 0;       // never set; read by the page-fetch socket
  std::string UserID;              // line 8, enciphered
  std::string Password;            // line 9, enciphered
  std::string NarouCookie;         // line 10, enciphered
  int64_t MainWindowTop = 0;       // line 2
  int64_t MainWindowLeft = 0;      // line 3
  int64_t MainWindowWidth = 0;     // line 4
  int64_t MainWindowHeight = 0;    // line 5
  double DownloadSize = 0.0;
  int64_t DirectoryDownload = 0;
  int64_t URLEncodeCheck = 0;      // never set; read by the request-path encoder
  int64_t FileName = 0;            // line 14: file-name mode 0..4
  int64_t FileType = 0;            // line 11: 0 text files, 1 PDF
  int64_t Arasuji = 0;             // line 12: 1 writes the synopsis file
  int64_t DLtype = 0;              // line 13: download mode 0..2
  std::string CustomFileName;      // line 15
  int64_t Seikihyogen = 0;         // line 16
  std::string SeikihyogenTextKensaku;  // line 17
  std::string SeikihyogenTextOkikae;   // line 18
  int64_t Moji_Hankaku = 0;        // line 20: selected row of the half-width menu
  int64_t Moji_Code = 0;           // line 22: selected row of the encoding menu
  int64_t Moji_Kaigyou = 0;        // line 24: selected row of the line-ending menu
  std::string Moji_HankakuList;    // line 19: rows joined by TAB
  std::string Moji_CodeList;       // line 21
  std::string Moji_KaigyouList;    // line 23
  int64_t UpdateCheck = 0;         // line 25: 1 announces a newer version
};

// The one settings record of the run. NewPref() makes a fresh record (every field 0 or
// empty) and returns it; Pref() returns the current one (making it on first use).
// PrefExists() tells whether a record was made (a second copy quits before that and must
// not write the file).
prefa& Pref();
prefa& NewPref();
bool PrefExists();

namespace yomi {

// Message shown when the settings folder is write-protected at start; the program then ends.
inline constexpr const char* kPrefLockedMessage =
    "メディアがロックされています。初期設定を作れないため起動できませんでした";

// Default rows of the three character menus, already joined by TAB.
extern const char* const kDefaultHankakuList;
extern const char* const kDefaultCodeList;
extern const char* const kDefaultKaigyouList;

// "<program folder>/pref" and "<program folder>/pref/Yomitsugi.pref".
std::string PrefFolderPath();
std::string PrefFilePath();

enum class PrefReadStatus {
  FromFile,  // the record was filled from the settings file
  Defaults,  // no (readable) settings file: the record holds the first-start defaults
  Locked,    // the "pref" folder is write-protected: show kPrefLockedMessage and quit
};

// Fills `p` from the settings file, or with the first-start defaults (creating the folder
// "Yomitsugi Downloads" beside the program) when there is none. Creates the "pref" folder
// (mode 0700) when it is missing. On Locked nothing else is done and `p` is untouched.
PrefReadStatus MP_PrefRead(prefa& p);

// Writes every stored field of `p` to the settings file: a temporary file (mode 0600) in
// the "pref" folder (mode 0700) renamed over the old one. Returns true only when the file
// was written; on false (locked folder, disk error) the previous file is left as it was.
bool MP_PrefWrite(const prefa& p);

// The file's content as text (25 lines, CR LF after each) and back; the file functions
// above use these. Parsing reads the first 25 lines, missing lines read as empty, and fills
// empty row lists with the default rows.
std::string PrefSerialize(const prefa& p);
void PrefParse(std::string_view content, prefa& p);

// Row lists of the character menus: rows joined with one TAB between them. A TAB, CR or
// LF inside a row becomes a blank so that the list splits back into the same rows.
std::string JoinRowList(const std::vector<std::string>& rows);
// Split at every TAB: n TABs give n + 1 rows (an empty list gives one empty row).
std::vector<std::string> SplitRowList(std::string_view list);

}  // namespace yomi
