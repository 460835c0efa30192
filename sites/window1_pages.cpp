// Work pages and text-download pages: their requests, the routing of their answers, the
// work page reader and the text-download form with the episode list and option menus.
#include <QString>

#include "app/settings_pref.h"
#include "platform/str.h"
#include "sites/api_records.h"
#include "sites/page_parse.h"
#include "sites/site_endpoints.h"
#include "text/http_util.h"
#include "ui/window1.h"

using namespace yomi::sites;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Fills `menu` with the form's rows and selects the stored row again. A stored row the new
// rows do not have selects the first row (none when the menu is empty).
void FillMenu(yomi::PopupMenu* menu, std::vector<std::string>& values, const FormMenu& form,
              int64_t stored) {
  if (!form.present) return;
  menu->RemoveAllRows();
  values = form.values;
  menu->AddRows(form.labels);
  const int64_t rows = menu->RowCount();
  menu->SetSelectedRowIndex(stored >= 0 && stored < rows ? stored : (rows > 0 ? 0 : -1));
}

}  // namespace

void Window1::MP_import(const std::string& url) {
  if (IsTxtDownloadAddress(url)) {
    p_DownloadPageCheck = true;
    p_DownloadPageURL = url;
  } else {
    p_DownloadPageCheck = false;
  }
  ST_HookConnectionFailures();
  // Redirects too: the cookies follow only to https hosts of the site's domain.
  Info1URLConnection->SetRedirectHeaderPolicy([](const std::string& name, const std::string& hop) {
    if (yomi::EqualsCI(name, "Cookie")) return MayCarrySiteCookies(hop);
    return !yomi::EqualsCI(name, "Authorization");
  });
  Info1URLConnection->ClearRequestHeaders();
  Info1URLConnection->RequestHeader("User-Agent", kUserAgent);
  // The login cookie and the adult-content cookie go only over https to the site's hosts.
  const std::string cookie = SiteCookieHeader(url, Pref().NarouCookie);
  if (!cookie.empty()) Info1URLConnection->RequestHeader("Cookie", cookie);
  Info1URLConnection->Send("GET", url, 60);
}

void Window1::DownloadPageTimer1_Action() {
  if (p_DownloadPageURL.empty()) {
    ST_WorkCannotProceed();
    return;
  }
  MP_import(p_DownloadPageURL);
}

void Window1::Info1URLConnection_ContentReceived(const std::string&, int64_t status,
                                                 const std::string& content) {
  try {
    if (status >= 400) {
      if (p_AutoDownloadCheck) {
        Label7->setText(Q("エラー " + yomi::Str(status)));
        p_DownloadCompleteCheck = true;
        MP_NextDownload(false);
      } else {
        MP_AllStop();
        Label7->setText(Q("エラー " + yomi::Str(status)));
      }
      return;
    }
    if (p_DownloadPageCheck) {
      const std::string page = NormaliseFormTags(content);
      if (!MP_HTMLsep(page, "action=").empty()) {
        MP_InFormSoce(page);
      } else {
        ST_WorkCannotProceed();
      }
      return;
    }
    MP_MainPageSource(content);
  } catch (const std::exception&) {
    ST_WorkCannotProceed();
  }
}

void Window1::InfoDownloadSocket1_Soce(const std::string& source) {
  const std::string page = NormaliseFormTags(source);
  if (p_DownloadPageCheck) {
    if (!MP_HTMLsep(page, "action=").empty()) MP_InFormSoce(page);
    return;
  }
  MP_MainPageSource(source);
}

void Window1::InfoDownloadSocket2_Soce(const std::string& source) {
  const std::string page = NormaliseFormTags(source);
  MP_GetInfo(AfterB(page, "\r\n\r\n"));
}

void Window1::MP_MainPageSource(const std::string& page) {
  // The kept record counts only for the work it was fetched for.
  const nlohmann::json* record = nullptr;
  for (const auto& r : p_NovelData) {
    if (yomi::EqualsCI(MemberText(r, "ncode"), p_DownloadTabWork.p_ncode)) {
      record = &r;
      break;
    }
  }

  if (p_DownloadTabWork.p_KakuyomuCheck) {
    std::vector<std::string> list;
    MP_KakuyomuInfo(page, p_DownloadPageURL, list);
    if (list.size() >= 6) p_NovelInfo = list[5];
  }

  const WorkPageText fromPage =
      p_DownloadTabWork.p_KakuyomuCheck ? ParseKakuyomuWorkPage(page) : ParseNarouWorkPage(page);
  p_NovelTitle = record ? MemberText(*record, "title") : fromPage.title;
  TextField3->SetText(p_NovelTitle);
  p_WriterName = record ? MemberText(*record, "writer") : fromPage.writer;
  TextField4->SetText(p_WriterName);
  p_arasuji = record ? MemberText(*record, "story") : fromPage.synopsis;

  if (p_DownloadTabWork.p_KakuyomuCheck) return;

  // The text-download page lives on the host the address field names.
  const std::string field = TextField2->Text();
  if (IsGeneralWorkAddress(field)) {
    const std::string g = GeneralTxtDownloadPrefix();
    p_DownloadPageURL = g + TxtDownloadId(page, g) + "/";
  } else if (IsAdultWorkAddress(field)) {
    const std::string a = AdultTxtDownloadPrefix();
    p_DownloadPageURL = a + TxtDownloadId(page, a) + "/";
  }
  if (p_DownloadPageURL.empty()) {
    // No address of this work to fetch: nothing more to load.
    ST_WorkCannotProceed();
    return;
  }
  DownloadPageTimer1->SetMode(yomi::Timer::Single);
}

void Window1::MP_KakuyomuInfo(const std::string& page, const std::string& url,
                              std::vector<std::string>& list) {
  for (auto& cell : KakuyomuInfo(page, url)) list.push_back(std::move(cell));
}

void Window1::MP_InFormSoce(const std::string& page) {
  MP_FormInitialize();
  MP_SelectForm(page);
  if (p_AutoDownloadCheck) {
    MP_Download();
  } else {
    PushButton1->setEnabled(true);
  }
}

void Window1::MP_FormInitialize() {
  p_hankaku.clear();
  p_code.clear();
  p_kaigyou.clear();
  p_DownloadCompleteCheck = false;
}

void Window1::MP_SelectForm(const std::string& page) {
  Listbox1->setUpdatesEnabled(false);
  Listbox1->RemoveAllRows();
  for (int c = 0; c < 3; ++c) Listbox1->SetColumnSortable(c, false);
  p_hankaku.clear();
  p_code.clear();

  if (p_DownloadTabWork.p_KakuyomuCheck) {
    p_DownloadHost = "カクヨミホストダミー";
    Listbox1->setUpdatesEnabled(true);
    MP_MainPageSource(page);
    Listbox1->setUpdatesEnabled(false);
    for (const auto& e : ParseKakuyomuToc(page, p_DownloadTabWork.p_MainURL))
      Listbox1->AddRow({"", e.number, e.title, e.url});
    Listbox1->setUpdatesEnabled(true);
    return;
  }

  const TextDownloadForm form = ParseTextDownloadForm(page);
  p_DownloadHost = yomi::MG_ConvertURLPath(p_DownloadTabWork.p_MainURL, form.action);
  for (const auto& e : form.episodes) Listbox1->AddRow({"", e.number, e.title});
  Listbox1->setUpdatesEnabled(true);
  FillMenu(PopupMenu1, p_hankaku, form.hankaku, Pref().Moji_Hankaku);
  FillMenu(PopupMenu2, p_code, form.code, Pref().Moji_Code);
  FillMenu(PopupMenu3, p_kaigyou, form.kaigyo, Pref().Moji_Kaigyou);
}

std::string Window1::MP_HTMLsep(const std::string& text, const std::string& key) {
  return HTMLsep(text, key);
}
