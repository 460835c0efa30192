/*
 * Builds the https addresses of the Narou work hosts, the Narou API and Kakuyomu from the host
 * constants, and judges addresses by the scheme and host that QUrl parses in strict mode.
 * ParseAddress is the one parser behind every address check, and SiteCookieHeader rests on
 * MayCarrySiteCookies, so text that does not parse as an http(s) address is never treated as a
 * site address and never carries cookies.
 */
#include "sites/site_endpoints.h"

#include <QUrl>

#include "platform/hosts.h"
#include "platform/str.h"
#include "text/urlencode.h"

namespace yomi::sites {

std::string GeneralWorkPrefix() { return std::string("https://") + hosts::kNarouGeneral + "/"; }
std::string AdultWorkPrefix() { return std::string("https://") + hosts::kNarouAdult + "/"; }
std::string KakuyomuWorksPrefix() { return std::string("https://") + hosts::kKakuyomu + "/works/"; }

std::string GeneralLookupBase() {
  return std::string("https://") + hosts::kNarouApi + "/novelapi/api/?out=json";
}
std::string AdultLookupBase() {
  return std::string("https://") + hosts::kNarouApi + "/novel18api/api/?out=json";
}
std::string SearchBase(bool adult) {
  return std::string("https://") + hosts::kNarouApi +
         (adult ? "/novel18api/api/?gzip=5&out=json&order=hyoka"
                : "/novelapi/api/?gzip=5&out=json&order=hyoka");
}
// The two lists differ in the members between "s" and "k"; the adult API is given its own set.
const char* FieldList(bool adult) {
  return adult ? "&of=t-n-w-s-ng-k-gf-gl-nt-e-ga-l-gp-nu" : "&of=t-n-w-s-bg-g-k-gf-gl-nt-e-ga-l-gp-nu";
}
std::string GeneralTxtDownloadPrefix() { return GeneralWorkPrefix() + "txtdownload/top/ncode/"; }
std::string AdultTxtDownloadPrefix() { return AdultWorkPrefix() + "txtdownload/top/ncode/"; }
std::string TopPage(bool adult) { return adult ? hosts::kNarouAdultTop : hosts::kNarouTop; }

std::string WorkAddress(std::string_view ncode, bool adult) {
  return (adult ? AdultWorkPrefix() : GeneralWorkPrefix()) + std::string(ncode) + "/";
}

ParsedAddress ParseAddress(std::string_view url) {
  ParsedAddress a;
  // Strict mode makes QUrl reject addresses with characters it would otherwise tolerate, so such
  // text yields valid == false.
  const QUrl u(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
  if (!u.isValid()) return a;
  const std::string scheme = u.scheme().toLower().toStdString();
  if (scheme != "http" && scheme != "https") return a;
  const std::string host = u.host().toLower().toStdString();
  if (host.empty()) return a;
  a.valid = true;
  a.scheme = scheme;
  a.host = host;
  // The path as written: from the first "/" after "scheme://authority".
  const size_t start = url.find("://");
  const size_t slash = url.find('/', start == std::string_view::npos ? 0 : start + 3);
  if (slash != std::string_view::npos) a.path = std::string(url.substr(slash));
  return a;
}

bool MayCarrySiteCookies(std::string_view url) {
  const ParsedAddress a = ParseAddress(url);
  // Plain http on the same host is refused, so the cookies never travel unencrypted.
  return a.valid && a.scheme == "https" && hosts::IsNarouDomainHost(a.host);
}

bool IsGeneralWorkAddress(std::string_view url) {
  const ParsedAddress a = ParseAddress(url);
  return a.valid && a.host == hosts::kNarouGeneral;
}

bool IsAdultWorkAddress(std::string_view url) {
  const ParsedAddress a = ParseAddress(url);
  return a.valid && a.host == hosts::kNarouAdult;
}

bool IsTxtDownloadAddress(std::string_view url) {
  const ParsedAddress a = ParseAddress(url);
  if (!a.valid || a.scheme != "https") return false;
  if (a.host != hosts::kNarouGeneral && a.host != hosts::kNarouAdult) return false;
  // "/TXTDOWNLOAD/top/ncode/n1" passes, while "/txtdownload/top/ncode" without the final slash
  // does not.
  return StartsWithCI(a.path, "/txtdownload/top/ncode/");
}

std::string SiteCookieHeader(std::string_view url, std::string_view storedCookie) {
  if (!MayCarrySiteCookies(url)) return "";
  // Stored "userl=abc" gives "userl=abc; over18=yes"; an empty stored cookie gives only
  // "over18=yes".
  if (storedCookie.empty()) return "over18=yes";
  return std::string(storedCookie) + "; over18=yes";
}

std::string QueryValue(std::string_view value) { return EncodeURLComponent(value); }

}  // namespace yomi::sites
