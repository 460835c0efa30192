// The settings record and its file "pref/Yomitsugi.pref" beside the program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/cipher.h"
#include "app/settings_pref.h"
#include "platform/paths.h"

namespace fs = std::filesystem;
using namespace yomi;

namespace {

// Each test gets a fresh temporary folder as the program folder; the pref folder and file are made
// under it and everything is removed afterwards.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place and creates the folder with mode 0700, hence the chmod
    // below.
    char tmpl[] = "/tmp/yomi_pref_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ::chmod(dir_.c_str(), 0755);  // reachable by the unprivileged child of the lock tests
    // From here the pref paths resolve under dir_.
    SetProgramFolderForTest(dir_);
  }
  // Owner permissions are added back to every entry first, so a test that stopped with a folder
  // still locked can be removed. The error_code overloads keep TearDown from throwing.
  void TearDown() override {
    SetProgramFolderForTest("");
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(dir_, ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  std::string PrefDir() const { return dir_ + "/pref"; }
  std::string PrefFile() const { return dir_ + "/pref/Yomitsugi.pref"; }

  // Binary mode keeps CR LF pairs as written, so line checks see the real bytes.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Writes the exact bytes given; the pref folder gets default permissions, unlike the ones
  // MP_PrefWrite sets.
  void PutFile(const std::string& content) {
    fs::create_directories(PrefDir());
    std::ofstream(PrefFile(), std::ios::binary) << content;
  }
  // Joins lines with CR LF after each.
  static std::string Lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
  }
  // Splits on CR LF only. A final CR LF adds no empty element, and text after the last pair
  // becomes the last element: "a\r\nb" gives {"a","b"}, while "a\r\n" gives {"a"}.
  static std::vector<std::string> SplitCrlf(const std::string& s) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (size_t e; (e = s.find("\r\n", pos)) != std::string::npos; pos = e + 2) out.push_back(s.substr(pos, e - pos));
    if (pos < s.size()) out.push_back(s.substr(pos));
    return out;
  }
  // 25 valid lines; individual lines can then be replaced.
  static std::vector<std::string> ValidLines() {
    // Order, as the tests use it: 0 is the format line, 1 to 4 are window top, left, width and
    // height, 6 is the download folder, 7 to 9 are the enciphered login values, 18 is the Hankaku
    // row list, 22 is the Kaigyou row list and 24 is UpdateCheck.
    return {"200", "10", "20", "800", "600", "1", "/data/novels",
            shiroango::MG_angoEncode("me@example.jp", shiroango::kKeyUserID),
            shiroango::MG_angoEncode("secret", shiroango::kKeyPassword),
            shiroango::MG_angoEncode("userl=abc", shiroango::kKeyCookie),
            "1", "0", "2", "4", "$[ncode]", "1", "(\\d+)", "#$1", "A\tB", "1", "UTF-8", "0", "LF", "0", "0"};
  }
  // Keeps the permission bits and the setuid, setgid and sticky bits. The stat result is not
  // checked, so a missing path reads as 0.
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
  }

  // Runs `fn` where a read-only folder really is read-only: in a child process without
  // root's override of file permissions when the tests run as root. Returns fn's result.
  static int AsUnprivileged(const std::function<int()>& fn) {
    // Without root the permissions already apply, so fn runs in this process.
    if (::geteuid() != 0) return fn();
    pid_t pid = ::fork();
    // The group is dropped before the user, because after setuid the process may no longer change
    // its group. _exit skips the test framework's exit handlers in the child.
    if (pid == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
      ::_exit(fn());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 98 means the child did not exit normally (for example, a signal) and 99 means the privilege
    // drop failed; both lie outside fn's own codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
  }

  std::string dir_;
};

// Holds extremes for the round trip: both int64 limits, 2^53+1, a 101-byte password (the longest
// the cipher restores), Japanese text, a negative index and a row list with an empty middle row.
prefa FullRecord() {
  prefa p;
  p.MainWindowTop = -12;
  p.MainWindowLeft = INT64_MIN;
  p.MainWindowWidth = INT64_MAX;
  // Reading this back exactly shows that the integer is not carried through a double.
  p.MainWindowHeight = 9007199254740993LL;  // not representable as a double
  p.DLFolderCheck = 1;
  p.DLFolder = "/home/ユーザー/小説 フォルダ";
  p.UserID = "ユーザー@example.jp";
  p.Password = std::string(101, 'p');
  p.NarouCookie = "userl=0123456789abcdef%3C%3E";
  p.FileType = 1;
  p.Arasuji = 0;
  p.DLtype = 2;
  p.FileName = 4;
  p.CustomFileName = "$[ncode]_$[number]_$[title]  $[subtitle]";
  p.Seikihyogen = 1;
  p.SeikihyogenTextKensaku = "^(第\\d+話)\\s*";
  p.SeikihyogenTextOkikae = "\\1_";
  p.Moji_HankakuList = "そのままにする";
  p.Moji_Hankaku = -1;
  p.Moji_CodeList = "UTF-8\tSHIFT_JIS\tJIS";
  p.Moji_Code = 1;
  p.Moji_KaigyouList = "CR+LF\t\tLF";  // an empty middle row
  p.Moji_Kaigyou = 2;
  p.UpdateCheck = 0;
  return p;
}

}  // namespace

// NewPref resets the one shared record in place; the reference stays the same and the old values
// are gone.
TEST(PrefRecord, NewRecordIsEmptyAndShared) {
  prefa& a = NewPref();
  EXPECT_TRUE(PrefExists());
  EXPECT_EQ(&a, &Pref());
  a.UserID = "x";
  a.TimeOut = 7;
  prefa& b = NewPref();
  EXPECT_EQ(b.UserID, "");
  EXPECT_EQ(b.TimeOut, 0);
  EXPECT_EQ(b.DownloadSize, 0.0);
  EXPECT_EQ(&b, &Pref());
}

// With no file, the read reports Defaults, creates the pref folder as 0700 and the download
// folder, and fills only some fields.
TEST_F(SettingsFile, FirstStartDefaults) {
  prefa p;
  EXPECT_EQ(MP_PrefRead(p), PrefReadStatus::Defaults);
  EXPECT_TRUE(IsFolder(PrefDir()));
  EXPECT_EQ(Mode(PrefDir()), 0700u);
  EXPECT_FALSE(PathExists(PrefFile()));  // made by the first write only
  EXPECT_EQ(p.DLFolder, dir_ + "/Yomitsugi Downloads");
  EXPECT_TRUE(IsFolder(p.DLFolder));
  EXPECT_EQ(p.Arasuji, 1);
  EXPECT_EQ(p.UpdateCheck, 1);
  EXPECT_EQ(p.Moji_HankakuList, kDefaultHankakuList);
  EXPECT_EQ(p.Moji_CodeList, kDefaultCodeList);
  EXPECT_EQ(p.Moji_KaigyouList, kDefaultKaigyouList);
  EXPECT_EQ(SplitRowList(p.Moji_HankakuList).size(), 4u);
  EXPECT_EQ(SplitRowList(p.Moji_CodeList),
            (std::vector<std::string>{"UTF-8", "Unicode(UTF-16LE)", "SHIFT_JIS", "EUC-JP", "JIS"}));
  EXPECT_EQ(SplitRowList(p.Moji_KaigyouList), (std::vector<std::string>{"CR+LF", "CR", "LF"}));
  EXPECT_EQ(p.MainWindowWidth, 0);
  EXPECT_EQ(p.UserID, "");
  EXPECT_EQ(p.FileName, 0);
  EXPECT_EQ(p.Moji_Code, 0);
}

// The write sets the format line itself (200); each of the 25 lines ends in CR LF.
TEST_F(SettingsFile, WriteThenReadGivesEveryStoredField) {
  prefa p = FullRecord();
  p.HrefCheck = 5;  // not stored: comes back as 0
  p.SameFileName = 2;
  p.Referer = "https://example.jp/";
  p.DownloadSize = 3.5;
  ASSERT_TRUE(MP_PrefWrite(p));

  const std::string raw = Slurp(PrefFile());
  auto lines = SplitCrlf(raw);
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");
  EXPECT_EQ(lines[0], "200");
  EXPECT_EQ(lines[1], "-12");
  EXPECT_EQ(lines[2], "-9223372036854775808");
  EXPECT_EQ(lines[6], p.DLFolder);
  EXPECT_EQ(raw.find("example.jp"), std::string::npos);  // login values never in plain text
  EXPECT_EQ(raw.find("userl="), std::string::npos);
  EXPECT_EQ(Mode(PrefFile()), 0600u);
  EXPECT_EQ(Mode(PrefDir()), 0700u);

  prefa q;
  // A non-stored field is preset to show that the read leaves it as it was.
  q.HrefCheck = 9;
  ASSERT_EQ(MP_PrefRead(q), PrefReadStatus::FromFile);
  EXPECT_EQ(q.MainWindowTop, p.MainWindowTop);
  EXPECT_EQ(q.MainWindowLeft, p.MainWindowLeft);
  EXPECT_EQ(q.MainWindowWidth, p.MainWindowWidth);
  EXPECT_EQ(q.MainWindowHeight, p.MainWindowHeight);
  EXPECT_EQ(q.DLFolderCheck, p.DLFolderCheck);
  EXPECT_EQ(q.DLFolder, p.DLFolder);
  EXPECT_EQ(q.UserID, p.UserID);
  EXPECT_EQ(q.Password, p.Password);
  EXPECT_EQ(q.NarouCookie, p.NarouCookie);
  EXPECT_EQ(q.FileType, p.FileType);
  EXPECT_EQ(q.Arasuji, p.Arasuji);
  EXPECT_EQ(q.DLtype, p.DLtype);
  EXPECT_EQ(q.FileName, p.FileName);
  EXPECT_EQ(q.CustomFileName, p.CustomFileName);
  EXPECT_EQ(q.Seikihyogen, p.Seikihyogen);
  EXPECT_EQ(q.SeikihyogenTextKensaku, p.SeikihyogenTextKensaku);
  EXPECT_EQ(q.SeikihyogenTextOkikae, p.SeikihyogenTextOkikae);
  EXPECT_EQ(q.Moji_HankakuList, p.Moji_HankakuList);  // a single row stays a single row
  EXPECT_EQ(q.Moji_Hankaku, p.Moji_Hankaku);
  EXPECT_EQ(q.Moji_CodeList, p.Moji_CodeList);
  EXPECT_EQ(q.Moji_Code, p.Moji_Code);
  EXPECT_EQ(q.Moji_KaigyouList, p.Moji_KaigyouList);
  EXPECT_EQ(q.Moji_Kaigyou, p.Moji_Kaigyou);
  EXPECT_EQ(q.UpdateCheck, p.UpdateCheck);
  // Only the file's own lines are touched by a read.
  EXPECT_EQ(q.HrefCheck, 9);
  EXPECT_EQ(q.SameFileName, 0);
  EXPECT_EQ(q.Referer, "");

  // Writing the same record again gives the same bytes.
  ASSERT_TRUE(MP_PrefWrite(q));
  // Write and read are exact inverses for stored fields, so the second file is byte-identical.
  EXPECT_EQ(Slurp(PrefFile()), raw);
}

// Each text goes into both the width line and the UpdateCheck line. Fractions truncate toward zero
// ("-3.7" gives -3), a leading number is kept ("7abc" gives 7), out-of-range values saturate, NaN
// and non-numbers give 0 and "&h10" reads as hexadecimal 16.
TEST_F(SettingsFile, IntegerLines) {
  struct Case { std::string text; int64_t want; };
  const std::vector<Case> cases = {
      {"12.9", 12}, {"-3.7", -3}, {"abc", 0}, {"", 0}, {"  42", 42}, {"7abc", 7},
      {"1e30", INT64_MAX}, {"-1e30", INT64_MIN}, {"nan", 0}, {"NaN", 0}, {"-0", 0},
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
      {"99999999999999999999", INT64_MAX}, {"9007199254740993", 9007199254740993LL},
      {"1.5e3", 1500}, {"1e400", INT64_MAX}, {"-1e400", INT64_MIN}, {"&h10", 16},
  };
  for (const auto& c : cases) {
    auto lines = ValidLines();
    lines[3] = c.text;   // MainWindowWidth
    lines[24] = c.text;  // UpdateCheck
    PutFile(Lines(lines));
    prefa p;
    ASSERT_EQ(MP_PrefRead(p), PrefReadStatus::FromFile);
    EXPECT_EQ(p.MainWindowWidth, c.want) << "\"" << c.text << "\"";
    EXPECT_EQ(p.UpdateCheck, c.want) << "\"" << c.text << "\"";
  }
}

TEST_F(SettingsFile, ShortLongAndOddFiles) {
  {  // 24 lines: the option line is missing and reads 0
    auto lines = ValidLines();
    // The last line is set to 1 and then dropped, so a 0 can only come from its absence.
    lines[24] = "1";
    lines.pop_back();
    PutFile(Lines(lines));
    prefa p;
    ASSERT_EQ(MP_PrefRead(p), PrefReadStatus::FromFile);
    EXPECT_EQ(p.UpdateCheck, 0);
    EXPECT_EQ(p.Moji_Kaigyou, 0);
    EXPECT_EQ(p.Moji_KaigyouList, "LF");
  }
  {  // only the format line: every field 0 or empty, default rows, no first-start defaults
    // A file with only the format line still counts as read from file: no download folder is
    // created, and only the three row lists fall back to their defaults.
    PutFile("200\r\n");
    prefa p;
    ASSERT_EQ(MP_PrefRead(p), PrefReadStatus::FromFile);
    EXPECT_EQ(p.Arasuji, 0);
    EXPECT_EQ(p.UpdateCheck, 0);
    EXPECT_EQ(p.DLFolder, "");
    EXPECT_EQ(p.UserID, "");
    EXPECT_EQ(p.Moji_HankakuList, kDefaultHankakuList);
    EXPECT_EQ(p.Moji_CodeList, kDefaultCodeList);
    EXPECT_EQ(p.Moji_KaigyouList, kDefaultKaigyouList);
  }
  {  // an empty file
    PutFile("");
    prefa p;
    ASSERT_EQ(MP_PrefRead(p), PrefReadStatus::FromFile);
    EXPECT_EQ(p.UpdateCheck, 0);
    EXPECT_EQ(p.Moji_CodeList, kDefaultCodeList);
  }
  {  // 30 lines and another format line: the first 25 count, the next write has 25
    auto lines = ValidLines();
    // A different format number is still accepted; the next write puts 200 back and drops the
    // extra lines.
    lines[0] = "199";
    for (int i = 0; i < 5; ++i) lines.push_back("extra" + std::to_string(i));
    PutFile(Lines(lines));
    prefa p;
    ASSERT_EQ(MP_PrefRead(p), PrefReadStatus::FromFile);
    EXPECT_EQ(p.MainWindowTop, 10);
    EXPECT_EQ(p.UpdateCheck, 0);
    EXPECT_EQ(p.UserID, "me@example.jp");
    EXPECT_EQ(p.Password, "secret");
    EXPECT_EQ(p.NarouCookie, "userl=abc");
    EXPECT_EQ(p.Moji_HankakuList, "A\tB");
    ASSERT_TRUE(MP_PrefWrite(p));
    auto written = SplitCrlf(Slurp(PrefFile()));
    ASSERT_EQ(written.size(), 25u);
    EXPECT_EQ(written[0], "200");
  }
  {  // line ends of a hand-edited file (LF only, no final line end)
    auto lines = ValidLines();
    std::string s;
    // LF-only line ends still separate the lines, and the unterminated last line still counts.
    for (size_t i = 0; i < lines.size(); ++i) s += lines[i] + (i + 1 < lines.size() ? "\n" : "");
    PutFile(s);
    prefa p;
    ASSERT_EQ(MP_PrefRead(p), PrefReadStatus::FromFile);
    EXPECT_EQ(p.MainWindowHeight, 600);
    EXPECT_EQ(p.DLFolder, "/data/novels");
    EXPECT_EQ(p.Moji_KaigyouList, "LF");
    EXPECT_EQ(p.UpdateCheck, 0);
  }
  {  // damaged enciphered lines read as some text and the other lines are unaffected
    auto lines = ValidLines();
    // Non-alphabet symbols, an odd-length line and 5000 digits; the UserID and Password lines are
    // not checked beyond the read succeeding.
    lines[7] = "%%%";
    lines[8] = "abc";
    lines[9] = std::string(5000, '9');
    PutFile(Lines(lines));
    prefa p;
    ASSERT_EQ(MP_PrefRead(p), PrefReadStatus::FromFile);
    EXPECT_LE(p.NarouCookie.size(), 101u);
    EXPECT_EQ(p.FileType, 1);
    EXPECT_EQ(p.UpdateCheck, 0);
  }
}

// Plain text lines cannot hold line breaks: each CR or LF byte is written as a space, so "\r\n"
// becomes two spaces while tabs remain. Enciphered values are written only as alphanumerics and
// keep every byte.
TEST_F(SettingsFile, LineBreaksInTextValuesDoNotShiftLines) {
  prefa p = FullRecord();
  p.DLFolder = "/a\r\nb";
  p.CustomFileName = "x\ny";
  p.SeikihyogenTextKensaku = "\r";
  p.SeikihyogenTextOkikae = "a\n\nb";
  p.Moji_CodeList = "UTF-8\r\n\tJIS";
  p.Password = "pa\r\nss";  // enciphered values keep every byte
  ASSERT_TRUE(MP_PrefWrite(p));
  ASSERT_EQ(SplitCrlf(Slurp(PrefFile())).size(), 25u);
  prefa q;
  ASSERT_EQ(MP_PrefRead(q), PrefReadStatus::FromFile);
  EXPECT_EQ(q.DLFolder, "/a  b");
  EXPECT_EQ(q.CustomFileName, "x y");
  EXPECT_EQ(q.SeikihyogenTextKensaku, " ");
  EXPECT_EQ(q.SeikihyogenTextOkikae, "a  b");
  EXPECT_EQ(q.Moji_CodeList, "UTF-8  \tJIS");
  EXPECT_EQ(q.Password, "pa\r\nss");
  EXPECT_EQ(q.UpdateCheck, 0);
  // Moji_Kaigyou, near the end, is still read from its own line, so no value was split across
  // lines.
  EXPECT_EQ(q.Moji_Kaigyou, 2);
}

// Rows are joined with tabs; a tab inside a row becomes one space and each CR or LF becomes one
// space, so splitting gives back the rows only when they held neither. Empty rows are kept.
TEST(RowList, JoinAndSplit) {
  EXPECT_EQ(JoinRowList({"CR+LF", "CR", "LF"}), "CR+LF\tCR\tLF");
  EXPECT_EQ(JoinRowList({"UTF-8"}), "UTF-8");
  EXPECT_EQ(JoinRowList({}), "");
  EXPECT_EQ(JoinRowList({"a\tb", "c\r\nd", ""}), "a b\tc  d\t");
  EXPECT_EQ(SplitRowList("UTF-8\tSHIFT_JIS\tJIS"), (std::vector<std::string>{"UTF-8", "SHIFT_JIS", "JIS"}));
  EXPECT_EQ(SplitRowList("a\t\t"), (std::vector<std::string>{"a", "", ""}));
  EXPECT_EQ(SplitRowList("UTF-8"), (std::vector<std::string>{"UTF-8"}));
  for (std::vector<std::string> rows : {std::vector<std::string>{"x", "", "y z"}, std::vector<std::string>{"only"}})
    EXPECT_EQ(SplitRowList(JoinRowList(rows)), rows);
}

TEST_F(SettingsFile, FailedWriteKeepsTheOldFile) {
  prefa p = FullRecord();
  ASSERT_TRUE(MP_PrefWrite(p));
  const std::string before = Slurp(PrefFile());
  p.UserID = "changed";

  // The temporary name is taken by something that cannot be replaced.
  fs::create_directories(PrefFile() + ".tmp/blocker");
  EXPECT_FALSE(MP_PrefWrite(p));
  EXPECT_EQ(Slurp(PrefFile()), before);
  fs::remove_all(PrefFile() + ".tmp");

  // The rename cannot replace the target.
  fs::remove(PrefFile());
  // A non-empty folder at the target name makes the final rename fail, and the temporary file is
  // removed.
  fs::create_directories(PrefFile() + "/blocker");
  EXPECT_FALSE(MP_PrefWrite(p));
  EXPECT_FALSE(PathExists(PrefFile() + ".tmp"));  // no leftover
  fs::remove_all(PrefFile());

  // A leftover temporary file, or a link planted at its name, is not written through.
  const std::string outside = dir_ + "/outside.txt";
  std::ofstream(outside) << "keep";
  // A symlink at the temporary name is replaced rather than followed: the write succeeds, the
  // target of the link is unchanged and no temporary name remains.
  fs::create_symlink(outside, PrefFile() + ".tmp");
  ASSERT_TRUE(MP_PrefWrite(p));
  EXPECT_EQ(Slurp(outside), "keep");
  prefa q;
  ASSERT_EQ(MP_PrefRead(q), PrefReadStatus::FromFile);
  EXPECT_EQ(q.UserID, "changed");
  EXPECT_FALSE(PathExists(PrefFile() + ".tmp"));
}

// Looser permissions on an existing folder and file are tightened by the next write.
TEST_F(SettingsFile, ExistingFolderAndFileAreMadePrivate) {
  fs::create_directories(PrefDir());
  ::chmod(PrefDir().c_str(), 0755);
  std::ofstream(PrefFile()) << "200\r\n";
  ::chmod(PrefFile().c_str(), 0644);
  ASSERT_TRUE(MP_PrefWrite(FullRecord()));
  EXPECT_EQ(Mode(PrefDir()), 0700u);
  EXPECT_EQ(Mode(PrefFile()), 0600u);
}

TEST_F(SettingsFile, LockedFolder) {
  ASSERT_TRUE(MP_PrefWrite(FullRecord()));
  const std::string before = Slurp(PrefFile());
  ::chmod(PrefDir().c_str(), 0555);
  // As root, the child gets to own the program folder, so it could create the download folder
  // there; check 3 then shows that a locked read does not try.
  if (::geteuid() == 0) ASSERT_EQ(::chown(dir_.c_str(), 65534, 65534), 0);  // the child's own folder
  const std::string folder = dir_;
  // Each nonzero code names the check that failed inside the child.
  int rc = AsUnprivileged([&] {
    prefa p;
    p.UserID = "untouched";
    if (MP_PrefRead(p) != PrefReadStatus::Locked) return 1;
    if (p.UserID != "untouched" || p.DLFolder != "") return 2;
    if (PathExists(folder + "/Yomitsugi Downloads")) return 3;
    prefa changed = FullRecord();
    changed.UserID = "other";
    if (MP_PrefWrite(changed)) return 4;
    return 0;
  });
  EXPECT_EQ(rc, 0);
  ::chmod(PrefDir().c_str(), 0700);
  EXPECT_EQ(Slurp(PrefFile()), before);
}
