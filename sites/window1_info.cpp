// Information about a work: the request for a downloaded work and the view of the current one.
#include <QString>

#include "app/window2.h"
#include "platform/str.h"
#include "sites/api_records.h"
#include "sites/site_endpoints.h"
#include "ui/window1.h"

using namespace yomi::sites;

void Window1::MP_SakuhinInfo(const std::string& ncode) {
  const bool adult = SakuhinInfoConnection->AdultCheck;
  if (ncode.empty()) return;
  const std::string url = WorkInfoAddress(ncode, adult);
  SakuhinInfoConnection->Ncode = ncode;
  SakuhinInfoConnection->ClearRequestHeaders();
  SakuhinInfoConnection->RequestHeader("User-Agent", kUserAgent);
  SakuhinInfoConnection->Send("GET", url, 60);
}

void Window1::SakuhinInfoConnection_ContentReceived(const std::string&, int64_t,
                                                    const std::string& content) {
  SakuhinInfoURLConnection* c = SakuhinInfoConnection;
  try {
    // The word search also finds works that merely mention the N-code: only the work with
    // that N-code is shown, and an answer without it counts as an answer without a work.
    const std::optional<Json> answer = ParseGzipAnswer(content);
    const Json* found = nullptr;
    if (answer) {
      for (size_t i = 1; i < answer->size(); ++i) {
        const Json& record = (*answer)[i];
        if (record.is_object() && yomi::EqualsCI(MemberText(record, "ncode"), c->Ncode)) found = &record;
      }
    }
    if (!found) {
      ++c->RetryCount;
      if (c->RetryCount < 3) SakuhinInfoRetryTimer->SetMode(yomi::Timer::Single);
      return;
    }
    const bool adult = c->AdultCheck;
    const WorkFields w = ReadWork(*found, adult);
    Window2* win = Window2::Instance();
    win->ShowWindow();
    win->SakuhinURL = WorkAddress(w.ncode, adult);
    win->SetText(InfoTextShort(w));
  } catch (const std::exception&) {
  }
}

void Window1::SakuhinInfoRetryTimer_Action() {
  SakuhinInfoConnection->AdultCheck = true;
  MP_SakuhinInfo(SakuhinInfoConnection->Ncode);
}

void Window1::PushButton6_Action() {
  std::string text;
  if (!p_NovelData.empty()) {
    const Json& record = p_NovelData[0];
    if (!record.is_null())
      text = InfoTextFull(ReadWork(record, p_DownloadTabWork.p_Novel18check), p_arasuji);
  } else {
    text = p_DownloadTabWork.p_KakuyomuCheck ? p_NovelInfo : p_arasuji;
  }
  Window2* win = Window2::Instance();
  win->ShowWindow();
  win->SakuhinURL = TextField2->Text();
  win->SetText(text);
}
