// The queue and the downloaded-works list driven through the main window, offscreen, with a
// generated download folder and scripted dialogs.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings_pref.h"
#include "app/window2.h"
#include "fakesite/fake_site.h"
#include "lists/downloaded_works.h"
#include "platform/hosts.h"
#include "platform/paths.h"
#include "support/fake_services.h"
#include "support/wait.h"
#include "ui/window1.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class ListsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/yomi_lists_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    yomi::SetProgramFolderForTest(dir_);
    NewPref();
    w = Window1::Instance();
    fake_.messages.clear();  // what the window's opening steps had to say
    // The window lives for the whole run: bring the parts used here back to their start.
    w->Listbox2->RemoveAllRows();
    w->Listbox4->RemoveAllRows();
    w->p_ListKioku.clear();
    w->p_DownloadBrowserNcode.clear();
    w->p_WanpakuCheck = false;
    w->p_Condition = 1;
    w->p_SaidaiSu = 5;
    w->p_ListTorokuCheck = false;
    w->Label20->setText("項目");
    w->TextField7->SetText("");
    w->TextField12->SetText("");
    w->RadioButton6->setChecked(true);
    w->PushButton11->setText("全てクリア");
    w->PushButton17->setText("選択登録");
    w->PushButton19->setText("全てクリア");
    w->TabPanel1->SetValue(3);
    Pref().DLFolder = dir_ + "/DL";
  }
  void TearDown() override {
    for (QWidget* x : QApplication::topLevelWidgets())
      if (qobject_cast<Window2*>(x)) x->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    yomi::SetProgramFolderForTest("");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Path(const std::string& rel) const { return dir_ + "/DL/" + rel; }
  void Mkdirs(const std::string& rel) { fs::create_directories(Path(rel)); }
  void Touch(const std::string& rel) { WriteAll(Path(rel), "x"); }

  // A work folder: author/title holding `files` episode files of `ncode`.
  void Work(const std::string& author, const std::string& title, const std::string& ncode, int files = 3) {
    Mkdirs(author + "/" + title);
    for (int i = 1; i <= files; ++i) Touch(author + "/" + title + "/" + ncode + "-0000" + std::to_string(i) + ".txt");
  }

  // Rows of a list as "cell0|cell1|..." for the first `columns` columns.
  static std::vector<std::string> Rows(yomi::ColorListBox* list, int columns) {
    std::vector<std::string> out;
    for (int r = 0; r < list->RowCount(); ++r) {
      std::string s;
      for (int c = 0; c < columns; ++c) s += (c ? "|" : "") + list->CellTextAt(r, c);
      out.push_back(s);
    }
    return out;
  }
  std::vector<std::string> Works() const { return Rows(w->Listbox4, 3); }
  std::string Label() const { return w->Label20->text().toStdString(); }

  void AddWorks(const std::vector<std::vector<std::string>>& rows) {
    for (const auto& r : rows) w->Listbox4->AddRow(r);
  }
  void TenWorks() {
    for (int i = 0; i < 10; ++i)
      w->Listbox4->AddRow({"Title" + std::to_string(i) + (i % 3 == 0 ? " Abc" : ""), "Author" + std::to_string(i % 4),
                           "N000" + std::to_string(i) + "AA", ""});
  }
  void Select(yomi::ColorListBox* list, std::initializer_list<int> rows) {
    list->SetSelectedRowIndex(-1);
    for (int r : rows) list->SetRowSelectedAt(r, true);
  }
  void QueueRows(int n) {
    for (int i = 0; i < n; ++i) w->Listbox2->AddRow({"q" + std::to_string(i), "", "", "", "", "", "", ""});
  }
  // Points the scripted mouse at the middle of a row.
  void MouseOn(yomi::ColorListBox* list, int row) {
    QCoreApplication::processEvents();
    QRect r = list->visualItemRect(list->topLevelItem(row));
    QPoint g = list->viewport()->mapToGlobal(r.center());
    fake_.mouseX = g.x();
    fake_.mouseY = g.y();
    ASSERT_EQ(list->RowUnderMouse(), row);
  }

  yomi::test::FakeServices fake_;
  std::string dir_;
  Window1* w = nullptr;
};

// ------------------------------------------------------------------ the scan

TEST_F(ListsWindow, ScanOfATreeThatCoversTheRules) {
  Work("Alice", "Story", "N1234AB", 100);
  Work("Alice", "Copy", "N1234AB");          // the same work again: no second row
  Mkdirs("Alice/.hidden");
  Touch("Alice/.hidden/N9999ZZ-00001.txt");  // hidden folder
  Mkdirs("Bob/Plain");
  Touch("Bob/Plain/第一話.txt");             // no N-code
  Touch("Bob/Plain/#あらすじ_n5555cd.txt");  // lower case is no N-code
  Touch("Bob/Plain/.N8888YY-00001.txt");     // hidden file
  Mkdirs("Carol/Deep/sub");
  Touch("Carol/Deep/sub/N3333CC-00001.txt");  // below a title folder: never entered
  Work("Dave", "作品", "N0042Z");
  fs::create_directory_symlink(Path("Dave/作品"), Path("Alice/Link"));  // links are skipped

  w->Listbox4->AddRow({"imported", "", "N0000XX", ""});
  w->p_ListKioku = {{"old", "", "", ""}};
  w->PushButton18->click();

  std::vector<std::string> rows = Works();
  std::sort(rows.begin(), rows.end());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0] == "Copy|Alice|N1234AB" || rows[0] == "Story|Alice|N1234AB") << rows[0];
  EXPECT_EQ(rows[1], "作品|Dave|N0042Z");
  EXPECT_EQ(Label(), "2 項目");
  EXPECT_TRUE(w->p_ListKioku.empty());
  EXPECT_EQ(w->p_DownloadBrowserNcode.size(), 2u);
  EXPECT_TRUE(w->Listbox4->isVisible());
  for (int r = 0; r < w->Listbox4->RowCount(); ++r)
    EXPECT_EQ(w->Listbox4->CellTextAt(r, 3),
              Path(w->Listbox4->CellTextAt(r, 1) + "/" + w->Listbox4->CellTextAt(r, 0)));
  EXPECT_TRUE(fake_.messages.empty()) << fake_.messages.front();

  // A second scan finds the same works again.
  auto first = Works();
  w->PushButton18->click();
  EXPECT_EQ(Works(), first);
  EXPECT_EQ(w->p_DownloadBrowserNcode.size(), 2u);
}

TEST_F(ListsWindow, ScanOfAMissingOrEmptyFolder) {
  w->Listbox4->AddRow({"t", "a", "N1", ""});
  w->p_DownloadBrowserNcode = {"N0000AA"};
  Pref().DLFolder = dir_ + "/nothing-here";
  w->PushButton18->click();
  EXPECT_EQ(w->Listbox4->RowCount(), 0);
  EXPECT_TRUE(w->p_DownloadBrowserNcode.empty());  // the N-codes met start afresh all the same
  EXPECT_EQ(Label(), "項目");  // no folder item: the label keeps its text
  EXPECT_TRUE(w->Listbox4->isVisible());

  Pref().DLFolder = dir_ + "/DL";
  Mkdirs("");
  w->PushButton18->click();
  EXPECT_EQ(Label(), "0 項目");
  EXPECT_TRUE(fake_.messages.empty());
}

TEST_F(ListsWindow, ScanKeepsStrangeFolderNamesUsable) {
  // A folder name that is not UTF-8 and one with a TAB and a line end in it.
  const std::string bad = "T\xFF\xFE";
  Work("Au", bad, "N1000AA");
  Work("Au", "Tab\tand\nline", "N2000BB");
  w->PushButton18->click();
  ASSERT_EQ(w->Listbox4->RowCount(), 2);
  int badRow = w->Listbox4->CellTextAt(0, 2) == "N1000AA" ? 0 : 1;

  // The folder button opens the real folder, with its own bytes.
  Select(w->Listbox4, {badRow});
  w->PushButton23->click();
  ASSERT_EQ(fake_.openedFolders.size(), 1u);
  EXPECT_EQ(fake_.openedFolders[0], Path("Au/" + bad));

  // The export stays three fields a line.
  std::string out = dir_ + "/out.tsv";
  fake_.saveFileAnswers.push_back(out);
  w->PushButton21->click();
  std::string bytes = ReadAll(out);
  EXPECT_NE(bytes.find("N2000BB\tTab and line\tAu\r\n"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("N1000AA\tT\xEF\xBF\xBD\xEF\xBF\xBD\tAu\r\n"), std::string::npos);

  // The filter keeps the real bytes too.
  w->TextField12->SetText("N1000");
  w->RadioButton8->setChecked(true);
  w->PushButton24->click();
  w->TextField12->SetText("");
  w->PushButton24->click();
  Select(w->Listbox4, {w->Listbox4->CellTextAt(0, 2) == "N1000AA" ? 0 : 1});
  w->PushButton23->click();
  ASSERT_EQ(fake_.openedFolders.size(), 2u);
  EXPECT_EQ(fake_.openedFolders[1], Path("Au/" + bad));
}

TEST_F(ListsWindow, TheWalkAndTheExaminationByName) {
  Work("Alice", "Story", "N1234AB", 2);
  Mkdirs("Bob/Plain");
  Touch("Bob/Plain/第一話.txt");
  const std::string file = Path("Alice/Story/N1234AB-00001.txt");

  // One file: its row once, then never again in this scan.
  EXPECT_TRUE(w->MP_ItemCheck(file));
  EXPECT_EQ(Works(), std::vector<std::string>{"Story|Alice|N1234AB"});
  EXPECT_EQ(w->Listbox4->CellTextAt(0, 3), Path("Alice/Story"));
  EXPECT_EQ(w->p_DownloadBrowserNcode, std::vector<std::string>{"N1234AB"});
  EXPECT_FALSE(w->MP_ItemCheck(file));
  EXPECT_FALSE(w->MP_ItemCheck(Path("Alice/Story/N1234AB-00002.txt")));
  // No item, folders and a name without an N-code add nothing either.
  for (const std::string& item : {std::string(), Path("Alice"), Path("Alice/Story"), Path("Bob/Plain/第一話.txt")})
    EXPECT_FALSE(w->MP_ItemCheck(item)) << item;
  EXPECT_EQ(w->Listbox4->RowCount(), 1);
  EXPECT_EQ(w->p_DownloadBrowserNcode.size(), 1u);

  // The walk of a file examines it; an N-code met before adds no row.
  w->MP_FolderItem(file, 0);
  EXPECT_EQ(w->Listbox4->RowCount(), 1);
  w->Listbox4->RemoveAllRows();
  w->p_DownloadBrowserNcode.clear();
  w->MP_FolderItem(file, 0);
  EXPECT_EQ(Works(), std::vector<std::string>{"Story|Alice|N1234AB"});

  // The depth decides how far down a folder is walked: a folder met at depth 2 ends the
  // walk of the folder it lies in.
  Work("Carol", "Work", "N5555EE");
  Mkdirs("Carol/Work2/sub");
  Touch("Carol/Work2/sub/N6666FF-00001.txt");
  const struct {
    int64_t depth;
    std::vector<std::string> rows;
  } cases[] = {
      {0, {"Work|Carol|N5555EE", "sub|Work2|N6666FF"}},
      {1, {"Work|Carol|N5555EE"}},
      {2, {}},
  };
  for (const auto& c : cases) {
    w->Listbox4->RemoveAllRows();
    w->p_DownloadBrowserNcode.clear();
    w->MP_FolderItem(Path("Carol"), c.depth);
    std::vector<std::string> rows = Works();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.rows) << c.depth;
    EXPECT_EQ(w->p_DownloadBrowserNcode.size(), c.rows.size()) << c.depth;
  }
  EXPECT_TRUE(fake_.messages.empty());
}

// ------------------------------------------------------------------ the list file

TEST_F(ListsWindow, ExportThenImportGivesTheSameRows) {
  Work("作者名", "作品", "N0001AA");
  Work("Bob", "Second", "N0002BB");
  w->PushButton18->click();
  std::vector<std::string> scanned = Works();

  std::string file = dir_ + "/" + yomi::kListFileName;
  fake_.saveFileAnswers.push_back(file);
  w->PushButton21->click();
  ASSERT_EQ(fake_.chooserCalls.back(), std::string("save:") + yomi::kListFileName);
  std::string bytes = ReadAll(file);
  std::string expect;
  for (int r = 0; r < 2; ++r)
    expect += w->Listbox4->CellTextAt(r, 2) + "\t" + w->Listbox4->CellTextAt(r, 0) + "\t" +
              w->Listbox4->CellTextAt(r, 1) + "\r\n";
  EXPECT_EQ(bytes, expect);

  w->Listbox4->RemoveAllRows();
  fake_.openFileAnswers.push_back(file);
  w->PushButton20->click();
  EXPECT_EQ(Works(), scanned);
  for (int r = 0; r < w->Listbox4->RowCount(); ++r) EXPECT_EQ(w->Listbox4->CellTextAt(r, 3), "");
  EXPECT_EQ(Label(), "2 項目");

  // Importing into a list of rows appends; the next filter takes old and new rows.
  w->PushButton20->click();  // cancelled: nothing
  EXPECT_EQ(w->Listbox4->RowCount(), 2);
  w->p_ListKioku = {{"stale", "", "", ""}};
  fake_.openFileAnswers.push_back(file);
  w->PushButton20->click();
  EXPECT_EQ(w->Listbox4->RowCount(), 4);
  EXPECT_EQ(Label(), "4 項目");
  EXPECT_TRUE(w->p_ListKioku.empty());
  w->PushButton24->click();
  EXPECT_EQ(w->Listbox4->RowCount(), 4);
  EXPECT_TRUE(fake_.messages.empty());
}

TEST_F(ListsWindow, ExportWritesOnlyTheRowsShownAndCancelWritesNothing) {
  TenWorks();
  w->TextField12->SetText("abc");
  w->PushButton24->click();
  ASSERT_EQ(w->Listbox4->RowCount(), 4);
  std::string file = dir_ + "/shown.tsv";
  fake_.saveFileAnswers.push_back(file);
  w->PushButton21->click();
  std::string bytes = ReadAll(file);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 4);

  w->PushButton21->click();  // cancelled
  EXPECT_EQ(fake_.chooserCalls.size(), 2u);
  EXPECT_EQ(ReadAll(file), bytes);
  // A file that cannot be written says so.
  fake_.saveFileAnswers.push_back(dir_ + "/no/such/folder/x.tsv");
  w->PushButton21->click();
  EXPECT_EQ(fake_.messages.size(), 1u);
}

TEST_F(ListsWindow, ImportOfAShiftJisFileWrittenByIconv) {
  std::string utf8 = dir_ + "/utf8.tsv", sjis = dir_ + "/sjis.tsv";
  WriteAll(utf8, "N0001AA\t表示できる①作品～\t作者名\r\nN0002BB\tソフト\t山田太郎\r\n\r\njust-a-code\r\n");
  ASSERT_EQ(std::system(("iconv -f UTF-8 -t CP932 '" + utf8 + "' > '" + sjis + "'").c_str()), 0);
  ASSERT_NE(ReadAll(sjis), ReadAll(utf8));
  TenWorks();
  fake_.openFileAnswers.push_back(sjis);
  w->PushButton20->click();
  ASSERT_EQ(w->Listbox4->RowCount(), 14);
  std::vector<std::string> rows = Works();
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 10, rows.end()),
            (std::vector<std::string>{"表示できる①作品～|作者名|N0001AA", "ソフト|山田太郎|N0002BB", "||", "||just-a-code"}));
  EXPECT_EQ(Label(), "14 項目");
}

TEST_F(ListsWindow, ImportOfBadFiles) {
  TenWorks();
  // A zero-byte file adds nothing.
  std::string empty = dir_ + "/empty.tsv";
  WriteAll(empty, "");
  fake_.openFileAnswers.push_back(empty);
  w->PushButton20->click();
  EXPECT_EQ(w->Listbox4->RowCount(), 10);
  EXPECT_EQ(Label(), "10 項目");
  // Short and long rows.
  std::string odd = dir_ + "/odd.tsv";
  WriteAll(odd, "N1\nN2\tT\nN3\tT\tA\tX\tY\n");
  fake_.openFileAnswers.push_back(odd);
  w->PushButton20->click();
  std::vector<std::string> rows = Works();
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 10, rows.end()),
            (std::vector<std::string>{"||N1", "T||N2", "T|A|N3"}));
  w->Label20->setText("before");
  // A 100 MB file and a file that cannot be read are refused with a message; nothing
  // changes.
  std::string big = dir_ + "/big.tsv";
  WriteAll(big, "N1\tT\tA\r\n");
  ASSERT_EQ(::truncate(big.c_str(), 100LL * 1024 * 1024), 0);
  fake_.openFileAnswers.push_back(big);
  w->PushButton20->click();
  fake_.openFileAnswers.push_back(dir_ + "/missing.tsv");
  w->PushButton20->click();
  EXPECT_EQ(fake_.messages.size(), 2u);
  EXPECT_EQ(w->Listbox4->RowCount(), 13);
  EXPECT_EQ(Label(), "before");
}

// ------------------------------------------------------------------ filter and clear

TEST_F(ListsWindow, FilterWorksOnALazyCopyOfAllRows) {
  TenWorks();
  w->Label20->setText("10 項目");
  std::vector<std::string> all = Works();

  w->TextField12->SetText("aBC");
  w->PushButton24->click();
  EXPECT_EQ(w->p_ListKioku.size(), 10u);  // remembered at the first filter
  EXPECT_EQ(w->Listbox4->RowCount(), 4);  // titles 0, 3, 6, 9
  w->TextField12->SetText("abc ");        // the blank counts
  w->PushButton24->click();
  EXPECT_EQ(w->Listbox4->RowCount(), 0);

  // A second filter searches all remembered rows, not the ones shown.
  w->RadioButton7->setChecked(true);
  w->TextField12->SetText("author1");
  w->PushButton24->click();
  EXPECT_EQ(Works(), (std::vector<std::string>{all[1], all[5], all[9]}));
  w->RadioButton8->setChecked(true);
  w->TextField12->SetText("n0007");
  w->PushButton24->click();
  EXPECT_EQ(Works(), std::vector<std::string>{all[7]});
  // The folder path is never searched.
  w->Listbox4->RemoveAllRows();
  w->p_ListKioku = {{"t", "a", "N1", "/secret/path"}};
  for (auto* b : {w->RadioButton6, w->RadioButton7, w->RadioButton8}) {
    b->setChecked(true);
    w->TextField12->SetText("secret");
    w->PushButton24->click();
    EXPECT_EQ(w->Listbox4->RowCount(), 0);
  }
  w->p_ListKioku.clear();
  TenWorks();

  // Return and Enter in the field run the filter; the handler leaves every key to the field,
  // and the batch button of the download page is not pressed by it.
  w->RadioButton6->setChecked(true);
  w->TextField12->setFocus();
  int batchPresses = 0;
  QObject::connect(w->PushButton10, &QPushButton::clicked, [&] { ++batchPresses; });
  w->PushButton10->setEnabled(true);
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    w->TextField12->SetText("Title2");
    QTest::keyClick(w->TextField12, key);
    EXPECT_EQ(Works(), std::vector<std::string>{all[2]});
    w->TextField12->SetText("");
    w->PushButton24->click();
  }
  EXPECT_EQ(batchPresses, 0);
  w->PushButton10->setEnabled(false);
  for (const char* key : {"\x03", "\r", "a"}) EXPECT_FALSE(w->TextField12_KeyDown(key));
  w->TextField12->SetText("Title3");
  EXPECT_FALSE(w->TextField12_KeyDown("\r"));
  EXPECT_EQ(Works(), std::vector<std::string>{all[3]});
  // The empty text brings every row back in its first order; the label never changed.
  w->TextField12->SetText("");
  w->PushButton24->click();
  EXPECT_EQ(Works(), all);
  EXPECT_EQ(Label(), "10 項目");
  EXPECT_EQ(w->TextField12->Text(), "");
}

TEST_F(ListsWindow, FilterOfAnEmptyListAndAfterAScan) {
  w->TextField12->SetText("x");
  w->PushButton24->click();
  EXPECT_EQ(w->Listbox4->RowCount(), 0);
  EXPECT_TRUE(w->p_ListKioku.empty());

  TenWorks();
  w->TextField12->SetText("Title1");
  w->PushButton24->click();
  EXPECT_EQ(w->Listbox4->RowCount(), 1);
  Work("New", "Scanned", "N7777GG");
  w->PushButton18->click();
  w->TextField12->SetText("");
  w->PushButton24->click();
  EXPECT_EQ(Works(), std::vector<std::string>{"Scanned|New|N7777GG"});
}

TEST_F(ListsWindow, ClearWalk) {
  for (int i = 0; i < 5; ++i) w->Listbox4->AddRow({"r" + std::to_string(i), "", "", ""});
  Select(w->Listbox4, {1, 2});
  w->PushButton19->click();
  EXPECT_EQ(Works(), (std::vector<std::string>{"r0||", "r3||", "r4||"}));
  EXPECT_EQ(w->Listbox4->SelectedRowCount(), 0);  // the rows left stay unselected
  ASSERT_EQ(w->p_ListKioku.size(), 3u);
  EXPECT_EQ(w->p_ListKioku[1][0], "r3");
  EXPECT_EQ(Label(), "3 項目");

  // Every row selected: list and remembered rows empty, the caption back to "全てクリア".
  Select(w->Listbox4, {0, 1, 2});
  EXPECT_EQ(w->PushButton19->text().toStdString(), "選択クリア");
  w->PushButton19->click();
  EXPECT_EQ(w->PushButton19->text().toStdString(), "全てクリア");
  EXPECT_EQ(w->Listbox4->RowCount(), 0);
  EXPECT_TRUE(w->p_ListKioku.empty());
  EXPECT_EQ(Label(), "0 項目");

  // Nothing selected: everything goes, without a question.
  TenWorks();
  w->p_ListKioku = {{"x", "", "", ""}};
  w->PushButton19->click();
  EXPECT_EQ(w->Listbox4->RowCount(), 0);
  EXPECT_TRUE(w->p_ListKioku.empty());
  EXPECT_EQ(Label(), "0 項目");
  EXPECT_TRUE(fake_.questions.empty());
  EXPECT_TRUE(fake_.messages.empty());
}

TEST_F(ListsWindow, ClearWhileAFilterNarrowsTheList) {
  for (int i = 0; i < 100; ++i) w->Listbox4->AddRow({"row" + std::to_string(i), "", "", ""});
  w->TextField12->SetText("row1");
  w->PushButton24->click();  // row1, row10..row19
  w->TextField12->SetText("row9");
  w->PushButton24->click();  // row9, row90..row99
  ASSERT_EQ(w->Listbox4->RowCount(), 11);
  w->TextField12->SetText("row99");
  w->PushButton24->click();
  w->TextField12->SetText("row9");
  w->PushButton24->click();
  Select(w->Listbox4, {0});
  w->PushButton19->click();
  EXPECT_EQ(w->Listbox4->RowCount(), 10);
  w->TextField12->SetText("");
  w->PushButton24->click();
  EXPECT_EQ(w->Listbox4->RowCount(), 10);  // the hidden rows are no longer remembered
}

TEST_F(ListsWindow, CaptionsFollowTheSelection) {
  // An empty list leaves the captions as they are.
  w->PushButton17->setText("x");
  w->Listbox4_Change();
  EXPECT_EQ(w->PushButton17->text().toStdString(), "x");
  TenWorks();
  w->Listbox4->SetRowSelectedAt(2, true);
  EXPECT_EQ(w->PushButton17->text().toStdString(), "選択登録");
  EXPECT_EQ(w->PushButton19->text().toStdString(), "選択クリア");
  w->Listbox4->SetRowSelectedAt(2, false);
  EXPECT_EQ(w->PushButton17->text().toStdString(), "選択登録");
  EXPECT_EQ(w->PushButton19->text().toStdString(), "全てクリア");
  w->p_WanpakuCheck = true;
  w->Listbox4->SetRowSelectedAt(3, true);
  w->Listbox4->SetRowSelectedAt(3, false);
  EXPECT_EQ(w->PushButton17->text().toStdString(), "登録");
}

// ------------------------------------------------------------------ registration and actions

TEST_F(ListsWindow, RegistrationUpToTheLimit) {
  TenWorks();
  QueueRows(3);
  Select(w->Listbox4, {1, 4, 6, 8});
  w->PushButton17->click();
  EXPECT_EQ(fake_.messages, std::vector<std::string>{"最大登録数 5 に達しています"});
  ASSERT_EQ(w->Listbox2->RowCount(), 5);
  EXPECT_EQ(Rows(w->Listbox2, 8)[3], "Title1|Author1|N0001AA||||N0001AA|");
  EXPECT_EQ(w->Listbox2->CellTextAt(4, 2), "N0004AA");

  // Full at the press: only the message.
  fake_.messages.clear();
  w->PushButton17->click();
  EXPECT_EQ(fake_.messages, std::vector<std::string>{"最大登録数 5 に達しています"});
  EXPECT_EQ(w->Listbox2->RowCount(), 5);

  // Nothing selected in the normal mode.
  fake_.messages.clear();
  w->Listbox2->RemoveAllRows();
  Select(w->Listbox4, {});
  w->PushButton17->click();
  EXPECT_EQ(fake_.messages, std::vector<std::string>{"選択されていません"});
  EXPECT_EQ(w->Listbox2->RowCount(), 0);

  // Registering twice queues the work twice.
  fake_.messages.clear();
  Select(w->Listbox4, {0});
  w->PushButton17->click();
  w->PushButton17->click();
  EXPECT_EQ(fake_.messages, (std::vector<std::string>{"登録完了", "登録完了"}));
  EXPECT_EQ(w->Listbox2->RowCount(), 2);
  EXPECT_EQ(w->Listbox2->CellTextAt(1, 6), "N0000AA");

  // An empty list: nothing at all.
  fake_.messages.clear();
  w->Listbox4->RemoveAllRows();
  w->PushButton17->click();
  EXPECT_TRUE(fake_.messages.empty());
}

TEST_F(ListsWindow, RegistrationInTheHiddenMode) {
  w->p_WanpakuCheck = true;
  w->p_SaidaiSu = 1;
  for (int i = 0; i < 3; ++i) w->Listbox4->AddRow({"T" + std::to_string(i), "A", "N000" + std::to_string(i) + "B", ""});
  QueueRows(2);
  w->PushButton17->click();  // nothing selected: every row, no limit
  EXPECT_EQ(fake_.messages, std::vector<std::string>{"登録完了"});
  EXPECT_EQ(Rows(w->Listbox2, 3), (std::vector<std::string>{"q0||", "q1||", "T0|A|N0000B", "T1|A|N0001B", "T2|A|N0002B"}));
  fake_.messages.clear();
  Select(w->Listbox4, {0, 2});
  w->PushButton17->click();
  EXPECT_EQ(w->Listbox2->RowCount(), 7);
  EXPECT_EQ(w->Listbox2->CellTextAt(6, 2), "N0002B");
  EXPECT_EQ(fake_.messages, std::vector<std::string>{"登録完了"});
}

TEST_F(ListsWindow, DoubleClickOnAWork) {
  yomi::fakesite::FakeSite site;
  w->Listbox4->AddRow({"t", "a", "N1234AB", ""});
  w->Listbox4->AddRow({"imported", "", "", ""});
  MouseOn(w->Listbox4, 0);
  fake_.modifiers.alt = true;
  emit w->Listbox4->DoubleClick();
  EXPECT_EQ(fake_.openedUrls, std::vector<std::string>{std::string("https://") + yomi::hosts::kNarouGeneral + "/N1234AB/"});
  EXPECT_EQ(site.RequestCount(), 0u);

  // Without Alt: the work information, always from the general API first.
  fake_.modifiers.alt = false;
  w->SakuhinInfoConnection->AdultCheck = true;
  w->SakuhinInfoConnection->RetryCount = 2;
  emit w->Listbox4->DoubleClick();
  EXPECT_FALSE(w->SakuhinInfoConnection->AdultCheck);
  EXPECT_EQ(w->SakuhinInfoConnection->RetryCount, 0);
  ASSERT_TRUE(site.WaitForRequests(1));
  auto req = site.Requests().front();
  EXPECT_EQ(req.host, yomi::hosts::kNarouApi);
  EXPECT_EQ(req.path, "/novelapi/api/");
  // The site knows no work: the lookup's retries run their course (three answers) before the
  // next clicks, so none of its requests can be taken for theirs.
  ASSERT_TRUE(site.WaitUntil([&] { return w->SakuhinInfoConnection->RetryCount == 3; }));

  // An imported row without an N-code sends nothing; below the last row nothing happens.
  site.ClearLog();
  MouseOn(w->Listbox4, 1);
  emit w->Listbox4->DoubleClick();
  fake_.mouseX = fake_.mouseY = -10000;
  emit w->Listbox4->DoubleClick();
  yomi::test::Idle(100);
  EXPECT_EQ(site.RequestCount(), 0u);
  EXPECT_EQ(fake_.openedUrls.size(), 1u);
}

TEST_F(ListsWindow, FolderButton) {
  w->Listbox4->AddRow({"imported", "", "N9", ""});
  Work("A", "One", "N0001AA");
  Work("B", "Two", "N0002BB");
  std::string one = Path("A/One"), two = Path("B/Two");
  w->Listbox4->AddRow({"One", "A", "N0001AA", one});
  w->Listbox4->AddRow({"Two", "B", "N0002BB", two});
  w->Listbox4->AddRow({"gone", "", "N8", dir_ + "/gone"});
  // Rows 1 and 2 selected: the first of them.
  Select(w->Listbox4, {2, 1});
  w->PushButton23->click();
  ASSERT_EQ(fake_.openedFolders.size(), 1u);
  EXPECT_EQ(fake_.openedFolders[0], one);
  // An imported row first, or nothing selected: the download folder.
  Mkdirs("");
  Select(w->Listbox4, {0, 2});
  w->PushButton23->click();
  Select(w->Listbox4, {});
  w->PushButton23->click();
  ASSERT_EQ(fake_.openedFolders.size(), 3u);
  EXPECT_EQ(fake_.openedFolders[1], Pref().DLFolder);
  EXPECT_EQ(fake_.openedFolders[2], Pref().DLFolder);
  // A folder that no longer exists is not handed on.
  Select(w->Listbox4, {3});
  w->PushButton23->click();
  EXPECT_EQ(fake_.openedFolders.size(), 3u);
}

// ------------------------------------------------------------------ the queue

TEST_F(ListsWindow, QueueRegistrationGuards) {
  yomi::fakesite::FakeSite site;
  // Service stopped or update required, with a full queue: nothing at all.
  QueueRows(5);
  w->TextField7->SetText("N1234AB");
  for (int64_t condition : {0, 2}) {
    w->p_Condition = condition;
    w->PushButton9->click();
    QTest::keyClick(w->TextField7, Qt::Key_Return);
  }
  EXPECT_TRUE(fake_.messages.empty());
  EXPECT_FALSE(w->p_ListTorokuCheck);
  // Full: the limit message, nothing sent, the field kept.
  w->p_Condition = 1;
  w->PushButton9->click();
  EXPECT_EQ(fake_.messages, std::vector<std::string>{"最大登録数 5 に達しています"});
  EXPECT_EQ(w->TextField7->Text(), "N1234AB");
  EXPECT_FALSE(w->p_ListTorokuCheck);
  // Limit 1 means full at one row.
  w->Listbox2->RemoveAllRows();
  QueueRows(1);
  w->p_SaidaiSu = 1;
  fake_.messages.clear();
  w->PushButton9->click();
  EXPECT_EQ(fake_.messages, std::vector<std::string>{"最大登録数 1 に達しています"});
  // Full with an empty field: the limit still speaks first.
  fake_.messages.clear();
  w->TextField7->SetText("");
  w->PushButton9->click();
  EXPECT_EQ(fake_.messages, std::vector<std::string>{"最大登録数 1 に達しています"});
  // Room, empty field: nothing.
  w->p_SaidaiSu = 5;
  fake_.messages.clear();
  w->TextField7->SetText("");
  w->PushButton9->click();
  EXPECT_TRUE(fake_.messages.empty());
  EXPECT_FALSE(w->p_ListTorokuCheck);
  EXPECT_EQ(site.RequestCount(), 0u);
  // Hidden mode, 50 rows, Return in the field: the lookup goes out, no message.
  w->p_WanpakuCheck = true;
  QueueRows(49);
  w->TextField7->SetText("N1234AB");
  w->TextField7->setFocus();
  QTest::keyClick(w->TextField7, Qt::Key_Return);
  EXPECT_TRUE(fake_.messages.empty());
  EXPECT_TRUE(w->p_ListTorokuCheck);
  EXPECT_TRUE(site.WaitForRequests(1));
  EXPECT_EQ(site.Requests().front().host, yomi::hosts::kNarouApi);
  // A text that names no work sends nothing and leaves no registration pending.
  w->p_ListTorokuCheck = false;
  w->TextField7->SetText("not a work");
  w->PushButton9->click();
  EXPECT_FALSE(w->p_ListTorokuCheck);
}

TEST_F(ListsWindow, QueueClearAndCaption) {
  QueueRows(5);
  Select(w->Listbox2, {0, 2, 3});
  EXPECT_EQ(w->PushButton11->text().toStdString(), "選択クリア");
  w->PushButton11->click();
  EXPECT_EQ(Rows(w->Listbox2, 1), (std::vector<std::string>{"q1", "q4"}));
  EXPECT_EQ(w->Listbox2->SelectedRowCount(), 0);
  EXPECT_TRUE(fake_.questions.empty());
  EXPECT_EQ(w->PushButton11->text().toStdString(), "全てクリア");
  Select(w->Listbox2, {0, 1});
  w->PushButton11->click();
  EXPECT_EQ(w->Listbox2->RowCount(), 0);
  EXPECT_EQ(w->PushButton11->text().toStdString(), "全てクリア");
  QueueRows(2);

  // Nothing selected: the question; cancel keeps the rows, the action empties the queue.
  w->PushButton11->click();
  ASSERT_EQ(fake_.questions.size(), 1u);
  EXPECT_EQ(fake_.questions[0].message, "本当に全てクリアしますか？");
  EXPECT_EQ(fake_.questions[0].explanation, "全てクリアすると元には戻せません");
  EXPECT_EQ(fake_.questions[0].actionCaption, "全てクリア");
  EXPECT_EQ(fake_.questions[0].icon, yomi::QuestionIcon::Caution);
  EXPECT_FALSE(fake_.questions[0].cancelCaption.empty());
  EXPECT_TRUE(fake_.questions[0].alternateCaption.empty());
  EXPECT_EQ(Rows(w->Listbox2, 1), (std::vector<std::string>{"q0", "q1"}));
  fake_.questionAnswers.push_back(yomi::QuestionResult::Action);
  w->PushButton11->click();
  EXPECT_EQ(w->Listbox2->RowCount(), 0);
  // Asked also on an empty queue.
  w->PushButton11->click();
  EXPECT_EQ(fake_.questions.size(), 3u);
}

TEST_F(ListsWindow, QueueDoubleClick) {
  w->Listbox2->AddRow({"t", "a", "N1", "", "", "【タイトル】t\r\n【作者】a", "HTTPS://ncode.syosetu.com/n1/", ""});
  w->Listbox2->AddRow({"t2", "a2", "N2", "", "", "", "N2", ""});
  MouseOn(w->Listbox2, 0);
  fake_.modifiers.alt = true;
  emit w->Listbox2->DoubleClick();
  MouseOn(w->Listbox2, 1);
  emit w->Listbox2->DoubleClick();  // an N-code is no address: nothing
  EXPECT_EQ(fake_.openedUrls, std::vector<std::string>{"HTTPS://ncode.syosetu.com/n1/"});

  fake_.modifiers.alt = false;
  auto infoWindows = [] {
    std::vector<Window2*> out;
    for (QWidget* x : QApplication::topLevelWidgets())
      if (auto* i = qobject_cast<Window2*>(x); i && i->isVisible()) out.push_back(i);
    return out;
  };
  size_t before = infoWindows().size();
  MouseOn(w->Listbox2, 0);
  for (int i = 0; i < 3; ++i) emit w->Listbox2->DoubleClick();
  auto after = infoWindows();
  ASSERT_EQ(after.size(), before + 3);
  bool found = false;
  for (Window2* i : after)
    if (i->SakuhinURL == "HTTPS://ncode.syosetu.com/n1/") {
      found = true;
      EXPECT_NE(i->Text().find("【作者】a"), std::string::npos);
    }
  EXPECT_TRUE(found);
  MouseOn(w->Listbox2, 1);
  emit w->Listbox2->DoubleClick();
  int withNcode = 0;
  for (Window2* i : infoWindows())
    if (i->SakuhinURL == "N2" && i->Text().empty()) ++withNcode;
  EXPECT_EQ(withNcode, 1);
}

}  // namespace
