// The list file's bytes in both directions, reading and writing it on disk, and the filter.
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "lists/downloaded_works.h"
#include "platform/encoding.h"

namespace yomi {
namespace {

using Rows = std::vector<DownloadedWorkRow>;

DownloadedWorkRow R(std::string ncode, std::string title, std::string author, std::string folder = "") {
  return {std::move(title), std::move(author), std::move(ncode), std::move(folder)};
}

TEST(ListFile, EncodeWritesNcodeTitleAuthorWithCrLf) {
  Rows rows = {R("N0001AA", "作品", "作者名", "/dl/作者名/作品"), R("", "", ""),
               R("N0002BB", "Tab\there", "Line\r\nbreak\nx\ry")};
  EXPECT_EQ(EncodeListFile(rows),
            "N0001AA\t作品\t作者名\r\n"
            "\t\t\r\n"
            "N0002BB\tTab here\tLine  break x y\r\n");
  EXPECT_EQ(EncodeListFile({}), "");
  // A cell that is not UTF-8 is written as valid UTF-8.
  EXPECT_EQ(EncodeListFile({R("N1", "a\xFF", "b")}), "N1\ta\xEF\xBF\xBD\tb\r\n");
}

TEST(ListFile, DecodeTable) {
  struct Case {
    const char* what;
    std::string bytes;
    Rows rows;
  };
  const Case cases[] = {
      {"three fields", "N0001AA\t作品\t作者名\r\n", {R("N0001AA", "作品", "作者名")}},
      {"no line end after the last line", "A\tb\tc", {R("A", "b", "c")}},
      {"no TAB: all of it is the N-code", "just text\r\n", {R("just text", "", "")}},
      {"two fields", "N1\tT\r\n", {R("N1", "T", "")}},
      {"a fourth field is dropped", "N1\tT\tA\textra\tmore\r\n", {R("N1", "T", "A")}},
      {"an empty line in the middle", "N1\tT\tA\r\n\r\nN2\tU\tB\r\n",
       {R("N1", "T", "A"), R("", "", ""), R("N2", "U", "B")}},
      {"LF and CR line ends", "N1\tT\tA\nN2\tU\tB\rN3\tV\tC\r\n",
       {R("N1", "T", "A"), R("N2", "U", "B"), R("N3", "V", "C")}},
      {"a trailing empty line", "N1\tT\tA\r\n\r\n", {R("N1", "T", "A"), R("", "", "")}},
      {"zero bytes give no row", "", {}},
      {"a UTF-8 byte-order mark is dropped", "\xEF\xBB\xBFN1\tT\tA\r\n", {R("N1", "T", "A")}},
      {"a byte-order mark alone gives no row", "\xEF\xBB\xBF", {}},
      {"empty fields", "\t\t\r\n", {R("", "", "")}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeListFile(c.bytes), c.rows) << c.what;
    EXPECT_EQ(CountListFileRows(c.bytes), static_cast<int64_t>(c.rows.size())) << c.what;
  }
}

TEST(ListFile, ShiftJisAndOtherBytes) {
  // Shift_JIS with characters whose second byte is "\" (表, ソ) and CP932 extras (①, ～).
  std::string utf8 = "N0001AA\t表示ソフト①～\t作者\r\nN0002BB\tタイトル\t名前\r\n";
  std::string sjis = FromUtf8(utf8, Encoding::ShiftJIS);
  ASSERT_NE(sjis, utf8);
  EXPECT_EQ(DecodeListFile(sjis), (Rows{R("N0001AA", "表示ソフト①～", "作者"), R("N0002BB", "タイトル", "名前")}));
  // Bytes that are neither: every byte becomes text, nothing is lost of the structure.
  std::string junk = "N1\t\x80\xFF\xFE\tA\r\n\x81";
  Rows rows = DecodeListFile(junk);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].ncode, "N1");
  EXPECT_EQ(rows[0].author, "A");
  // UTF-16 with a byte-order mark is not a list file; it still gives rows and no crash.
  std::string u16 = std::string("\xFF\xFE") + FromUtf8("N1\tT\tA\r\n", Encoding::UTF16LE);
  EXPECT_FALSE(DecodeListFile(u16).empty());
}

TEST(ListFile, ExportThenImportGivesTheSameRowsWithoutFolders) {
  Rows rows = {R("N0001AA", "作品", "作者名", "/dl/a/b"), R("N0002BB", "Ｔｉｔｌｅ", "", "/dl/c/d"),
               R("", "only title", "x")};
  Rows back = DecodeListFile(EncodeListFile(rows));
  ASSERT_EQ(back.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].folder.clear();
    EXPECT_EQ(back[i], rows[i]);
  }
}

TEST(ListFile, ReadAndWriteOnDisk) {
  QTemporaryDir dir;
  std::string path = dir.path().toStdString() + "/" + kListFileName;
  Rows rows = {R("N0001AA", "作品", "作者名")};
  ASSERT_EQ(WriteListFile(path, rows), ListFileStatus::Ok);
  Rows back;
  ASSERT_EQ(ReadListFile(path, back), ListFileStatus::Ok);
  EXPECT_EQ(back, rows);

  // Writing again replaces the file.
  ASSERT_EQ(WriteListFile(path, {}), ListFileStatus::Ok);
  ASSERT_EQ(ReadListFile(path, back), ListFileStatus::Ok);
  EXPECT_TRUE(back.empty());

  // A folder that does not exist cannot take the file; nothing is read from a folder or a
  // missing file.
  EXPECT_EQ(WriteListFile(dir.path().toStdString() + "/no/such/x.tsv", rows), ListFileStatus::CannotWrite);
  EXPECT_EQ(ReadListFile(dir.path().toStdString() + "/missing.tsv", back), ListFileStatus::CannotOpen);
  EXPECT_EQ(ReadListFile(dir.path().toStdString(), back), ListFileStatus::CannotOpen);
  EXPECT_TRUE(back.empty());

  // A 100 MB file is refused without reading it (sparse, so it costs no disk).
  std::string big = dir.path().toStdString() + "/big.tsv";
  { std::ofstream(big) << "N1\tT\tA\r\n"; }
  ASSERT_EQ(::truncate(big.c_str(), 100LL * 1024 * 1024), 0);
  EXPECT_EQ(ReadListFile(big, back), ListFileStatus::TooLarge);
  EXPECT_TRUE(back.empty());
  // Just at the limit it is read.
  ASSERT_EQ(::truncate(big.c_str(), kMaxListFileBytes), 0);
  EXPECT_EQ(ReadListFile(big, back), ListFileStatus::Ok);
  EXPECT_EQ(back.size(), 2u);
  // So many lines that the list could not hold them: refused as well.
  { std::ofstream(big, std::ios::binary | std::ios::trunc) << std::string(kMaxListFileRows, '\n'); }
  EXPECT_EQ(ReadListFile(big, back), ListFileStatus::Ok);
  EXPECT_EQ(back.size(), static_cast<size_t>(kMaxListFileRows));
  { std::ofstream(big, std::ios::app | std::ios::binary) << "x"; }
  EXPECT_EQ(ReadListFile(big, back), ListFileStatus::TooLarge);
  EXPECT_TRUE(back.empty());
}

TEST(Filter, Table) {
  Rows all = {R("N0001AA", "Abc物語", "山田", "/x/aB"), R("N0002BB", "other", "Tanaka aB", "/y"),
              R("N0003CC", "ＡＢＣ", "作者", "/z"), R("n0004dd", "last", "", "")};
  struct Case {
    const char* text;
    FilterColumn column;
    std::vector<std::string> ncodes;
  };
  const Case cases[] = {
      {"aB", FilterColumn::Title, {"N0001AA"}},                    // letter case ignored
      {"aB ", FilterColumn::Title, {}},                            // the blank is part of the text
      {"aB", FilterColumn::Author, {"N0002BB"}},
      {"ａｂｃ", FilterColumn::Title, {"N0003CC"}},                // full-width case too
      {"n000", FilterColumn::Ncode, {"N0001AA", "N0002BB", "N0003CC", "n0004dd"}},
      {"/x", FilterColumn::Title, {}},                             // the folder is never searched
      {"/x", FilterColumn::Ncode, {}},
      {"物", FilterColumn::Title, {"N0001AA"}},
      {"a*", FilterColumn::Title, {}},                             // no wildcards
      {"aB", FilterColumn::None, {}},
      {"", FilterColumn::None, {"N0001AA", "N0002BB", "N0003CC", "n0004dd"}},
      {"", FilterColumn::Author, {"N0001AA", "N0002BB", "N0003CC", "n0004dd"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& r : FilterRows(all, c.text, c.column)) got.push_back(r.ncode);
    EXPECT_EQ(got, c.ncodes) << "text '" << c.text << "' column " << static_cast<int>(c.column);
  }
  // Whole rows come back, folder included.
  EXPECT_EQ(FilterRows(all, "山", FilterColumn::Author), Rows{all[0]});
  EXPECT_EQ(CountLabelText(12), "12 項目");
  EXPECT_EQ(CountLabelText(0), "0 項目");
}

}  // namespace
}  // namespace yomi
