// The settings tab: the opening steps from a stored record, the copy back into the record,
// the tab's handlers, "適用", and the closing steps.
#include <QDir>
#include <QFile>
#include <QTest>

#include "app/app.h"
#include "window_fixture.h"

namespace yomi::test {
namespace {

// Each record field set below should reach its control on opening, and a write should copy the
// same values back; tab-separated lists become menu rows, so three entries give PopupMenu2 three
// rows and Moji_Code 1 selects the second, "SHIFT_JIS".
TEST_F(WindowTest, OpeningStepsShowTheStoredRecord) {
  prefa& p = FreshRecord();
  p.DLFolder = "/stored/folder";
  p.Moji_HankakuList = "そのままにする\t数字のみ全角に変更";
  p.Moji_Hankaku = 1;
  p.Moji_CodeList = "UTF-8\tSHIFT_JIS\tJIS";
  p.Moji_Code = 1;
  p.Moji_KaigyouList = "CR+LF\tCR\tLF";
  p.Moji_Kaigyou = 2;
  p.FileType = 1;
  p.Arasuji = 0;
  p.DLtype = 2;
  p.FileName = 3;
  p.CustomFileName = "$[title]";
  p.Seikihyogen = 1;
  p.SeikihyogenTextKensaku = "(\\d+)";
  p.SeikihyogenTextOkikae = "第$1話";
  p.UpdateCheck = 0;
  Window1* w = Open();

  // The user id and password are not set in this test, so these values come from the record
  // FreshRecord returns.
  EXPECT_EQ(w->TextField1->Text(), "reader@example.com");
  EXPECT_EQ(w->TextField5->Text(), "pw");
  EXPECT_EQ(w->Label11->text(), "/stored/folder");
  EXPECT_EQ(w->PopupMenu1->RowCount(), 2);
  EXPECT_EQ(w->PopupMenu1->SelectedRowText(), "数字のみ全角に変更");
  EXPECT_EQ(w->PopupMenu2->RowCount(), 3);
  EXPECT_EQ(w->PopupMenu2->RowTextAt(0), "UTF-8");
  EXPECT_EQ(w->PopupMenu2->SelectedRowText(), "SHIFT_JIS");
  EXPECT_EQ(w->PopupMenu3->SelectedRowIndex(), 2);
  // FileType 1 checks RadioButton5, Arasuji 0 leaves CheckBox1 clear and DLtype 2 checks
  // RadioButton3.
  EXPECT_TRUE(w->RadioButton5->isChecked());
  EXPECT_FALSE(w->CheckBox1->isChecked());
  EXPECT_TRUE(w->RadioButton3->isChecked());
  EXPECT_EQ(w->PopupMenu4->SelectedRowIndex(), 3);
  EXPECT_EQ(w->TextField9->Text(), "$[title]");
  EXPECT_TRUE(w->CheckBox7->isChecked());
  EXPECT_EQ(w->TextField10->Text(), "(\\d+)");
  EXPECT_EQ(w->TextField11->Text(), "第$1話");
  EXPECT_FALSE(w->CheckBox8->isChecked());
  // The enabled states that go with those values.
  EXPECT_TRUE(w->TextField10->isEnabled());
  // Seikihyogen 1 enables both regular-expression fields; the three menus and the first three
  // radio buttons are expected to be disabled for this record.
  EXPECT_TRUE(w->TextField11->isEnabled());
  // Each failing control prints its object name, so the failing one can be told apart.
  for (QWidget* c : std::initializer_list<QWidget*>{w->PopupMenu1, w->PopupMenu2, w->PopupMenu3,
                                                    w->RadioButton1, w->RadioButton2, w->RadioButton3})
    EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
  // Nothing was written while the window opened.
  EXPECT_FALSE(PrefFileExists());

  // Written back unchanged.
  w->MP_PrefWrite();
  // The write must report success before its lines are compared.
  ASSERT_TRUE(w->MP_PrefWriteResult());
  // Line numbers of the written file: 11 FileType, 12 Arasuji, 13 DLtype, 14 FileName, 15
  // CustomFileName, 16 Seikihyogen, 19 and 21 the two lists, 22 Moji_Code, 24 Moji_Kaigyou, 25
  // UpdateCheck.
  EXPECT_EQ(PrefLine(11), "1");
  EXPECT_EQ(PrefLine(12), "0");
  EXPECT_EQ(PrefLine(13), "2");
  EXPECT_EQ(PrefLine(14), "3");
  EXPECT_EQ(PrefLine(15), "$[title]");
  EXPECT_EQ(PrefLine(16), "1");
  EXPECT_EQ(PrefLine(19), "そのままにする\t数字のみ全角に変更");
  EXPECT_EQ(PrefLine(21), "UTF-8\tSHIFT_JIS\tJIS");
  EXPECT_EQ(PrefLine(22), "1");
  EXPECT_EQ(PrefLine(24), "2");
  EXPECT_EQ(PrefLine(25), "0");
}

// A stored value with no matching choice changes nothing on opening: the radio buttons keep the
// ones checked by design and the menus keep no selection (-1); the write then stores 0 for the
// radio and check fields.
TEST_F(WindowTest, StoredValuesOutsideTheirRangeLeaveTheDesignChoice) {
  prefa& p = FreshRecord();
  p.FileType = 2;
  p.DLtype = 5;
  p.Arasuji = 2;
  p.FileName = 9;
  p.Moji_Code = 7;
  p.UpdateCheck = 3;
  Window1* w = Open();
  EXPECT_TRUE(w->RadioButton4->isChecked());
  EXPECT_TRUE(w->RadioButton1->isChecked());
  EXPECT_FALSE(w->CheckBox1->isChecked());
  EXPECT_EQ(w->PopupMenu4->SelectedRowIndex(), -1);
  EXPECT_EQ(w->PopupMenu2->SelectedRowIndex(), -1);
  EXPECT_FALSE(w->CheckBox8->isChecked());
  // Unlike the first test's record, Moji_Code 7 leaves PopupMenu2 enabled.
  EXPECT_TRUE(w->PopupMenu2->isEnabled());
  w->MP_PrefWrite();
  EXPECT_EQ(Pref().FileType, 0);
  EXPECT_EQ(Pref().DLtype, 0);
  EXPECT_EQ(Pref().Arasuji, 0);
  EXPECT_EQ(Pref().UpdateCheck, 0);
}

TEST_F(WindowTest, EmptyDownloadFolderBecomesDownloadBesideTheProgram) {
  prefa& p = FreshRecord();
  p.DLFolder = "";
  Window1* w = Open();
  const std::string expected = QDir::toNativeSeparators(QString::fromStdString(Folder() + "/Download")).toStdString();
  EXPECT_TRUE(yomi::IsFolder(Folder() + "/Download"));
  EXPECT_EQ(Pref().DLFolder, expected);
  EXPECT_EQ(w->Label11->text().toStdString(), expected);
  w->MP_PrefWrite();
  EXPECT_EQ(PrefLine(7), expected);
}

// Without a login the opening steps choose a page themselves, but that choice must not write the
// file.
TEST_F(WindowTest, OpeningWithoutLoginWritesNothingWhileItChoosesTheSettingsPage) {
  FreshRecord(false);
  Window1* w = Open();
  EXPECT_FALSE(PrefFileExists());
  EXPECT_TRUE(w->OpeningStepsDone());
  // From now on a switch of page saves.
  w->TabPanel1->SetValue(w->TabPanel1->Value() == 1 ? 3 : 1);
  EXPECT_TRUE(PrefFileExists());
}

// A menu with no rows leaves its list and index in the record untouched; a menu with rows writes
// its rows joined by tabs and its selected index.
TEST_F(WindowTest, MenusWithoutRowsKeepTheirStoredLists) {
  FreshRecord();
  Window1* w = Open();
  w->PopupMenu1->RemoveAllRows();
  Pref().Moji_HankakuList = "kept";
  Pref().Moji_Hankaku = 4;
  w->PopupMenu3->RemoveAllRows();
  w->PopupMenu3->AddRows({"CR+LF", "CR", "LF"});
  w->PopupMenu3->SetSelectedRowIndex(1);
  w->PopupMenu2->RemoveAllRows();
  w->PopupMenu2->AddRow("UTF-8");
  w->MP_PrefWrite();
  EXPECT_EQ(Pref().Moji_HankakuList, "kept");
  EXPECT_EQ(Pref().Moji_Hankaku, 4);
  EXPECT_EQ(PrefLine(23), "CR+LF\tCR\tLF");
  EXPECT_EQ(PrefLine(24), "1");
  EXPECT_EQ(PrefLine(21), "UTF-8");
  EXPECT_EQ(PrefLine(22), "-1");  // a row but no selection
}

// The page switch has written the file, so it is removed; the check at the end then shows that
// none of the following handlers writes it.
TEST_F(WindowTest, HandlersCopyTheirValueAtOnceOrWaitForTheWrite) {
  FreshRecord();
  Window1* w = Open();
  w->TabPanel1->SetValue(2);  // the switch itself saves
  ASSERT_TRUE(QFile::remove(QString::fromStdString(PrefFile())));

  // A mouse click and setChecked both copy the box's state into Arasuji at once.
  QTest::mouseClick(w->CheckBox1, Qt::LeftButton);
  EXPECT_EQ(Pref().Arasuji, 0);
  w->CheckBox1->setChecked(true);
  EXPECT_EQ(Pref().Arasuji, 1);

  w->PopupMenu4->SetSelectedRowIndex(4);
  EXPECT_EQ(Pref().FileName, 4);

  // CheckBox7 only switches the enabled state of the two fields; Seikihyogen waits for the next
  // write.
  const int64_t before = Pref().Seikihyogen;
  w->CheckBox7->setChecked(true);
  EXPECT_TRUE(w->TextField10->isEnabled());
  EXPECT_TRUE(w->TextField11->isEnabled());
  EXPECT_EQ(Pref().Seikihyogen, before);
  w->CheckBox7->setChecked(false);
  EXPECT_FALSE(w->TextField10->isEnabled());

  // PushButton16 puts the default template into the field but leaves CustomFileName in the record
  // as it was, here empty.
  w->TextField9->SetText("other");
  w->PushButton16->click();
  EXPECT_EQ(w->TextField9->Text(), "$[ncode]_$[number]_$[title]  $[subtitle]");
  EXPECT_EQ(Pref().CustomFileName, "");

  // An empty answer, a cancelled choice, leaves DLFolder as it was; a chosen folder goes into the
  // record and Label11 at once.
  fake_.folderAnswers.push_back(std::nullopt);
  const std::string oldFolder = Pref().DLFolder;
  w->PushButton8->click();
  EXPECT_EQ(Pref().DLFolder, oldFolder);
  fake_.folderAnswers.push_back(std::string("/chosen/place"));
  w->PushButton8->click();
  EXPECT_EQ(Pref().DLFolder, "/chosen/place");
  EXPECT_EQ(w->Label11->text(), "/chosen/place");
  // Each click asks once, with the prompt, title and button text recorded by the fake.
  ASSERT_EQ(fake_.chooserCalls.size(), 2u);
  EXPECT_EQ(fake_.chooserCalls[0], "folder:保存したいフォルダを選択してください");
  EXPECT_EQ(fake_.folderChooserTexts[0], "保存場所選択|選択する");
  EXPECT_FALSE(PrefFileExists());  // none of these writes the file
}

// Each click on "適用" writes the file and reports success, so two clicks give two messages.
TEST_F(WindowTest, ApplyReportsSuccessOnlyWhenTheFileWasWritten) {
  FreshRecord();
  Window1* w = Open();
  w->TabPanel1->SetValue(2);
  w->TextField1->setText("new-id");
  w->PushButton15->click();
  w->PushButton15->click();
  ASSERT_TRUE(PrefFileExists());
  EXPECT_EQ(Pref().UserID, "new-id");
  EXPECT_EQ(fake_.messages, (std::vector<std::string>{"設定を適用しました", "設定を適用しました"}));

  // A settings folder that cannot take the file: no success is reported.
  const QString pref = QString::fromStdString(yomi::PrefFolderPath());
  // A plain file where the settings folder was makes the write fail, and the one message shown
  // must not be the success text.
  ASSERT_TRUE(QDir(pref).removeRecursively());
  QFile blocker(pref);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  fake_.messages.clear();
  w->PushButton15->click();
  EXPECT_FALSE(w->MP_PrefWriteResult());
  ASSERT_EQ(fake_.messages.size(), 1u);
  EXPECT_NE(fake_.messages[0], "設定を適用しました");
}

TEST_F(WindowTest, ClosingWritesTheFileTwiceWithTheBoundsInTheSecond) {
  prefa& p = FreshRecord();
  p.MainWindowWidth = 0;
  Window1* w = Open();
  w->SetWidth(640);
  w->SetHeight(610);
  w->TextField9->SetText("closing template");
  w->close();
  // The window's own write: the controls, and the bounds of the previous run.
  ASSERT_TRUE(PrefFileExists());
  EXPECT_EQ(PrefLine(15), "closing template");
  EXPECT_EQ(PrefLine(4), "0");
  EXPECT_EQ(Pref().MainWindowWidth, 640);
  EXPECT_EQ(Pref().MainWindowHeight, 610);
  // The application's last write carries them.
  App app;
  app.Event_Close();
  EXPECT_EQ(PrefLine(4), "640");
  EXPECT_EQ(PrefLine(5), "610");
  EXPECT_EQ(PrefLine(2), std::to_string(Pref().MainWindowTop));
}

}  // namespace
}  // namespace yomi::test
