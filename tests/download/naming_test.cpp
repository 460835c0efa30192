/*
 * Checks how an episode's output file name is built. MakeFileName picks a fixed form or a $[...]
 * template by type and fills it from the NameSettings that Settings builds and from the prepared
 * episode name. It can then run the user's case-insensitive regex over the result before adding
 * .txt or .pdf. RepFileName and SafeOutputName are checked separately, for characters a file name
 * cannot hold and for length, and ChooseNameType for how a menu row becomes a type.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "download/naming.h"
#include "platform/str.h"

namespace yomi::dl {
namespace {

// Fixed settings shared by the cases; the time in now is what the $[date] and $[time] fields
// print, without zero padding.
NameSettings Settings() {
  NameSettings s;
  s.ncode = "n1234ab";
  s.title = "T";
  s.writer = "W";
  s.now = {2024, 3, 5, 9, 5, 7};
  return s;
}

struct NameCase {
  const char* what;
  const char* name;
  const char* subtitle;
  // 0 to 3 pick the fixed forms and 4 the template; any other value keeps the name as given.
  int64_t type;
  bool pdf;
  const char* title;
  const char* expected;
};

TEST(FileNameRule, FixedForms) {
  // Fixed forms put the ncode in upper case. For a PDF the name is prepared first, so ABC gets
  // zero padding and Story.2 loses .2, and the subtitle forms fall back to the base form.
  const NameCase cases[] = {
      {"base", "00012", "", 0, false, "T", "N1234AB-00012.txt"},
      {"subtitle only", "00012", "第1話", 1, false, "T", "第1話.txt"},
      {"subtitle before", "00012", "第1話", 2, false, "T", "第1話 N1234AB-00012.txt"},
      {"subtitle after", "00012", "第1話", 3, false, "T", "N1234AB-00012 第1話.txt"},
      {"empty subtitle falls back to title", "00012", "", 1, false, "T", "T.txt"},
      {"empty name", "", "", 0, false, "T", "N1234AB.txt"},
      {"pdf base", "ABC", "", 0, true, "ABC", "N1234AB-00ABC.pdf"},
      {"pdf drops the extension", "Story.2", "", 3, true, "Story.2", "N1234AB-Story.pdf"},
      {"pdf subtitle types give base", "MyStory", "", 1, true, "MyStory", "N1234AB-MyStory.pdf"},
      {"other type keeps the name", "Story.2", "", -1, true, "Story.2", "Story.2.pdf"},
      {"empty template gives the prepared name", "00012", "", 4, false, "T", "00012.txt"},
  };
  for (const auto& c : cases) {
    NameSettings s = Settings();
    s.title = c.title;
    EXPECT_EQ(MakeFileName(s, c.name, c.subtitle, c.type, c.pdf).name, c.expected) << c.what;
  }
}

TEST(FileNameRule, PrepareAndNumber) {
  // Prepared names drop a final extension and are left-padded with zeros to five characters: Vol.2
  // becomes Vol and then 00Vol, a..b keeps a. and becomes 000a., and a trailing dot stays.
  const std::pair<const char*, const char*> prepared[] = {
      {"7", "00007"}, {"あ", "00あ"}, {"Vol.2", "00Vol"}, {"a..b", "000a."},
      {"abc.", "0abc."}, {"", ""}, {"12345", "12345"}, {"abcde.txt", "abcde"},
  };
  for (auto [in, out] : prepared) EXPECT_EQ(PrepareName(in), out) << in;
  // The leading digits are read as a number and padded to five, so 000012 becomes 00012 and a name
  // with no digits gives 00000; longer numbers stay whole.
  const std::pair<const char*, const char*> numbers[] = {
      {"12", "00012"}, {"", "00000"}, {"123456", "123456"}, {"7abc", "00007"},
      {"abc", "00000"}, {"000012", "00012"},
  };
  for (auto [in, out] : numbers) EXPECT_EQ(FormatEpisodeNumber(in), out) << in;
}

TEST(FileNameRule, Template) {
  NameSettings s = Settings();
  s.customTemplate = "$[ncode]_$[number]_$[title]  $[subtitle]";
  EXPECT_EQ(MakeFileName(s, "00012", "S", 4, false).name, "n1234ab_00012_T  S.txt");
  // For a PDF the number field comes out empty.
  EXPECT_EQ(MakeFileName(s, "T", "", 4, true).name, "n1234ab__T  .pdf");

  s.customTemplate = "$[TITLE]-$[Writer]";
  EXPECT_EQ(MakeFileName(s, "1", "", 4, false).name, "T-W.txt");

  s.customTemplate = "$[date]-$[time]";
  EXPECT_EQ(MakeFileName(s, "1", "", 4, false).name, "202435-957.txt");

  // Values go in literally, even when they look like replacement escapes.
  s.title = "A$1\\1${0}$$";
  s.customTemplate = "$[title]";
  EXPECT_EQ(MakeFileName(s, "1", "", 4, false).name, "A$1\\1${0}$$.txt");
}

TEST(FileNameRule, UserReplacement) {
  NameSettings s = Settings();
  s.customTemplate = "$[number]_$[subtitle]";
  s.regexOn = true;
  // The pattern has ¥ where a backslash would go and still matches the digits; the group can be
  // referred to as $1 or as \1.
  s.regexPattern = "^0+(¥d+)";
  s.regexReplacement = "第$1話";
  EXPECT_EQ(MakeFileName(s, "00012", "x", 4, false).name, "第12話_x.txt");
  s.regexReplacement = "第\\1話";
  EXPECT_EQ(MakeFileName(s, "00012", "x", 4, false).name, "第12話_x.txt");

  // Without a template the prepared name alone is what the replacement works on.
  s.customTemplate = "";
  EXPECT_EQ(MakeFileName(s, "00012", "x", 4, false).name, "第12話.txt");
  s.regexPattern = "o";
  s.regexReplacement = "0";
  // Story.2 is first prepared to Story for the PDF, and then o becomes 0.
  EXPECT_EQ(MakeFileName(s, "Story.2", "", 4, true).name, "St0ry.pdf");
  s.customTemplate = "$[number]_$[subtitle]";
  s.regexPattern = "^0+(¥d+)";
  s.regexReplacement = "第\\1話";

  // Case is ignored.
  s.regexPattern = "X$";
  s.regexReplacement = "y";
  // The extension is added after the replacement, so X$ meets the end of the subtitle.
  EXPECT_EQ(MakeFileName(s, "00012", "x", 4, false).name, "00012_y.txt");

  // Switched off, an empty pattern, or a fixed form: no replacement.
  s.regexOn = false;
  EXPECT_EQ(MakeFileName(s, "00012", "x", 4, false).name, "00012_x.txt");
  s.regexOn = true;
  s.regexPattern = "";
  EXPECT_EQ(MakeFileName(s, "00012", "x", 4, false).name, "00012_x.txt");
  s.regexPattern = "N";
  EXPECT_EQ(MakeFileName(s, "00012", "", 0, false).name, "N1234AB-00012.txt");

  // A malformed pattern leaves the name unreplaced and hands back the engine's message.
  s.regexPattern = "(abc";
  NameResult r = MakeFileName(s, "00012", "x", 4, false);
  EXPECT_EQ(r.name, "00012_x.txt");
  EXPECT_FALSE(r.regexError.empty());
}

TEST(RepFileName, CharactersAndTrim) {
  EXPECT_EQ(RepFileName(" a/b:c "), "a／b：c");
  EXPECT_EQ(RepFileName("a\"b"), "a”b");
  EXPECT_EQ(RepFileName("\\/?:*\"><|"), "＼／？：＊”＞＜｜");
  EXPECT_EQ(RepFileName("\u3000x\t"), "x");
}

TEST(RepFileName, LengthRule) {
  std::string j250;
  for (int i = 0; i < 250; ++i) j250 += "あ";
  // Past the limit a name is cut to 200 characters, unless a blank far enough in gives a shorter
  // cut: the blank after 149 characters is used, but the one after 49 is not.
  EXPECT_EQ(RepFileName(j250), Left(j250, 200));

  std::string blank150 = std::string(149, 'a') + " " + std::string(150, 'b');
  EXPECT_EQ(RepFileName(blank150), std::string(149, 'a'));

  std::string blank50 = std::string(49, 'a') + " " + std::string(250, 'b');
  EXPECT_EQ(RepFileName(blank50), Left(blank50, 200));

  std::string exact(240, 'c');
  EXPECT_EQ(RepFileName(exact), exact);

  QTemporaryDir dir;
  std::string folder = dir.path().toStdString();
  // When a folder is given, its path counts toward the limit of 240: 241 characters in all are
  // cut, while 240 fit.
  std::string n(241 - Len(folder), 'd');
  EXPECT_EQ(RepFileName(n, &folder), Left(n, 200));
  std::string fits(240 - Len(folder), 'd');
  EXPECT_EQ(RepFileName(fits, &folder), fits);
  std::string missing = folder + "/nope";
  EXPECT_EQ(RepFileName(n, &missing), n);  // a folder that does not exist adds nothing
}

TEST(NameChoice, MenuRows) {
  struct { int row; const char* sub; int64_t type; const char* passed; } cases[] = {
      {0, "S", 0, ""}, {1, "S", 3, "S"}, {2, "S", 2, "S"}, {3, "S", 1, "S"}, {4, "S", 4, "S"},
      {1, "", 0, ""}, {2, "", 0, ""}, {3, "", 0, ""}, {4, "", 4, ""}, {-1, "S", 0, ""},
      {7, "S", 0, ""},
  };
  for (const auto& c : cases) {
    // Rows 1 to 3 map to types 3, 2 and 1 and pass the subtitle; with no subtitle they fall to
    // type 0, as do row 0 and rows out of range, while row 4 gives type 4 either way.
    NameChoice n = ChooseNameType(c.row, c.sub);
    EXPECT_EQ(n.type, c.type) << c.row << c.sub;
    EXPECT_EQ(n.subtitle, c.passed) << c.row << c.sub;
  }
}

TEST(SafeOutputName, HostileNames) {
  EXPECT_EQ(SynopsisFileName("n1234ab"), "#あらすじ_n1234ab.txt");
  // Whatever a title or template produces stays one name inside the folder.
  EXPECT_EQ(SafeOutputName("../x.txt"), ".._x.txt");
  // Slashes and control characters become underscores, a bare .. becomes __, and an empty name
  // becomes _.
  EXPECT_EQ(SafeOutputName("/.txt"), "_.txt");
  EXPECT_EQ(SafeOutputName("a\x01\nb.txt"), "a__b.txt");
  EXPECT_EQ(SafeOutputName(".."), "__");
  EXPECT_EQ(SafeOutputName(""), "_");
  std::string longName;
  for (int i = 0; i < 300; ++i) longName += "あ";
  // A name too long for 255 bytes is cut in the stem, keeping .txt and whole UTF-8 characters.
  std::string safe = SafeOutputName(longName + ".txt");
  EXPECT_LE(safe.size(), 255u);
  EXPECT_EQ(safe.substr(safe.size() - 4), ".txt");
  EXPECT_TRUE(IsValidUtf8(safe));
  // Through the whole rule: a title of ".." or "/" as the name of a subtitle-less episode.
  NameSettings s = Settings();
  s.title = "/";
  s.customTemplate = "$[title]";
  EXPECT_EQ(SafeOutputName(MakeFileName(s, "1", "", 4, false).name), "_.txt");
  s.title = "..";
  // The title .. plus .txt makes ...txt, which is not a bare .. and so passes unchanged.
  EXPECT_EQ(SafeOutputName(MakeFileName(s, "1", "", 4, false).name), "...txt");
}

}  // namespace
}  // namespace yomi::dl
