// The maker's notice check: at every start the notice page tells whether the service runs,
// whether a newer version exists or is required, and may change the queue limit.
#include <string>

#include "app/settings_pref.h"
#include "platform/hosts.h"
#include "platform/services.h"
#include "platform/str.h"
#include "text/fields.h"
#include "ui/window1.h"

namespace {

constexpr int64_t kProgramVersion = 210;
constexpr const char* kNoticePath = "/yomitsugi/update.html";
constexpr const char* kProductPath = "/yomitsugi.html";
constexpr const char* kMayUpdate = "最新版をダウンロードできます";
constexpr const char* kMustUpdate = "最新版をダウンロードしてください。現在のバージョンでは動作しません。";

}  // namespace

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
  // Only a 200 answer is a notice; an error page or a cut-off exchange says nothing.
  const yomi::InfoDownloadSocket* s = InfoDownloadSocket4;
  const int64_t bodyAt = s->FinalBodyOffset();
  if (s->FinalStatus() != 200 || bodyAt < 0 || static_cast<size_t>(bodyAt) > source.size()) return;
  std::string body = source.substr(static_cast<size_t>(bodyAt));
  body = yomi::MG_nthField(body, "\r\n\r\n", 1);

  const std::string code = yomi::LeftB(body, 1);
  const int64_t version = yomi::ValInt(yomi::MidB(body, 2, 3));
  const std::string explanation = yomi::MG_nthField(body, "\n", 2);
  const int64_t limit = yomi::ValInt(yomi::MidB(body, 5, 1));
  if (limit > 0) p_SaidaiSu = limit;

  bool newer = false;
  if (code == "0") {
    p_Condition = 0;
    yomi::QuestionBox box;
    box.icon = yomi::QuestionIcon::Caution;
    box.message = "現在サービスを停止しています";
    box.explanation = yomi::MakeValidUtf8(explanation);
    box.actionCaption = "OK";
    yomi::Services().Question(box);
    return;
  }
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
