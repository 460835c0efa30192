// The N-code guess and the walk of the download folder, on generated folder trees.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "lists/folder_scan.h"
#include "platform/encoding.h"
#include "platform/regex.h"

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
      {"N1234", ""},
      {"N1234A", "N1234A"},                  // a match that ends the name
      {"NN1234AB", "N1234AB"},
      {"N123N1234A", "N1234A"},
      {"\xE3N1234AB\xFF", "N1234AB"},       // bytes that are not UTF-8 around it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GuessNcode(c.name), c.ncode) << c.name;
    EXPECT_EQ(FileNameNcode(c.name), c.ncode) << c.name;
  }
}

// The guess as the pattern engine gives it, and as a name goes through it during a scan
// when every name takes the Shift_JIS round trip.
std::string EngineGuess(std::string_view name) {
  static const Regex one("N\\d{4}[A-Z]", RegexOptions{.caseSensitive = true});
  static const Regex two("N\\d{4}[A-Z][A-Z]", RegexOptions{.caseSensitive = true});
  RegexMatch m1 = one.Search(name);
  if (!m1.found) return {};
  RegexMatch m2 = two.Search(name);
  return m2.found ? m2.SubExpression(0) : m1.SubExpression(0);
}
std::string WholeRoundTrip(std::string_view name) {
  return ToUtf8(FromUtf8(name, Encoding::ShiftJIS), Encoding::ShiftJIS);
}
std::string SlowFileNameNcode(std::string_view name) { return EngineGuess(WholeRoundTrip(name)); }

// Random names built from pieces that matter to the guess or to the round trip: the
// pattern's own characters (often, so that near misses and matches are common), their
// full-width and lower-case look-alikes, characters Shift_JIS holds, maps to ASCII or
// cannot hold, tag characters (which the converter drops), and bytes that are not UTF-8.
std::string RandomName(std::mt19937& rng) {
  static const char* const kOther[] = {
      "a", "n", "-", "_", ".txt", " ", "?", "\\", "~",
      "Ｎ", "１", "Ａ", "あ", "第", "話", "①", "～", "－", "∥",
      "\xC2\xA5", "\xE2\x80\xBE", "\xC2\xA2",            // ¥ ‾ ¢: Shift_JIS maps them elsewhere
      "\xF0\x9F\x98\x80", "\xCC\x81", "\xEF\xBB\xBF",     // emoji, combining accent, BOM
      "\xF3\xA0\x80\xA0", "\xF3\xA0\x81\x81", "\xF3\xA0\x81\xBF",  // tag characters
      "\xF3\xA0\x80", "\xF3\xA0", "\xF3\xA1\x80\x80",       // cut short, and just past the tags
      "\xFF", "\x80", "\xE3\x81", "\xC0\xAE", "\xED\xA0\x80", "\xEF\xBF\xBD", "\xF4\x90\x80\x80",
  };
  std::uniform_int_distribution<int> len(0, 12), kind(0, 9), digit('0', '9'), cap('A', 'Z');
  std::uniform_int_distribution<size_t> other(0, std::size(kOther) - 1);
  std::string s;
  for (int i = len(rng); i > 0; --i) {
    switch (kind(rng)) {
      case 0:
      case 1: {  // most often an N-code, a third of them with another piece inside
        std::string code = "N";
        for (int d = 0; d < 4; ++d) code += static_cast<char>(digit(rng));
        code += static_cast<char>(cap(rng));
        if (kind(rng) < 5) code += static_cast<char>(cap(rng));
        if (kind(rng) < 3) code.insert(std::uniform_int_distribution<size_t>(1, code.size() - 1)(rng), kOther[other(rng)]);
        s += code;
        break;
      }
      case 2: s += static_cast<char>(cap(rng)); break;
      case 3:
      case 4: s += static_cast<char>(digit(rng)); break;
      case 5: s += 'N'; break;
      default: s += kOther[other(rng)];
    }
  }
  return s;
}

TEST(NcodeGuess, FastPathEqualsEngineOnRandomNames) {
  std::mt19937 rng(20240611);
  int found = 0, roundTrips = 0, joined = 0;
  for (int i = 0; i < 40000; ++i) {
    const std::string name = RandomName(rng);
    // The scanner and the engine agree on the name's own bytes ...
    ASSERT_EQ(GuessNcode(name), EngineGuess(name)) << testing::PrintToString(name);
    // ... the round trip a character at a time gives the whole name's ...
    ASSERT_EQ(ShiftJisRoundTrip(name), WholeRoundTrip(name)) << testing::PrintToString(name);
    // ... and the cheap test plus the round trip agree with the round trip of every name.
    const std::string slow = SlowFileNameNcode(name);
    ASSERT_EQ(FileNameNcode(name), slow) << testing::PrintToString(name);
    if (!MayHoldNcode(name)) ASSERT_EQ(slow, "") << testing::PrintToString(name);
    found += !slow.empty();
    roundTrips += MayHoldNcode(name);
    joined += !slow.empty() && GuessNcode(name).empty();
  }
  // Both branches and both outcomes were taken often, also names whose N-code only the
  // round trip closes up.
  EXPECT_GT(found, 2000);
  EXPECT_GT(roundTrips - found, 2000);
  EXPECT_GT(40000 - roundTrips, 2000);
  EXPECT_GT(joined, 20);
}

TEST(NcodeGuess, TagCharactersVanishInTheRoundTrip) {
  // The converter drops a tag character, so the digits on its two sides close up into an
  // N-code that the name's bytes do not show.
  const std::string name = "N12\xF3\xA0\x80\xA0" "34AB.txt";
  ASSERT_EQ(ShiftJisRoundTrip(name), "N1234AB.txt");
  EXPECT_TRUE(MayHoldNcode(name));
  EXPECT_EQ(FileNameNcode(name), "N1234AB");
  EXPECT_EQ(GuessNcode(name), "");
}

// Puts one code point as UTF-8.
void AppendUtf8(std::string& s, uint32_t cp) {
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | cp >> 6);
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | cp >> 12);
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | cp >> 18);
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

TEST(NcodeGuess, RoundTripOfEveryCharacter) {
  // What the cheap test relies on, for every character there is: ASCII comes back as it
  // went, and no other character comes back empty (tag characters apart) or holding an
  // ASCII digit or capital. What the round trip a character at a time relies on: each
  // character's Shift_JIS bytes decode cleanly, so no character's result depends on its
  // neighbours. The characters go through a few dozen a name (one name of them all would
  // take the converter ages), side by side and each between two "0".
  constexpr uint32_t kPerName = 64;
  int dropped = 0;
  for (uint32_t first = 0x80; first <= 0x10FFFF; first += kPerName) {
    std::vector<uint32_t> cps;
    std::string name = "0", plain;
    for (uint32_t cp = first; cp < first + kPerName && cp <= 0x10FFFF; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      cps.push_back(cp);
      AppendUtf8(name, cp);
      AppendUtf8(plain, cp);
      name += '0';
    }
    bool clean = false;
    const std::string plainBack = ToUtf8(FromUtf8(plain, Encoding::ShiftJIS), Encoding::ShiftJIS, &clean);
    EXPECT_TRUE(clean) << std::hex << first;
    EXPECT_EQ(ShiftJisRoundTrip(plain), plainBack) << std::hex << first;
    const std::string back = ShiftJisRoundTrip(name);
    std::vector<std::string_view> pieces;
    for (size_t at = 0;;) {
      const size_t zero = back.find('0', at);
      pieces.push_back(std::string_view(back).substr(at, zero == std::string::npos ? zero : zero - at));
      if (zero == std::string::npos) break;
      at = zero + 1;
    }
    ASSERT_EQ(pieces.size(), cps.size() + 2) << std::hex << first;
    for (size_t i = 0; i < cps.size(); ++i) {
      const std::string_view piece = pieces[i + 1];
      if (piece.empty()) {
        ++dropped;
        EXPECT_TRUE(cps[i] >= 0xE0000 && cps[i] <= 0xE007F) << std::hex << cps[i];
      }
      for (char c : piece) EXPECT_FALSE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) << std::hex << cps[i];
    }
  }
  EXPECT_EQ(dropped, 128);

  std::string ascii = "あ";
  for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
  ascii += "あ";
  EXPECT_EQ(ShiftJisRoundTrip(ascii), ascii);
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

// The scan as the main window runs it: the N-codes met start afresh, and the walk starts at
// depth 0 on the item made from the download folder's path.
std::vector<DownloadedWorkRow> Scan(const std::string& root, std::vector<std::string>* met = nullptr) {
  std::vector<std::string> local;
  std::vector<std::string>& metSoFar = met ? *met : local;
  metSoFar.clear();
  FolderScan scan(metSoFar);
  scan.FolderItem(MakeFolderItem(root), 0);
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
  scan.FolderItem(MakeFolderItem(t.root()), 0);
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
  // Paths that name nothing make no item, and the walk of no item finds nothing.
  EXPECT_EQ(MakeFolderItem(t.Path("missing")), "");
  EXPECT_EQ(MakeFolderItem(""), "");
  std::vector<std::string> met{"N0000AA"};
  FolderScan scan(met);
  scan.FolderItem("", 0);
  EXPECT_TRUE(scan.rows.empty());
  // A folder that vanished between the listing and the walk reads as empty.
  scan.FolderItem(t.Path("gone"), 1);
  EXPECT_TRUE(scan.rows.empty());
  EXPECT_EQ(met, std::vector<std::string>{"N0000AA"});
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
