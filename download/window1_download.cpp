// Start of a download, the choice of the next episode and the request of one file.
#include <QString>
#include <algorithm>
#include <stdexcept>

#include "sites/site_endpoints.h"
#include "app/settings_pref.h"
#include "download/naming.h"
#include "download/output_file.h"
#include "download/pacing.h"
#include "platform/services.h"
#include "platform/str.h"
#include "ui/window1.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool Is2xx(int64_t status) { return status >= 200 && status <= 299; }

}  // namespace

void Window1::PushButton1_Action() {
  if (p_Condition == 0 || p_Condition == 2) return;
  p_SingleDownloadCheck = !p_SingleDownloadCheck;
  MP_Download();
}

void Window1::MP_Download() {
  if (p_Condition == 0 || p_Condition == 2) return;

  if (p_DownloadStartCheck) {
    MP_Stop();
    p_SingleDownloadCheck = false;
    p_DownloadStartCheck = false;
    p_PDF_DownloadCheck = false;
    PushButton1->setText("ダウンロード");
    DownloadTimer1->SetMode(yomi::Timer::Off);
    Label7->setText("ダウンロード中断");
    ProgressBar1->setVisible(false);
    return;
  }

  // A pause still pending from an earlier run (a press during the pause after a skipped
  // file) must not start a second chain of requests.
  DownloadTimer1->SetMode(yomi::Timer::Off);
  dl_markedRows_ = 0;
  Pref().DLFolderCheck = 1;
  Pref().SameFileName = 2;
  // Every start decides afresh whether this run is the PDF edition.
  p_PDF_DownloadCheck = false;
  dl_regexErrorShown_ = false;

  if (CheckBox1->isChecked()) {
    try {
      if (!MP_DownloadFolder()) return;
      if (!p_arasuji.empty()) {
        p_Hankakumoji = PopupMenu1->SelectedRowText();
        p_TextCode = PopupMenu2->SelectedRowText();
        p_Kaigyo = PopupMenu3->SelectedRowText();
        // The synopsis kept for the work stays as it is; only the file gets the conversion.
        const std::string converted = MP_LocalConvert(p_arasuji);
        if (!yomi::dl::EnsureFolder(p_DownloadFolder)) throw std::runtime_error("folder");
        const std::string name =
            yomi::dl::SafeOutputName(yomi::dl::SynopsisFileName(p_DownloadTabWork.p_ncode));
        if (!yomi::dl::WriteWholeFile(p_DownloadFolder, name, converted))
          throw std::runtime_error("synopsis file");
      }
    } catch (const std::exception&) {
      DL_RequestError();
      return;
    }
  }

  if (RadioButton4->isChecked()) {
    ProgressBar1->setMaximum(Listbox1->RowCount());
    ProgressBar1->setVisible(true);
    MP_ProgressCheck();
    MP_FormGetDownload();
  } else if (RadioButton5->isChecked()) {
    if (p_DownloadTabWork.p_KakuyomuCheck) {
      // A Kakuyomu work has no PDF edition: nothing to fetch, so the work ends here.
      DL_WorkFailed("");
      return;
    }
    p_PDF_DownloadCheck = true;
    ProgressBar1->setMaximum(0);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    MP_PDF_Download();
  }
}

void Window1::MP_PDF_Download() {
  try {
    MP_SingleDownloadStart(yomi::dl::PdfUrl(p_DownloadTabWork.p_ncode), p_NovelTitle, 5, "");
  } catch (const std::exception&) {
    DL_RequestError();
  }
}

void Window1::MP_PDF_Menu_Check(bool enable) {
  PopupMenu1->setEnabled(enable);
  PopupMenu2->setEnabled(enable);
  PopupMenu3->setEnabled(enable);
  RadioButton1->setEnabled(enable);
  RadioButton2->setEnabled(enable);
  RadioButton3->setEnabled(enable);
}

void Window1::MP_FormGetDownload() {
  try {
    const int n = Listbox1->RowCount();
    if (RadioButton2->isChecked()) {
      // Every row above the last selected one counts as done.
      const int last = Listbox1->LastSelectedRow();
      for (int i = DL_FirstUnmarkedRow(); i < last; ++i) DL_MarkRow(i);
    }
    const int first = DL_FirstUnmarkedRow();
    // Reaching the last row (or finding none open) ends the work after this request.
    if (n > 0 && first >= n - 1) p_DownloadCompleteCheck = true;
    const int chosen = first < n ? first : -1;
    if (chosen < 0) {
      // Every row is done already (or there is none): no request, the work simply ends.
      if (n == 0) p_DownloadCompleteCheck = true;
      MP_NextDownload(false);
      return;
    }
    const std::string episodeUrl = Listbox1->CellTextAt(chosen, 3);
    const std::string number = Listbox1->CellTextAt(chosen, 1);
    std::string subtitle = Listbox1->CellTextAt(chosen, 2);
    if (!subtitle.empty()) subtitle = MP_Rep_FileName(subtitle, nullptr);

    std::string url;
    if (!p_DownloadTabWork.p_KakuyomuCheck) {
      auto value = [](const std::vector<std::string>& list, int index) -> std::string {
        if (index < 0 || static_cast<size_t>(index) >= list.size())
          throw std::out_of_range("option value");
        return list[static_cast<size_t>(index)];
      };
      const std::string hk = value(p_hankaku, PopupMenu1->SelectedRowIndex());
      const std::string cd = value(p_code, PopupMenu2->SelectedRowIndex());
      const std::string kg = value(p_kaigyou, PopupMenu3->SelectedRowIndex());
      if (p_DownloadHost.empty()) {
        // The text-download page gave no form address: this work cannot be fetched.
        DL_WorkFailed("");
        return;
      }
      url = yomi::dl::EpisodeRequestUrl(p_DownloadHost, number, hk, cd, kg);
    } else {
      if (p_DownloadHost.empty()) {
        DL_WorkFailed("");
        return;
      }
      url = episodeUrl;
    }
    const yomi::dl::NameChoice choice = yomi::dl::ChooseNameType(PopupMenu4->SelectedRowIndex(), subtitle);
    MP_SingleDownloadStart(url, choice.subtitle, choice.type, number);
  } catch (const std::exception&) {
    DL_RequestError();
  }
}

std::string Window1::MP_RefererSet(const std::string& url) {
  if (Pref().RefererCheck != 0) return std::string();
  auto upToLastSlash = [&]() {
    size_t slash = url.rfind('/');
    return slash == std::string::npos ? std::string() : url.substr(0, slash + 1);
  };
  if (yomi::EqualsCI(Pref().Referer, "Server")) return upToLastSlash();
  if (yomi::EqualsCI(Pref().Referer, "index.html")) return upToLastSlash() + "index.html";
  return std::string();
}

void Window1::MP_SingleDownloadStart(const std::string& url, const std::string& subtitle, int64_t mode,
                                     const std::string& number) {
  if (!MP_DownloadFolder()) return;
  const std::string folder = p_DownloadFolder;
  MP_Stop();
  p_DownloadFolder = folder;

  // The number of the episode row names the file, whatever the request address holds.
  const std::string formatted = yomi::dl::FormatEpisodeNumber(number);
  std::string name = mode == 5 ? MP_FileName(subtitle, "", PopupMenu4->SelectedRowIndex(), true)
                               : MP_FileName(formatted, subtitle, mode, false);
  name = yomi::dl::SafeOutputName(name);

  if (RadioButton1->isChecked() && yomi::dl::ChildExists(folder, name)) {
    MP_NextDownload(true);
    return;
  }
  if (url.empty()) {
    DL_WorkFailed("");
    return;
  }

  DownloadMain->MP_Initialize();
  DownloadMain->RequestHeader("User-Agent", yomi::sites::kUserAgent);
  DownloadMain->RequestHeader("Referer", MP_RefererSet(url));
  // The login cookie belongs to the Narou site alone, on every hop of the request.
  if (!Pref().NarouCookie.empty() && yomi::sites::MayCarrySiteCookies(url))
    DownloadMain->RequestHeader("Cookie", Pref().NarouCookie);
  DownloadMain->SetRedirectHeaderPolicy([](const std::string& header, const std::string& hop) {
    if (yomi::EqualsCI(header, "Cookie")) return yomi::sites::MayCarrySiteCookies(hop);
    return true;
  });

  Label7->setText(p_AutoDownloadCheck ? "一括ダウンロード中" : "ダウンロード中");
  p_DownloadStartCheck = true;
  if (p_AutoDownloadCheck) PushButton1->setEnabled(false);
  else PushButton1->setText("キャンセル");

  const int timeout = Pref().TimeOut > 0 ? static_cast<int>(std::min<int64_t>(Pref().TimeOut, 3600)) : 60;
  dl_targetFolder_ = folder;
  dl_targetName_ = name;
  dl_failStatus_.clear();
  dl_received_ = false;

  if (p_DownloadTabWork.p_KakuyomuCheck) {
    const std::string page = DownloadMain->SendSync("GET", url, yomi::dl::TimeLimits(false, timeout));
    const int64_t status = DownloadMain->HTTPStatusCode();
    if (!DownloadMain->LastError().empty()) {
      DL_WorkFailed("エラー " + DownloadMain->LastError());
      return;
    }
    if (!Is2xx(status) || page.empty()) {
      DL_WorkFailed("エラー " + yomi::Str(status));
      return;
    }
    MP_kakuyomuText(page, name);
    return;
  }

  // The body goes to a temporary file first; only a complete success answer replaces the
  // episode file.
  const std::string temp = yomi::dl::CreateTempFile(folder, name);
  if (temp.empty()) throw std::runtime_error("temporary file");
  DownloadMain->DownloadFileName = name;
  DownloadMain->DownloadFile = temp;
  const bool ok = DownloadMain->SendSync("GET", url, temp, yomi::dl::TimeLimits(mode == 5, timeout),
                                         yomi::dl::FileLimit(mode == 5));
  yomi::dl::RemoveFile(temp);  // gone already when it was accepted
  if (dl_received_) return;
  if (!dl_failStatus_.empty()) {
    DL_WorkFailed(dl_failStatus_);
  } else if (!ok) {
    const std::string why = DownloadMain->LastError();
    DL_WorkFailed("エラー " + (why.empty() ? yomi::Str(DownloadMain->HTTPStatusCode()) : why));
  } else {
    DL_WorkFailed("エラー " + yomi::Str(DownloadMain->HTTPStatusCode()));
  }
}

void Window1::DownloadMain_FileReceived(const std::string& url, int64_t status, const std::string& file) {
  (void)url;
  try {
    if (DownloadMain->DownloadFile.empty() || file != DownloadMain->DownloadFile) return;
    DownloadMain->DownloadFile.clear();
    if (!Is2xx(status)) {
      dl_failStatus_ = "エラー " + yomi::Str(status);
      return;
    }
    if (yomi::dl::FileSize(file) <= 0) {
      // An empty answer is no episode.
      dl_failStatus_ = "エラー " + yomi::Str(status);
      return;
    }
    if (!yomi::dl::CommitTempFile(file, dl_targetFolder_, dl_targetName_)) {
      dl_failStatus_ = "エラー " + yomi::Str(status);
      return;
    }
    dl_received_ = true;
    NextTimer->SetMode(yomi::Timer::Single);
  } catch (const std::exception&) {
    dl_failStatus_ = "エラー " + yomi::Str(status);
  }
}

int Window1::DL_FirstUnmarkedRow() {
  const int n = Listbox1->RowCount();
  int i = dl_markedRows_;
  // A list that shrank or was refilled under the kept position: start from the top again.
  if (i > n || (i > 0 && Listbox1->CellTextAt(i - 1, 0).empty())) i = 0;
  while (i < n && !Listbox1->CellTextAt(i, 0).empty()) ++i;
  dl_markedRows_ = i;
  return i;
}

void Window1::DL_MarkRow(int row) {
  Listbox1->SetCellTextAt(row, 0, "✓");
  if (row == dl_markedRows_) dl_markedRows_ = row + 1;
}

void Window1::DL_RequestError() {
  yomi::Services().MsgBox("MP_Post>");
  DL_WorkFailed("");
}

void Window1::DL_WorkFailed(const std::string& status) {
  const bool wasPdf = p_PDF_DownloadCheck;
  MP_Stop();
  NextTimer->SetMode(yomi::Timer::Off);
  DownloadTimer1->SetMode(yomi::Timer::Off);
  ProgressBar1->setVisible(false);
  p_DownloadStartCheck = false;
  p_PDF_DownloadCheck = false;
  p_SingleDownloadCheck = false;
  if (p_AutoDownloadCheck) {
    const int q = Listbox2->RowCount();
    if (q > 0) {
      DL_StartBatchWait(yomi::dl::BatchWaitSeconds(q, p_WanpakuCheck, wasPdf));
      Label7->setText(Q(status.empty() ? std::string("ダウンロード終了") : status));
    } else {
      MP_AllStop();
      Label7->setText(Q(status.empty() ? std::string("一括ダウンロード完了") : status));
    }
    return;
  }
  PushButton1->setText("ダウンロード");
  // No stale "ダウンロード中" once the work has ended; a failure status stays readable.
  Label7->setText(Q(status));
}
