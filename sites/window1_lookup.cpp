// The address field's press, the hidden command and the lookup of a work by N-code.
#include <QString>

#include "app/settings_pref.h"
#include "platform/services.h"
#include "platform/str.h"
#include "sites/api_records.h"
#include "sites/lookup_rules.h"
#include "sites/site_endpoints.h"
#include "ui/window1.h"

using namespace yomi::sites;

void Window1::PushButton2_Action() {
  if (p_Condition == 0 || p_Condition == 2) return;
  switch (ClassifyPress(TextField2->Text())) {
    case PressKind::Ignore:
      return;
    case PressKind::HiddenCommand:
      p_WanpakuCheck = true;
      yomi::Services().MsgBox("OK");
      TextField2->SetText("");
      PushButton17->setText(QStringLiteral("登録"));
      return;
    case PressKind::Lookup:
      break;
  }
  if (MP_Login()) {
    if (TextField2->Text().empty()) {
      if (Listbox2->RowCount() == 0) return;
      p_DownloadTabWork.p_MainURL = Listbox2->CellTextAt(0, 6);
      TextField2->SetText(p_DownloadTabWork.p_MainURL);
      Listbox2->RemoveRowAt(0);
    }
    ST_LookupForDownloadTab(TextField2->Text());
    return;
  }
  // Without a usable login the hidden mode still looks Kakuyomu works up.
  const std::string text = TextField2->Text();
  if (p_WanpakuCheck && ClassifyLookup(text, true).kind == WorkClass::Kakuyomu)
    ST_LookupForDownloadTab(text);
}

void Window1::ST_LookupForDownloadTab(const std::string& text) {
  // A lookup that is sent drops a registration still waiting for its answer; that answer
  // never comes, so its flag must not turn this work into a queue row.
  if (!ClassifyLookup(text, p_WanpakuCheck).id.empty()) p_ListTorokuCheck = false;
  MP_GetAPI_DATA(text);
}

bool Window1::TextField2_KeyDown(const std::string& key) {
  if (key != "\r") return false;
  PushButton2->click();
  return true;
}

Window1::LookupWork& Window1::ST_Lookup(bool registration) {
  return registration ? st_registrationWork_ : p_DownloadTabWork;
}

void Window1::MP_GetAPI_DATA(const std::string& text) {
  const LookupPlan plan = ClassifyLookup(text, p_WanpakuCheck);
  const bool registering = p_ListTorokuCheck;
  LookupWork& work = ST_Lookup(registering);
  // A batch must not wait for a lookup that is never sent.
  const bool batchWaits = p_AutoDownloadCheck && !registering;
  if (plan.kind == WorkClass::None) {
    if (batchWaits) ST_WorkCannotProceed();
    return;
  }
  work.p_Novel18check = false;
  work.p_KakuyomuCheck = false;
  if (plan.kind == WorkClass::Kakuyomu && !plan.kakuyomu) {  // outside the hidden mode
    if (batchWaits) ST_WorkCannotProceed();
    return;
  }

  // Every lookup of the download tab starts without a text-download address, so an address
  // of an earlier work is never requested for this one. A registration leaves it alone: the
  // work whose pages are loading still needs it.
  if (!registering) {
    p_DownloadPageURL.clear();
    if (plan.kakuyomu) p_DownloadPageURL = plan.mainUrl;
  }
  work.p_Novel18check = plan.adult;
  work.p_KakuyomuCheck = plan.kakuyomu;
  work.p_MainURL = plan.mainUrl;
  if (plan.showInField && !registering) TextField2->SetText(plan.mainUrl);
  if (plan.id.empty()) {
    if (batchWaits) ST_WorkCannotProceed();
    return;
  }
  work.p_ncode = plan.id;
  // A fresh lookup counts its misses from 0, also when the adult retry of an earlier one
  // was dropped or never answered.
  if (!st_adultRetry_) work.p_Retry = 0;

  ST_HookConnectionFailures();
  if (registering && p_AutoDownloadCheck && Info2URLConnection->Busy() && !st_lookupIsRegistration_)
    st_resumeBatchLookup_ = true;
  st_lookupIsRegistration_ = registering;
  Info2URLConnection->Disconnect();
  Info2URLConnection->ClearRequestHeaders();
  Info2URLConnection->RequestHeader("User-Agent", kUserAgent);
  Info2URLConnection->Send("GET", plan.requestUrl, 60);
}

void Window1::Info2URLConnection_ContentReceived(const std::string&, int64_t,
                                                 const std::string& content) {
  try {
    MP_GetInfo(content);
  } catch (const std::exception&) {
    ST_WorkCannotProceed();
  }
  ST_ResumeBatchLookup();
}

void Window1::ST_ResumeBatchLookup() {
  if (!st_resumeBatchLookup_ || p_ListTorokuCheck) return;  // nothing dropped, or still registering
  st_resumeBatchLookup_ = false;
  if (p_AutoDownloadCheck) ST_LookupForDownloadTab(TextField2->Text());
}

void Window1::MP_GetInfo(const std::string& body) {
  const bool registering = p_ListTorokuCheck;
  LookupWork& work = ST_Lookup(registering);
  if (work.p_KakuyomuCheck) {
    if (registering) {
      p_ListTorokuCheck = false;
      MP_ListToroku(nullptr, body);
    } else {
      MP_InFormSoce(body);
    }
    return;
  }

  // An answer that is not a JSON array, or whose work element is not a record, finds no work.
  const std::optional<Json> answer = ParseLookupAnswer(body);
  if (answer && answer->size() > 1 && (*answer)[1].is_object()) {
    const Json& record = (*answer)[1];
    work.p_Retry = 0;
    if (registering) {
      p_ListTorokuCheck = false;
      MP_ListToroku(&record, "");
      return;
    }
    p_NovelData = {record};
    std::string ncode = MemberText(record, "ncode");
    if (ncode.empty()) ncode = work.p_ncode;
    if (IsGeneralWorkAddress(work.p_MainURL)) {
      MP_import(GeneralWorkPrefix() + ncode + "/");
    } else if (IsAdultWorkAddress(work.p_MainURL)) {
      MP_import(AdultWorkPrefix() + ncode + "/");
    } else {
      ST_WorkCannotProceed();  // an address on another host of the site: no page to load
    }
    return;
  }

  // No work: general, then adult, then the page without a record. A registration that finds
  // no work ends here and leaves the queue and the download tab as they are.
  if (IsGeneralWorkAddress(work.p_MainURL)) {
    ++work.p_Retry;
    if (work.p_Retry == 1) {
      work.p_MainURL = AdultWorkPrefix() + work.p_ncode + "/";
      if (!registering) TextField2->SetText(work.p_MainURL);
      st_adultRetry_ = true;
      MP_GetAPI_DATA(work.p_MainURL);
      st_adultRetry_ = false;
      return;
    }
    work.p_Retry = 0;
    if (registering) {
      p_ListTorokuCheck = false;
      return;
    }
    work.p_MainURL = GeneralWorkPrefix() + work.p_ncode + "/";
    TextField2->SetText(work.p_MainURL);
    MP_import(work.p_MainURL);
  } else if (IsAdultWorkAddress(work.p_MainURL)) {
    const bool retried = work.p_Retry > 0;
    work.p_Retry = 0;
    if (registering) {
      p_ListTorokuCheck = false;
      return;
    }
    if (retried) {
      work.p_MainURL = GeneralWorkPrefix() + work.p_ncode + "/";
      TextField2->SetText(work.p_MainURL);
    }
    MP_import(work.p_MainURL);
  } else if (registering) {
    p_ListTorokuCheck = false;
  } else {
    ST_WorkCannotProceed();
  }
}

void Window1::ST_HookConnectionFailures() {
  if (st_failuresHooked_) return;
  st_failuresHooked_ = true;
  // A lookup or page request that fails (no answer, refused, time-out) leaves the download
  // tab as it is; only a batch must not wait for it forever.
  connect(Info2URLConnection, &yomi::HttpConnection::Error, this, [this](const std::string&) {
    // A registration without an answer must not turn the next lookup into a queue row.
    if (p_ListTorokuCheck) {
      p_ListTorokuCheck = false;
      ST_ResumeBatchLookup();
      return;
    }
    ST_WorkCannotProceed();
  });
  connect(Info1URLConnection, &yomi::HttpConnection::Error, this,
          [this](const std::string&) { ST_WorkCannotProceed(); });
  // A search that fails can be sent again.
  connect(KensakuConnection, &yomi::HttpConnection::Error, this,
          [this](const std::string&) { PushButton12->setEnabled(true); });
}

void Window1::ST_WorkCannotProceed() {
  if (p_AutoDownloadCheck) DL_WorkFailed("");
}
