// The site login: keeps the Narou login cookie in the settings record, posting the user's
// login ID and password to the login page when the stored cookie is not usable.
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_pref.h"
#include "platform/hosts.h"
#include "platform/services.h"
#include "platform/str.h"
#include "sites/site_endpoints.h"
#include "text/urlencode.h"
#include "ui/window1.h"

namespace {

constexpr const char* kLoginSettingsMissing = "設定で「小説家になろう」のログイン設定を入力してください";
constexpr std::string_view kLoginCookiePrefix = "userl=";

bool IsUsableLoginCookie(std::string_view cookie) {
  return cookie.size() >= kLoginCookiePrefix.size() && yomi::StartsWithCI(cookie, kLoginCookiePrefix);
}

bool StartsWithAsciiCI(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// The cookies (name=value, without attributes) of every "Set-Cookie" header line in the
// header blocks of a page source, in order. A header block runs from a status line to the
// first empty line after it; names are matched in any letter case.
std::vector<std::string> SetCookieValues(std::string_view source) {
  std::vector<std::string> cookies;
  bool inHeader = false;
  size_t pos = 0;
  while (pos < source.size()) {
    size_t eol = source.find('\n', pos);
    std::string_view line = source.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!inHeader) {
      inHeader = StartsWithAsciiCI(line, "HTTP/");
    } else if (line.empty()) {
      inHeader = false;
    } else if (StartsWithAsciiCI(line, "set-cookie:")) {
      std::string_view value = line.substr(11);
      cookies.push_back(yomi::Trim(value.substr(0, value.find(';'))));
    }
    if (eol == std::string_view::npos) break;
    pos = eol + 1;
  }
  return cookies;
}

}  // namespace

bool Window1::MP_Login() {
  prefa& pref = Pref();
  if (IsUsableLoginCookie(pref.NarouCookie)) return true;
  pref.NarouCookie.clear();
  if (!pref.UserID.empty() && !pref.Password.empty()) {
    yomi::InfoDownloadSocket* s = InfoDownloadSocket3;
    s->MP_Initialize();
    s->TimeOut = 10000;
    s->UserAgent = yomi::sites::kUserAgent;
    s->HTTP11Check = true;
    s->p_ContentsCheck = true;
    s->FormSendText = "narouid=" + yomi::MG_URLEncode2(pref.UserID) + "&pass=" +
                      yomi::MG_URLEncode2(pref.Password) + "&skip=1";
    s->MP_DownloadStart(std::string("https://") + yomi::hosts::kNarouLogin + "/login/login/", "", "", 0, "");
    return false;
  }
  TabPanel1->SetValue(2);
  yomi::Services().MsgBox(kLoginSettingsMissing);
  return false;
}

void Window1::InfoDownloadSocket3_Soce(const std::string& source) {
  try {
    // Only the header blocks carry cookies: the final answer's body is left out.
    const int64_t bodyAt = InfoDownloadSocket3->FinalBodyOffset();
    if (bodyAt >= 0 && static_cast<size_t>(bodyAt) <= source.size()) {
      MP_SetCookie(source.substr(0, static_cast<size_t>(bodyAt)));
    } else {
      MP_SetCookie(source);
    }
  } catch (const std::exception&) {
    // An answer that cannot be read leaves the cookie as it was; the next check logs in again.
  }
}

void Window1::MP_SetCookie(const std::string& source) {
  // The site may send other cookies before the login cookie: that one is taken when
  // present, else the first.
  const std::vector<std::string> cookies = SetCookieValues(source);
  std::string chosen;
  for (const std::string& c : cookies) {
    if (IsUsableLoginCookie(c)) {
      chosen = c;
      break;
    }
  }
  if (chosen.empty() && !cookies.empty()) chosen = cookies.front();
  Pref().NarouCookie = chosen;
}
