// Pacing between episodes and works, progress, batches, stop and the queue check.
#include <QString>

#include "app/settings_pref.h"
#include "download/pacing.h"
#include "platform/services.h"
#include "platform/str.h"
#include "ui/window1.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

void Window1::NextTimer_Action() { MP_NextDownload(false); }

void Window1::DownloadTimer1_Action() { MP_FormGetDownload(); }

void Window1::DL_StartBatchWait(int64_t seconds) {
  p_CountDownCount = seconds;
  AutoNextTimer->SetPeriod(p_CountDownCount * 1000);
  AutoNextTimer->SetMode(yomi::Timer::Single);
  CountDownTimer->SetMode(yomi::Timer::Multiple);
}

void Window1::MP_NextDownload(bool skipped) {
  MP_Stop();

  if (p_PDF_DownloadCheck) {
    ProgressBar1->setVisible(false);
    p_DownloadStartCheck = false;
    p_PDF_DownloadCheck = false;
    Label7->setText("ダウンロード終了");
    p_SingleDownloadCheck = false;
    if (p_AutoDownloadCheck && Listbox2->RowCount() > 0) {
      DL_StartBatchWait(yomi::dl::BatchWaitSeconds(Listbox2->RowCount(), p_WanpakuCheck, true));
    } else if (p_AutoDownloadCheck) {
      MP_AllStop();
      Label7->setText("一括ダウンロード完了");
    } else {
      PushButton1->setText("ダウンロード");
    }
    return;
  }

  // The first open row gets its mark; reaching the last row ends the work.
  const int n = Listbox1->RowCount();
  const int i = DL_FirstUnmarkedRow();
  if (i < n) DL_MarkRow(i);
  if (n == 0 || i >= n - 1) p_DownloadCompleteCheck = true;

  MP_ProgressCheck();

  if (p_DownloadCompleteCheck) {
    ProgressBar1->setVisible(false);
    const int q = Listbox2->RowCount();
    if (p_AutoDownloadCheck && q > 0) {
      DL_StartBatchWait(yomi::dl::BatchWaitSeconds(q, p_WanpakuCheck, false));
      p_SingleDownloadCheck = false;
      p_DownloadStartCheck = false;
      Label7->setText("ダウンロード終了");
    } else if (p_AutoDownloadCheck) {
      MP_AllStop();
      Label7->setText("一括ダウンロード完了");
    } else {
      PushButton1->setText("ダウンロード");
      p_SingleDownloadCheck = false;
      p_DownloadStartCheck = false;
      Label7->setText("ダウンロード終了");
    }
    return;
  }

  DownloadTimer1->SetPeriod(yomi::dl::PauseAfterMs(i, skipped, p_WanpakuCheck));
  DownloadTimer1->SetMode(yomi::Timer::Single);
}

void Window1::MP_ProgressCheck() {
  const int n = Listbox1->RowCount();
  if (n == 0) {
    ProgressBar1->setMaximum(0);
    ProgressBar1->setValue(0);
    return;
  }
  ProgressBar1->setValue(DL_FirstUnmarkedRow());
}

void Window1::PushButton10_Action() {
  if (p_Condition == 0 || p_Condition == 2) return;
  if (!p_AutoDownloadCheck) {
    MP_AutoDownload();
    return;
  }
  p_AutoDownloadCheck = false;
  MP_Stop();
  AutoNextTimer->SetMode(yomi::Timer::Off);
  CountDownTimer->SetMode(yomi::Timer::Off);
  p_DownloadStartCheck = false;
  p_PDF_DownloadCheck = false;
  PushButton1->setText("ダウンロード");
  DownloadTimer1->SetMode(yomi::Timer::Off);
  ProgressBar1->setVisible(false);
  PushButton10->setText("一括ダウンロード");
  Label7->setText("一括ダウンロードキャンセル");
  PushButton4->setEnabled(true);
}

void Window1::MP_AutoDownload() {
  if (!MP_Login()) {
    MP_AllStop();
    return;
  }
  if (p_AutoDownloadCheck && Listbox2->RowCount() == 0) {
    MP_AllStop();
    Label7->setText("一括ダウンロード完了");
    return;
  }
  if (TextField2->Text().empty() && Listbox2->RowCount() > 0) {
    p_DownloadTabWork.p_MainURL = Listbox2->CellTextAt(0, 6);
    TextField2->SetText(p_DownloadTabWork.p_MainURL);
    Listbox2->RemoveRowAt(0);
  }
  p_DownloadTabWork.p_KakuyomuCheck = false;
  p_AutoDownloadCheck = true;
  PushButton10->setText("キャンセル");
  PushButton10->setEnabled(true);
  // The batch's lookup is a download-tab lookup: a registration flag left waiting must not
  // turn this work into a queue row.
  ST_LookupForDownloadTab(TextField2->Text());
}

void Window1::AutoNextTimer_Action() {
  CountDownTimer->SetMode(yomi::Timer::Off);
  p_CountDownCount = 10;
  TextField2->SetText("");
  TextField3->SetText("");
  TextField4->SetText("");
  Listbox1->RemoveAllRows();
  p_DownloadTabWork.p_Retry = 0;
  MP_AutoDownload();
}

void Window1::CountDownTimer_Action() {
  p_CountDownCount -= 1;
  if (p_CountDownCount < 0) {
    CountDownTimer->SetMode(yomi::Timer::Off);
    p_CountDownCount = 10;
    return;
  }
  Label7->setText(Q("次のダウンロードまであと " + yomi::Str(p_CountDownCount) + " 秒"));
}

void Window1::MP_Stop() {
  NextTimer->SetMode(yomi::Timer::Off);
  DownloadSocket1->MP_Initialize();
  DownloadMain->MP_Initialize();
  p_DownloadFolder.clear();
}

void Window1::MP_AllStop() {
  MP_Stop();
  PushButton1->setText("ダウンロード");
  PushButton10->setText("一括ダウンロード");
  PushButton10->setEnabled(false);
  PushButton1->setEnabled(false);
  PushButton4->setEnabled(true);
  p_DownloadStartCheck = false;
  ProgressBar1->setVisible(false);
  p_PDF_DownloadCheck = false;
  p_ListTorokuCheck = false;
  p_AutoDownloadCheck = false;
  p_SingleDownloadCheck = false;
  p_DownloadTabWork.p_KakuyomuCheck = false;
  TextField2->SetText("");
  TextField3->SetText("");
  TextField4->SetText("");
  Listbox1->RemoveAllRows();
  Label7->setText("");
  p_DownloadTabWork.p_MainURL.clear();
  p_arasuji.clear();
  p_NovelTitle.clear();
  p_WriterName.clear();
  p_NovelInfo.clear();
  p_DownloadTabWork.p_Retry = 0;
  p_CountDownCount = 10;
  p_NovelData.clear();
  CountDownTimer->SetMode(yomi::Timer::Off);
  AutoNextTimer->SetMode(yomi::Timer::Off);
  DownloadTimer1->SetMode(yomi::Timer::Off);
}

void Window1::DownloadListCheckTimer_Action() {
  const int q = Listbox2->RowCount();
  const int e = Listbox1->RowCount();
  Label18->setText(Q(yomi::Str(q) + "項目"));
  if (q > 0) {
    if (p_SingleDownloadCheck) {
      PushButton10->setEnabled(false);
      PushButton4->setEnabled(false);
    } else if (!p_AutoDownloadCheck) {
      PushButton10->setEnabled(true);
      PushButton4->setEnabled(true);
    } else {
      PushButton10->setEnabled(true);
      PushButton4->setEnabled(false);
    }
    return;
  }
  if (p_AutoDownloadCheck) {
    // A running batch can always be cancelled.
    PushButton10->setEnabled(true);
    PushButton4->setEnabled(false);
    PushButton1->setEnabled(false);
    return;
  }
  if (e > 0) {
    PushButton10->setEnabled(!p_SingleDownloadCheck);
    PushButton4->setEnabled(!p_SingleDownloadCheck);
    return;
  }
  PushButton10->setEnabled(false);
  PushButton4->setEnabled(true);
  PushButton1->setEnabled(false);
}

void Window1::PushButton4_Action() { MP_AllStop(); }

void Window1::PushButton3_Action() { MP_DLfolderOpen(); }

void Window1::MP_DLfolderOpen() {
  const std::string folder = Pref().DLFolder;
  if (folder.empty()) return;
  yomi::OpenFolderInFileManager(folder);
}
