// The N-code guess and the walk of the download folder, on generated folder trees.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "lists/folder_scan.h"
#include "platform/encoding.h"

namespace yomi {
namespace {

TEST(NcodeGuess, Table) {
  struct Case { const char* name; const char* ncode; };
  const Case cases[] = {
      {"N1234AB-00001.txt", "N1234AB"},
      {"N1234A-00001.txt", "N1234A"},
      {"#あらすじ_N5678CD.txt", "N5678CD"},
      {"n1234ab-00001.txt", ""},
      {"#あらすじ_n1234ab.txt", ""},
      {"N1234ab-00001.txt", ""},             // lower-case letters never match
      {"N12345.txt", ""},
      {"N1234ABC.txt", "N1234AB"},
      {"N1234A_N5678BC.txt", "N5678BC"},     // a two-letter match wins wherever it stands
      {"N1234A_N5678B.txt", "N1234A"},       // otherwise the leftmost one-letter match
      {"第1話 N0001Z.txt", "N0001Z"},
      {"Ｎ１２３４ＡＢ.txt", ""},            // full-width letters and digits are no N-code
      {"N١٢٣٤AB.txt", ""},                  // non-ASCII digits are no digits here
      {"", ""},
      {"N", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GuessNcode(c.name), c.ncode) << c.name;
}

TEST(NcodeGuess, ShiftJisRoundTripMakesNoMatch) {
  // Characters Shift_JIS cannot hold become "?", so they never vanish and join an N-code.
  EXPECT_EQ(ShiftJisRoundTrip("N12\xF0\x9F\x98\x80" "34AB.txt"), "N12?34AB.txt");
  EXPECT_EQ(GuessNcode(ShiftJisRoundTrip("N12\xF0\x9F\x98\x80" "34AB.txt")), "");
  // Bytes that are not UTF-8 likewise.
  EXPECT_EQ(GuessNcode(ShiftJisRoundTrip("N1234\xFF" "AB.txt")), "");
  EXPECT_EQ(GuessNcode(ShiftJisRoundTrip("N1234AB\xFF.txt")), "N1234AB");
  // Japanese that Shift_JIS holds comes back unchanged; so does ASCII (backslash, tilde).
  for (const char* s : {"第一話　はじまり①～N0001AA.txt", "a\\b~c N0002BB.txt"})
    EXPECT_EQ(ShiftJisRoundTrip(s), s);
}

// A generated download folder.
class Tree {
 public:
  Tree() {
    char tmpl[] = "/tmp/yomi-lists-XXXXXX";
    EXPECT_NE(::mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    root_ = base_ + "/DL";
    Mkdir("");
  }
  // std::filesystem removes names that are not UTF-8 too.
  ~Tree() { std::error_code ec; std::filesystem::remove_all(base_, ec); }
  const std::string& root() const { return root_; }
  std::string Path(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }
  void Mkdir(const std::string& rel) { ASSERT_EQ(::mkdir(Path(rel).c_str(), 0755), 0) << rel; }
  void File(const std::string& rel) { std::ofstream(Path(rel)) << "x"; }
  void Link(const std::string& target, const std::string& rel) {
    ASSERT_EQ(::symlink(Path(target).c_str(), Path(rel).c_str()), 0);
  }
  // Names in a folder in the file system's listing order.
  std::vector<std::string> Listing(const std::string& rel) const {
    std::vector<std::string> out;
    DIR* d = ::opendir(Path(rel).c_str());
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    ::closedir(d);
    return out;
  }

 private:
  std::string base_;
  std::string root_;
};

std::vector<DownloadedWorkRow> Scan(const std::string& root, std::vector<std::string>* met = nullptr) {
  std::vector<std::string> local;
  FolderScan scan(met ? *met : local);
  scan.Run(root);
  return scan.rows;
}

TEST(FolderScan, EveryRuleOnOneTree) {
  Tree t;
  // A work: one row from its first file.
  t.Mkdir("Alice");
  t.Mkdir("Alice/Story");
  for (int i = 1; i <= 3; ++i) t.File("Alice/Story/N1234AB-0000" + std::to_string(i) + ".txt");
  // Hidden folders and hidden files are ignored.
  t.Mkdir("Alice/.hidden");
  t.File("Alice/.hidden/N9999ZZ-00001.txt");
  t.Mkdir("Alice/Story2");
  t.File("Alice/Story2/.N8888YY-00001.txt");
  // Names without an N-code in capitals add nothing.
  t.Mkdir("Bob");
  t.Mkdir("Bob/Lower");
  t.File("Bob/Lower/n1234cd-00001.txt");
  t.File("Bob/Lower/#あらすじ_n1234cd.txt");
  t.File("Bob/Lower/第一話.txt");
  // Nothing below a title folder is entered.
  t.Mkdir("Dave");
  t.Mkdir("Dave/Deep");
  t.Mkdir("Dave/Deep/sub");
  t.File("Dave/Deep/sub/N3333CC-00001.txt");
  // Links are skipped, a link to a work folder and a link to an episode file alike.
  t.Mkdir("Erin");
  t.Mkdir("Erin/Real");
  t.File("Erin/Real/N4444DD-00001.txt");
  t.Link("Erin/Real", "LinkedAuthor");
  t.Mkdir("Frank");
  t.Mkdir("Frank/Work");
  t.Link("Erin/Real/N4444DD-00001.txt", "Frank/Work/N5555EE-00001.txt");

  std::vector<std::string> met;
  auto rows = Scan(t.root(), &met);
  // Rows come in listing order; compare as a set of rows.
  std::vector<DownloadedWorkRow> expect = {
      {"Story", "Alice", "N1234AB", t.Path("Alice/Story")},
      {"Real", "Erin", "N4444DD", t.Path("Erin/Real")},
  };
  ASSERT_EQ(rows.size(), expect.size());
  for (const auto& e : expect) EXPECT_NE(std::find(rows.begin(), rows.end(), e), rows.end()) << e.title;
  ASSERT_EQ(met.size(), 2u);
  EXPECT_EQ(met[0], rows[0].ncode);
  EXPECT_EQ(met[1], rows[1].ncode);

  // Scanning again gives the same rows and starts the met N-codes afresh.
  EXPECT_EQ(Scan(t.root(), &met), rows);
  EXPECT_EQ(met.size(), 2u);
}

TEST(FolderScan, SameNcodeTwiceGivesOneRowAndReadsTheSecondFolderToTheEnd) {
  Tree t;
  t.Mkdir("A");
  t.Mkdir("A/One");
  t.Mkdir("A/Two");
  for (int i = 1; i <= 5; ++i) {
    t.File("A/One/N1234AB-0000" + std::to_string(i) + ".txt");
    t.File("A/Two/N1234AB-0000" + std::to_string(i) + ".txt");
  }
  std::vector<std::string> met;
  FolderScan scan(met);
  ASSERT_TRUE(scan.Run(t.root()));
  ASSERT_EQ(scan.rows.size(), 1u);
  // The first folder stops at its first file, the second is examined to its end.
  EXPECT_EQ(scan.filesExamined, 1 + 5);
  EXPECT_EQ(met, std::vector<std::string>{"N1234AB"});
}

TEST(FolderScan, EarlyExitsFollowTheListingOrder) {
  // Which item a folder lists first is the file system's affair; check the rule against
  // the order it actually gives.
  Tree t;
  t.Mkdir("Au");
  t.Mkdir("Au/Title");
  t.Mkdir("Au/Title/sub");
  t.File("Au/Title/N1111AA-00001.txt");
  t.File("Au/N2222BB-00001.txt");     // a file lying in an author folder
  t.Mkdir("Au/Other");
  t.File("Au/Other/N3333CC-00001.txt");

  auto rows = Scan(t.root());
  // Walk the listing by hand, as the rules say.
  std::vector<std::string> expectCodes;
  for (const auto& name : t.Listing("Au")) {
    if (name == "N2222BB-00001.txt") { expectCodes.push_back("N2222BB"); break; }
    if (name == "Title") {
      for (const auto& inner : t.Listing("Au/Title")) {
        if (inner == "sub") break;
        expectCodes.push_back("N1111AA");
        break;
      }
    }
    if (name == "Other") expectCodes.push_back("N3333CC");
  }
  std::vector<std::string> got;
  for (const auto& r : rows) got.push_back(r.ncode);
  EXPECT_EQ(got, expectCodes);
  for (const auto& r : rows)
    if (r.ncode == "N2222BB") {
      EXPECT_EQ(r.title, "Au");
      EXPECT_EQ(r.author, "DL");
      EXPECT_EQ(r.folder, t.Path("Au"));
    }
}

TEST(FolderScan, RootForms) {
  Tree t;
  t.File("N1234AB.txt");
  // A file in the download folder: its row names the download folder and the one above it;
  // the root was the only item, so it ends the walk.
  auto rows = Scan(t.root());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, "DL");
  EXPECT_EQ(rows[0].folder, t.root());
  // The same folder written with a trailing slash and a "." component.
  EXPECT_EQ(Scan(t.root() + "/./"), rows);
  // A download-folder path that names the file itself.
  EXPECT_EQ(Scan(t.Path("N1234AB.txt")), rows);
  // Paths that name nothing: no rows and a false result.
  std::vector<std::string> met{"N0000AA"};
  FolderScan scan(met);
  EXPECT_FALSE(scan.Run(t.Path("missing")));
  EXPECT_FALSE(scan.Run(""));
  EXPECT_TRUE(scan.rows.empty());
  EXPECT_TRUE(met.empty());
  // A folder that vanished between the listing and the walk reads as empty.
  scan.Walk(t.Path("gone"), 1);
  EXPECT_TRUE(scan.rows.empty());
}

TEST(FolderScan, UnreadableAndStrangeNames) {
  Tree t;
  t.Mkdir("Au");
  // Folder names that are not UTF-8, or hold a TAB or a line end.
  const std::string bad = "T\xFF\xFEitle";
  t.Mkdir("Au/" + bad);
  t.File("Au/" + bad + "/N1000AA-00001.txt");
  t.Mkdir("Au/Tab\tand\nline");
  t.File("Au/Tab\tand\nline/N2000BB-00001.txt");
  // A folder that cannot be read.
  t.Mkdir("Au/Locked");
  t.File("Au/Locked/N3000CC-00001.txt");
  ::chmod(t.Path("Au/Locked").c_str(), 0);
  auto rows = Scan(t.root());
  ::chmod(t.Path("Au/Locked").c_str(), 0755);

  auto find = [&](const std::string& code) -> const DownloadedWorkRow* {
    for (const auto& r : rows)
      if (r.ncode == code) return &r;
    return nullptr;
  };
  const DownloadedWorkRow* r1 = find("N1000AA");
  ASSERT_NE(r1, nullptr);
  EXPECT_EQ(r1->title, "T\xEF\xBF\xBD\xEF\xBF\xBDitle");  // shown with replacement characters
  EXPECT_EQ(r1->folder, t.Path("Au/" + bad));               // the path keeps the real bytes
  const DownloadedWorkRow* r2 = find("N2000BB");
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(r2->title, "Tab\tand\nline");
  if (::geteuid() != 0) EXPECT_EQ(find("N3000CC"), nullptr);  // root reads it anyway
}

}  // namespace
}  // namespace yomi
