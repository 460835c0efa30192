#include "app/settings_pref.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "app/cipher.h"
#include "platform/paths.h"
#include "platform/str.h"

namespace {
std::unique_ptr<prefa> g_pref;
}  // namespace

prefa& Pref() {
  if (!g_pref) g_pref = std::make_unique<prefa>();
  return *g_pref;
}

prefa& NewPref() {
  g_pref = std::make_unique<prefa>();
  return *g_pref;
}

bool PrefExists() { return g_pref != nullptr; }

namespace yomi {

const char* const kDefaultHankakuList =
    "そのままにする\t数字のみ全角に変更\tアルファベットのみ全角に変更\t数字とアルファベットを全角に変更";
const char* const kDefaultCodeList = "UTF-8\tUnicode(UTF-16LE)\tSHIFT_JIS\tEUC-JP\tJIS";
const char* const kDefaultKaigyouList = "CR+LF\tCR\tLF";

namespace {

constexpr int kLineCount = 25;
constexpr const char* kFolderName = "pref";
constexpr const char* kFileName = "Yomitsugi.pref";
constexpr const char* kTempSuffix = ".tmp";
constexpr const char* kDownloadsFolderName = "Yomitsugi Downloads";
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// An integer line: decimal text truncated toward zero. Plain integers are taken exactly
// (a double would round values beyond 2^53); anything else ("12.9", "1e30", "nan") goes
// through the number parser, which truncates, clamps to the 64-bit range and reads NaN and
// non-numbers as 0.
int64_t ReadInt(std::string_view line) {
  size_t at = 0;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  std::string_view rest = line.substr(at);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
  if (ec == std::errc() && end != rest.data()) {
    bool fractionOrExponent =
        end != rest.data() + rest.size() && (*end == '.' || *end == 'e' || *end == 'E');
    if (!fractionOrExponent) return v;
  }
  return ValInt(line);
}

// CR and LF would split a value over two lines and shift every later line.
std::string OneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// Lines end in CR LF; a lone CR or LF also ends a line, so a file edited by hand reads too.
std::vector<std::string_view> FirstLines(std::string_view content, size_t count) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (lines.size() < count && pos < content.size()) {
    size_t end = content.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.push_back(content.substr(pos));
      break;
    }
    lines.push_back(content.substr(pos, end - pos));
    pos = end + ((content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n') ? 2 : 1);
  }
  lines.resize(count);
  return lines;
}

void FillDefaultRows(prefa& p) {
  if (p.Moji_HankakuList.empty()) p.Moji_HankakuList = kDefaultHankakuList;
  if (p.Moji_CodeList.empty()) p.Moji_CodeList = kDefaultCodeList;
  if (p.Moji_KaigyouList.empty()) p.Moji_KaigyouList = kDefaultKaigyouList;
}

// Creates the settings folder private to the user, and narrows an existing one that others
// could read (it holds the login values).
bool EnsurePrefFolder(const std::string& folder) {
  if (!PathExists(folder)) {
    if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if ((st.st_mode & 07777) != kFolderMode) ::chmod(folder.c_str(), kFolderMode);
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  if (!PathExists(path) || IsFolder(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string PrefFolderPath() { return JoinPath(ProgramFolder(), kFolderName); }
std::string PrefFilePath() { return JoinPath(PrefFolderPath(), kFileName); }

std::string PrefSerialize(const prefa& p) {
  using shiroango::MG_angoEncode;
  const std::string lines[kLineCount] = {
      "200",
      Str(p.MainWindowTop),
      Str(p.MainWindowLeft),
      Str(p.MainWindowWidth),
      Str(p.MainWindowHeight),
      Str(p.DLFolderCheck),
      OneLine(p.DLFolder),
      MG_angoEncode(p.UserID, shiroango::kKeyUserID),
      MG_angoEncode(p.Password, shiroango::kKeyPassword),
      MG_angoEncode(p.NarouCookie, shiroango::kKeyCookie),
      Str(p.FileType),
      Str(p.Arasuji),
      Str(p.DLtype),
      Str(p.FileName),
      OneLine(p.CustomFileName),
      Str(p.Seikihyogen),
      OneLine(p.SeikihyogenTextKensaku),
      OneLine(p.SeikihyogenTextOkikae),
      OneLine(p.Moji_HankakuList),
      Str(p.Moji_Hankaku),
      OneLine(p.Moji_CodeList),
      Str(p.Moji_Code),
      OneLine(p.Moji_KaigyouList),
      Str(p.Moji_Kaigyou),
      Str(p.UpdateCheck),
  };
  std::string out;
  for (const auto& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

void PrefParse(std::string_view content, prefa& p) {
  using shiroango::MG_angoDecode;
  auto l = FirstLines(content, kLineCount);
  // l[0] is the format line "200"; its value plays no part.
  p.MainWindowTop = ReadInt(l[1]);
  p.MainWindowLeft = ReadInt(l[2]);
  p.MainWindowWidth = ReadInt(l[3]);
  p.MainWindowHeight = ReadInt(l[4]);
  p.DLFolderCheck = ReadInt(l[5]);
  p.DLFolder = std::string(l[6]);
  p.UserID = MG_angoDecode(l[7], shiroango::kKeyUserID);
  p.Password = MG_angoDecode(l[8], shiroango::kKeyPassword);
  p.NarouCookie = MG_angoDecode(l[9], shiroango::kKeyCookie);
  p.FileType = ReadInt(l[10]);
  p.Arasuji = ReadInt(l[11]);
  p.DLtype = ReadInt(l[12]);
  p.FileName = ReadInt(l[13]);
  p.CustomFileName = std::string(l[14]);
  p.Seikihyogen = ReadInt(l[15]);
  p.SeikihyogenTextKensaku = std::string(l[16]);
  p.SeikihyogenTextOkikae = std::string(l[17]);
  p.Moji_HankakuList = std::string(l[18]);
  p.Moji_Hankaku = ReadInt(l[19]);
  p.Moji_CodeList = std::string(l[20]);
  p.Moji_Code = ReadInt(l[21]);
  p.Moji_KaigyouList = std::string(l[22]);
  p.Moji_Kaigyou = ReadInt(l[23]);
  p.UpdateCheck = ReadInt(l[24]);
  FillDefaultRows(p);
}

PrefReadStatus MP_PrefRead(prefa& p) {
  const std::string folder = PrefFolderPath();
  if (FolderLocked(folder)) return PrefReadStatus::Locked;
  EnsurePrefFolder(folder);

  std::string content;
  if (ReadWholeFile(PrefFilePath(), content)) {
    PrefParse(content, p);
    return PrefReadStatus::FromFile;
  }
  // No settings file (or one that cannot be read): the first-start defaults. The file
  // itself is made by the first write.
  const std::string downloads = JoinPath(ProgramFolder(), kDownloadsFolderName);
  if (!PathExists(downloads)) ::mkdir(downloads.c_str(), 0777);
  p.DLFolder = downloads;
  p.UpdateCheck = 1;
  p.Arasuji = 1;
  FillDefaultRows(p);
  return PrefReadStatus::Defaults;
}

bool MP_PrefWrite(const prefa& p) {
  const std::string folder = PrefFolderPath();
  if (FolderLocked(folder)) return false;
  if (!EnsurePrefFolder(folder)) return false;

  // Written beside the old file and renamed over it, so a crash or a full disk never
  // leaves a short settings file behind.
  const std::string target = PrefFilePath();
  const std::string temp = target + kTempSuffix;
  ::unlink(temp.c_str());  // a leftover of an earlier failed write
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, kFileMode) == 0 && WriteAll(fd, PrefSerialize(p)) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

std::string JoinRowList(const std::vector<std::string>& rows) {
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += '\t';
    for (char c : rows[i]) out += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
  }
  return out;
}

std::vector<std::string> SplitRowList(std::string_view list) {
  std::vector<std::string> rows;
  size_t pos = 0;
  for (;;) {
    size_t tab = list.find('\t', pos);
    if (tab == std::string_view::npos) {
      rows.emplace_back(list.substr(pos));
      return rows;
    }
    rows.emplace_back(list.substr(pos, tab - pos));
    pos = tab + 1;
  }
}

}  // namespace yomi
