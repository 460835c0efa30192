// The main window as the episode benchmarks drive it: a throw-away program folder with every
// site host routed to a closed loopback port, a work loaded as the text-download form would
// load it, and one whole download run to its end.
#pragma once
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/settings_pref.h"
#include "platform/hosts.h"
#include "platform/paths.h"
#include "platform/timer.h"
#include "ui/window1.h"
#include "ui/window1_probe.h"

namespace bench {

// Opens the window once, with its folders under /dev/shm when it exists, every pause at zero.
inline Window1* OpenEpisodeWindow(std::unique_ptr<QTemporaryDir>& dir) {
  const QString base = QDir("/dev/shm").exists() ? "/dev/shm/yomi-bench-XXXXXX" : QDir::tempPath() + "/yomi-bench-XXXXXX";
  dir = std::make_unique<QTemporaryDir>(base);
  yomi::SetProgramFolderForTest(dir->path().toStdString());
  // Nothing leaves the machine: every site host goes to a closed loopback port.
  for (const char* h : {yomi::hosts::kNarouGeneral, yomi::hosts::kNarouAdult, yomi::hosts::kNarouApi,
                        yomi::hosts::kNarouLogin, yomi::hosts::kNarouDomain, yomi::hosts::kKakuyomu,
                        yomi::hosts::kPdfService, yomi::hosts::kMaker})
    yomi::netroute::Route(h, 9);
  prefa& p = NewPref();
  yomi::MP_PrefRead(p);
  p.UserID = "bench";
  p.Password = "bench";
  p.NarouCookie = "userl=bench";
  p.DLFolder = dir->path().toStdString() + "/dl";
  yomi::SetTimerScaleForTest(0);
  return Window1::Instance();
}

// Loads a work of n episodes into the window as the text-download form would; the episodes
// are requested from `episodeBase`.
inline void LoadWork(Window1* w, int n, const std::string& episodeBase) {
  w->p_DownloadTabWork.p_ncode = "n0001bm";
  Window1Probe::p_NovelTitle(*w) = "ベンチマーク作品";
  Window1Probe::p_WriterName(*w) = "計測者";
  Window1Probe::p_DownloadHost(*w) = episodeBase;
  w->Listbox1->RemoveAllRows();
  for (int i = 1; i <= n; ++i) w->Listbox1->AddRow({"", std::to_string(i), "第" + std::to_string(i) + "話"});
  auto fill = [](yomi::PopupMenu* m, std::vector<std::string> rows) {
    m->RemoveAllRows();
    m->AddRows(rows);
    m->SetSelectedRowIndex(0);
  };
  fill(w->PopupMenu1, {"変換しない"});
  fill(w->PopupMenu2, {"UTF-8"});
  fill(w->PopupMenu3, {"CR+LF"});
  Window1Probe::p_hankaku(*w) = {"0"};
  w->p_code = {"utf-8"};
  w->p_kaigyou = {"crlf"};
  if (w->PopupMenu4->RowCount() == 0) w->PopupMenu4_Open();
  w->PopupMenu4->SetSelectedRowIndex(1);
  w->CheckBox1->setChecked(false);
  w->RadioButton4->setChecked(true);
  w->RadioButton3->setChecked(true);
  w->PushButton1->setEnabled(true);
}

// One whole download; false when it did not end.
inline bool RunDownload(Window1* w) {
  for (int i = 0; i < w->Listbox1->RowCount(); ++i) w->Listbox1->SetCellTextAt(i, 0, "");
  // As a freshly parsed form leaves it: the last row is not reached yet.
  Window1Probe::p_DownloadCompleteCheck(*w) = false;
  w->Label7->setText("");
  w->PushButton1_Action();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (w->Label7->text() != QStringLiteral("ダウンロード終了")) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (std::chrono::steady_clock::now() > deadline) return false;
  }
  return true;
}

}  // namespace bench
