// The downloaded-works list of the "DLフォルダ一覧" tab: the scan of the download folder,
// the filter and the clear button, registration into the queue, the double-click, the
// folder button, and export and import of the list file.
#include <exception>

#include "app/settings_pref.h"
#include "lists/downloaded_works.h"
#include "lists/folder_scan.h"
#include "lists/list_rows.h"
#include "platform/hosts.h"
#include "platform/services.h"
#include "platform/str.h"
#include "ui/window1.h"

namespace {

constexpr int kNcodeColumn = 2;

void SetCountLabel(QLabel* label, int rows) {
  label->setText(QString::fromStdString(yomi::CountLabelText(rows)));
}

// The examination of one item within the walk of `scan` (the N-code met is recorded in that
// scan): a row the scan adds goes into `list` too. `listedAsFile` as for
// FolderScan::ItemCheck.
bool ExamineIntoList(yomi::FolderScan& scan, yomi::ColorListBox& list, const std::string& item,
                     bool listedAsFile) {
  if (!scan.ItemCheck(item, listedAsFile)) return false;
  yomi::AddListRow(list, scan.rows.back());
  return true;
}

}  // namespace

// ---- the scan ----

void Window1::PushButton18_Action() { MP_FolderListRead(); }

void Window1::MP_FolderListRead() {
  // Hidden while the rows go in, so the list is not redrawn row by row.
  Listbox4->hide();
  Listbox4->RemoveAllRows();
  p_DownloadBrowserNcode.clear();
  p_ListKioku.clear();
  try {
    const std::string item = yomi::MakeFolderItem(Pref().DLFolder);
    if (!item.empty()) {
      MP_FolderItem(item, 0);
      SetCountLabel(Label20, Listbox4->RowCount());
    }
  } catch (const std::exception&) {
    // Out of memory on a monstrous folder: the list keeps what it got and is shown again.
  }
  Listbox4->show();
}

void Window1::MP_FolderItem(const std::string& item, int64_t depth) {
  yomi::FolderScan scan(p_DownloadBrowserNcode);
  scan.itemCheck = [this, &scan](const std::string& file) {
    return ExamineIntoList(scan, *Listbox4, file, /*listedAsFile=*/true);
  };
  scan.FolderItem(item, depth);
}

bool Window1::MP_ItemCheck(const std::string& item) {
  // Outside a walk the examination has a scan of its own, set up from the N-codes met so far,
  // and the item may be anything.
  yomi::FolderScan lone(p_DownloadBrowserNcode);
  return ExamineIntoList(lone, *Listbox4, item, /*listedAsFile=*/false);
}

std::string Window1::MP_NcodeSuisoku(const std::string& name) { return yomi::GuessNcode(name); }

// ---- filter and clear ----

void Window1::MP_ListKioku() {
  if (Listbox4->RowCount() == 0) return;
  p_ListKioku = yomi::ToTable(yomi::ListRows(*Listbox4));
}

void Window1::PushButton24_Action() {
  if (p_ListKioku.empty()) MP_ListKioku();
  Listbox4->RemoveAllRows();
  const std::string text = TextField12->Text();
  if (p_ListKioku.empty()) return;
  yomi::FilterColumn column = RadioButton6->isChecked()   ? yomi::FilterColumn::Title
                              : RadioButton7->isChecked() ? yomi::FilterColumn::Author
                              : RadioButton8->isChecked() ? yomi::FilterColumn::Ncode
                                                          : yomi::FilterColumn::None;
  yomi::AddListRows(*Listbox4, yomi::FilterRows(yomi::FromTable(p_ListKioku), text, column));
}

bool Window1::TextField12_KeyDown(const std::string& key) {
  // The field keeps its own handling of every key, these two included.
  if (key == "\x03" || key == "\r") PushButton24->click();
  return false;
}

void Window1::PushButton19_Action() {
  // Selected rows go; the rows below each one move up.
  const bool removed = yomi::RemoveSelectedRows(*Listbox4);
  p_ListKioku.clear();
  if (removed)
    MP_ListKioku();
  else
    Listbox4->RemoveAllRows();
  SetCountLabel(Label20, Listbox4->RowCount());
}

void Window1::Listbox4_Change() {
  if (Listbox4->RowCount() == 0) return;
  if (Listbox4->SelectedRowCount() > 0) {
    PushButton17->setText("選択登録");
    PushButton19->setText("選択クリア");
  } else {
    PushButton17->setText(p_WanpakuCheck ? "登録" : "選択登録");
    PushButton19->setText("全てクリア");
  }
}

// ---- registration, double-click, folder ----

void Window1::PushButton17_Action() {
  if (Listbox4->RowCount() == 0) return;
  if (MP_SaidaiToroku()) return;
  const int rows = Listbox4->RowCount();
  const int selected = Listbox4->SelectedRowCount();
  auto copy = [&](int i) {
    const std::string ncode = Listbox4->CellTextAt(i, kNcodeColumn);
    Listbox2->AddRow({Listbox4->CellTextAt(i, 0), Listbox4->CellTextAt(i, 1), ncode, "", "", "", ncode, ""});
  };
  for (int i = 0; i < rows && i < Listbox4->RowCount(); ++i) {
    if (selected > 0) {
      if (!Listbox4->RowSelectedAt(i)) continue;
      if (!p_WanpakuCheck && MP_SaidaiToroku()) return;
      copy(i);
    } else {
      if (!p_WanpakuCheck) {
        yomi::Services().MsgBox("選択されていません");
        return;
      }
      copy(i);
    }
  }
  yomi::Services().MsgBox("登録完了");
}

void Window1::Listbox4_DoubleClick() {
  const int row = Listbox4->RowUnderMouse();
  if (row < 0) return;  // below the last row or on an empty list
  const std::string ncode = Listbox4->CellTextAt(row, kNcodeColumn);
  if (yomi::Services().KeyboardModifiers().alt) {
    yomi::OpenUrlInBrowser(std::string("https://") + yomi::hosts::kNarouGeneral + "/" + ncode + "/");
    return;
  }
  // A fresh request always asks the general novel API first.
  SakuhinInfoConnection->AdultCheck = false;
  SakuhinInfoConnection->RetryCount = 0;
  MP_SakuhinInfo(ncode);
}

void Window1::PushButton23_Action() {
  std::string folder;
  for (int i = 0; i < Listbox4->RowCount(); ++i) {
    if (Listbox4->RowSelectedAt(i)) {
      folder = yomi::ListRowAt(*Listbox4, i).folder;
      break;
    }
  }
  if (folder.empty()) {
    MP_DLfolderOpen();
    return;
  }
  // A folder that no longer exists is not handed to the file manager.
  yomi::OpenFolderInFileManager(folder);
}

// ---- the list file ----

void Window1::PushButton21_Action() {
  auto path = yomi::Services().ChooseSaveFile("", yomi::kListFileName, {});
  if (!path) return;
  if (yomi::WriteListFile(*path, yomi::ListRows(*Listbox4)) != yomi::ListFileStatus::Ok)
    yomi::Services().MsgBox("ファイルに書き込めません");
}

void Window1::PushButton20_Action() {
  auto path = yomi::Services().ChooseOpenFile("", {});
  if (!path) return;
  std::vector<yomi::DownloadedWorkRow> rows;
  switch (yomi::ReadListFile(*path, rows)) {
    case yomi::ListFileStatus::Ok: break;
    case yomi::ListFileStatus::TooLarge:
      yomi::Services().MsgBox("ファイルが大きすぎます");
      return;
    default:
      yomi::Services().MsgBox("ファイルを開けません");
      return;
  }
  yomi::AddListRows(*Listbox4, rows);
  SetCountLabel(Label20, Listbox4->RowCount());
  p_ListKioku.clear();
}
