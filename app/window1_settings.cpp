// The settings tab of the main window: the opening and closing steps, the copy of the tab
// into the settings record, and the tab's handlers.
#include <QCoreApplication>
#include <QDir>

#include "app/app.h"
#include "app/settings_pref.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "ui/window1.h"

namespace {

// The file-name template that PushButton16_Action puts back into TextField9.
const char* const kDefaultTemplate = "$[ncode]_$[number]_$[title]  $[subtitle]";

// Fills a character menu from its stored row list and selects the stored row; an empty
// list leaves the menu as it is.
void RestoreMenu(yomi::PopupMenu* menu, const std::string& list, int64_t selected) {
  if (list.empty()) return;
  menu->AddRows(yomi::SplitRowList(list));
  menu->SetSelectedRowIndex(selected);
}

// An empty menu leaves the stored list and selection as they were, so default rows kept in the
// record survive. JoinRowList blanks any TAB inside a row, so RestoreMenu splits the list back
// into the same rows: 3 rows give 2 TABs.
void StoreMenu(const yomi::PopupMenu* menu, std::string& list, int64_t& selected) {
  if (menu->RowCount() == 0) return;
  std::vector<std::string> rows;
  for (int i = 0; i < menu->RowCount(); ++i) rows.push_back(menu->RowTextAt(i));
  list = yomi::JoinRowList(rows);
  selected = menu->SelectedRowIndex();
}

}  // namespace

// Copies the record into the tab's controls: login fields first, then the download folder, menus
// and options. The notice check is started last.
void Window1::Event_Open() {
  prefa& pref = Pref();
  TextField1->SetText(pref.UserID);
  TextField5->SetText(pref.Password);

  // With no stored folder, a "Download" folder beside the program is made. It is stored with
  // native separators only when it exists as a folder afterwards; otherwise DLFolder stays empty
  // and so does the label.
  if (pref.DLFolder.empty()) {
    const std::string folder = yomi::JoinPath(yomi::ProgramFolder(), "Download");
    if (!yomi::PathExists(folder)) QDir().mkdir(QString::fromStdString(folder));
    if (yomi::IsFolder(folder)) pref.DLFolder = QDir::toNativeSeparators(QString::fromStdString(folder)).toStdString();
  }
  Label11->setText(QString::fromStdString(pref.DLFolder));

  // Runs once the ID and password fields hold the stored values.
  MP_Login();

  RestoreMenu(PopupMenu1, pref.Moji_HankakuList, pref.Moji_Hankaku);
  RestoreMenu(PopupMenu2, pref.Moji_CodeList, pref.Moji_Code);
  RestoreMenu(PopupMenu3, pref.Moji_KaigyouList, pref.Moji_Kaigyou);

  // A FileType other than 0 or 1 leaves both radio buttons as they are, and so does a DLtype
  // outside 0..2 below.
  if (pref.FileType == 0)
    RadioButton4->setChecked(true);
  else if (pref.FileType == 1)
    RadioButton5->setChecked(true);
  CheckBox1->setChecked(pref.Arasuji == 1);
  if (pref.DLtype == 0)
    RadioButton1->setChecked(true);
  else if (pref.DLtype == 1)
    RadioButton2->setChecked(true);
  else if (pref.DLtype == 2)
    RadioButton3->setChecked(true);
  PopupMenu4->SetSelectedRowIndex(pref.FileName);
  TextField9->SetText(pref.CustomFileName);
  CheckBox7->setChecked(pref.Seikihyogen == 1);
  TextField10->SetText(pref.SeikihyogenTextKensaku);
  TextField11->SetText(pref.SeikihyogenTextOkikae);
  CheckBox8->setChecked(pref.UpdateCheck == 1);

  MP_UpdateCheck();
}

// Saves the tab through MP_PrefWrite, which writes the file. It then copies the window's position
// and size into the record and ends the event loop with code 0.
void Window1::Event_Close() {
  MP_PrefWrite();
  prefa& pref = Pref();
  pref.MainWindowTop = Top();
  pref.MainWindowLeft = Left();
  pref.MainWindowWidth = Width();
  pref.MainWindowHeight = Height();
  QCoreApplication::exit(0);
}

// Copies every control of the tab into the record, then writes the file; the result goes to
// lastPrefWriteOk_ for PushButton15_Action. When no radio button of a group is checked, that
// group's stored value is kept.
void Window1::MP_PrefWrite() {
  prefa& pref = Pref();
  pref.UserID = TextField1->Text();
  pref.Password = TextField5->Text();
  if (RadioButton4->isChecked())
    pref.FileType = 0;
  else if (RadioButton5->isChecked())
    pref.FileType = 1;
  pref.Arasuji = CheckBox1->isChecked() ? 1 : 0;
  StoreMenu(PopupMenu1, pref.Moji_HankakuList, pref.Moji_Hankaku);
  StoreMenu(PopupMenu2, pref.Moji_CodeList, pref.Moji_Code);
  StoreMenu(PopupMenu3, pref.Moji_KaigyouList, pref.Moji_Kaigyou);
  if (RadioButton1->isChecked())
    pref.DLtype = 0;
  else if (RadioButton2->isChecked())
    pref.DLtype = 1;
  else if (RadioButton3->isChecked())
    pref.DLtype = 2;
  pref.FileName = PopupMenu4->SelectedRowIndex();
  pref.CustomFileName = TextField9->Text();
  pref.Seikihyogen = CheckBox7->isChecked() ? 1 : 0;
  pref.SeikihyogenTextKensaku = TextField10->Text();
  pref.SeikihyogenTextOkikae = TextField11->Text();
  pref.UpdateCheck = CheckBox8->isChecked() ? 1 : 0;
  lastPrefWriteOk_ = App::MP_PrefWrite();
}

// Removes all rows before adding, so repeated opening never doubles them. Row indexes 0..4 are the
// file-name modes 0..4 stored in FileName.
void Window1::PopupMenu4_Open() {
  PopupMenu4->RemoveAllRows();
  for (const char* row : {"そのままのファイル名", "ファイル名の後にサブタイトルを追加",
                          "サブタイトルの後にファイル名を追加", "サブタイトルをファイル名にする",
                          "カスタムファイル名"})
    PopupMenu4->AddRow(row);
}

// Stores the choice in the record at once; the file is written only by the next MP_PrefWrite.
void Window1::PopupMenu4_Change() { Pref().FileName = PopupMenu4->SelectedRowIndex(); }

void Window1::TabPanel1_Change() {
  // A page chosen while the window opens (the login step) must not save controls that the
  // opening steps have not filled yet.
  if (!openingDone_) return;
  // Each page change after opening stores every control and writes the settings file.
  MP_PrefWrite();
}

// Checks the login fields only when the tab's value is 2. An empty ID or password shows the
// message and returns true; every other case returns false.
bool Window1::TabPanel1_MouseDown(int64_t, int64_t) {
  if (TabPanel1->Value() != 2) return false;
  if (TextField1->text().isEmpty() || TextField5->text().isEmpty()) {
    yomi::Services().MsgBox("ログイン設定が入力されていません");
    return true;
  }
  return false;
}

// This and the radio handlers below change only the record; the file follows at the next save.
void Window1::CheckBox1_Action() { Pref().Arasuji = CheckBox1->isChecked() ? 1 : 0; }

void Window1::RadioButton4_Action() {
  MP_PDF_Menu_Check(true);
  Pref().FileType = 0;
}

void Window1::RadioButton5_Action() {
  MP_PDF_Menu_Check(false);
  Pref().FileType = 1;
}

// Stores only when this button is now the checked one.
void Window1::RadioButton1_Action() {
  if (RadioButton1->isChecked()) Pref().DLtype = 0;
}

void Window1::RadioButton2_Action() {
  if (RadioButton2->isChecked()) Pref().DLtype = 1;
}

void Window1::RadioButton3_Action() {
  if (RadioButton3->isChecked()) Pref().DLtype = 2;
}

// A cancelled chooser keeps the old folder; a chosen one is stored with native separators, as
// Event_Open does.
void Window1::PushButton8_Action() {
  std::optional<std::string> folder = yomi::Services().ChooseFolder("保存したいフォルダを選択してください", "",
                                                                      "保存場所選択", "選択する");
  if (!folder) return;
  Pref().DLFolder = QDir::toNativeSeparators(QString::fromStdString(*folder)).toStdString();
  Label11->setText(QString::fromStdString(Pref().DLFolder));
}

// Only enables or disables the two pattern fields; Seikihyogen itself is stored by MP_PrefWrite.
void Window1::CheckBox7_Action() {
  const bool on = CheckBox7->isChecked();
  TextField10->setEnabled(on);
  TextField11->setEnabled(on);
}

void Window1::PushButton16_Action() { TextField9->SetText(kDefaultTemplate); }

// The message follows the result of the file write that MP_PrefWrite just made.
void Window1::PushButton15_Action() {
  MP_PrefWrite();
  if (lastPrefWriteOk_)
    yomi::Services().MsgBox("設定を適用しました");
  else
    yomi::Services().MsgBox("設定を保存できませんでした");
}
