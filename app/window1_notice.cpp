// The maker's notice check: at every start the notice page tells whether the service runs,
// whether a newer version exists or is required, and may change the queue limit.
#include <optional>
#include <string>

#include "app/notice_answer.h"
#include "app/settings_pref.h"
#include "platform/hosts.h"
#include "platform/services.h"
#include "ui/window1.h"

namespace {

// Sent in the request's User-Agent (as "Yomitsugi 210") and compared with the version the notice
// names; only a notice version above it counts as newer.
constexpr int64_t kProgramVersion = 210;
constexpr const char* kNoticePath = "/yomitsugi/update.html";
constexpr const char* kProductPath = "/yomitsugi.html";
constexpr const char* kMayUpdate = "最新版をダウンロードできます";
constexpr const char* kMustUpdate = "最新版をダウンロードしてください。現在のバージョンでは動作しません。";

}  // namespace

// Resets the shared info socket and starts a fetch of the notice page on the maker's host; the
// reply comes back through InfoDownloadSocket4_Soce.
void Window1::MP_UpdateCheck() {
  yomi::InfoDownloadSocket* s = InfoDownloadSocket4;
  s->MP_Initialize();
  s->TimeOut = 10000;
  s->UserAgent = "Yomitsugi " + std::to_string(kProgramVersion);
  s->HTTP11Check = true;
  s->p_ContentsCheck = true;
  s->MP_DownloadStart(std::string("https://") + yomi::hosts::kMaker + kNoticePath, "", "", 0, "");
}

void Window1::InfoDownloadSocket4_Soce(const std::string& source) {
  const yomi::InfoDownloadSocket* s = InfoDownloadSocket4;
  // The reader gets the socket's final status and body offset with the source; when it returns
  // nothing, the notice is ignored and nothing changes.
  const std::optional<yomi::NoticeAnswer> notice =
      yomi::ReadNoticeAnswer(source, s->FinalStatus(), s->FinalBodyOffset());
  if (!notice) return;
  const std::string& code = notice->code;
  const int64_t version = notice->version;
  // Only a positive limit replaces p_SaidaiSu; 0 or a negative limit keeps the current one.
  if (notice->limit > 0) p_SaidaiSu = notice->limit;

  bool newer = false;
  // Code "0": p_Condition becomes 0 and the stop box with the notice's explanation is shown; the
  // version is not looked at.
  if (code == "0") {
    p_Condition = 0;
    yomi::QuestionBox box;
    box.icon = yomi::QuestionIcon::Caution;
    box.message = "現在サービスを停止しています";
    box.explanation = notice->explanation;
    box.actionCaption = "OK";
    yomi::Services().Question(box);
    return;
  }
  // Code "1" only marks a newer version and leaves p_Condition as it was; code "2" with a newer
  // version sets p_Condition to 2. Any other code shows nothing.
  if (code == "1") {
    newer = version > kProgramVersion;
  } else if (code == "2") {
    if (version > kProgramVersion) {
      p_Condition = 2;
      newer = true;
    }
  }
  if (!newer) return;

  yomi::QuestionBox box;
  box.icon = yomi::QuestionIcon::Caution;
  box.message = "最新バージョンを確認しました";
  box.actionCaption = "最新版を入手";
  box.cancelCaption = "今はしない";
  // With UpdateCheck 1, p_Condition 1 gives the may-update text and 2 the must-update text; any
  // other value shows the box without an explanation. With UpdateCheck off, only p_Condition 2
  // shows the box, so code "1" with version 211 stays silent.
  if (Pref().UpdateCheck == 1) {
    if (p_Condition == 1) box.explanation = kMayUpdate;
    else if (p_Condition == 2) box.explanation = kMustUpdate;
  } else if (p_Condition == 2) {
    box.explanation = kMustUpdate;
  } else {
    return;
  }
  if (yomi::Services().Question(box) == yomi::QuestionResult::Action) {
    yomi::OpenUrlInBrowser(std::string("https://") + yomi::hosts::kMaker + kProductPath);
  }
}
