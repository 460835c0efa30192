// Addresses of the novel sites as the lookup, the page requests and the novel API requests
// build them, and the checks that tell which site an address belongs to. Addresses are
// judged by their parsed host, never by a substring of the text.
#pragma once
#include <string>
#include <string_view>

namespace yomi::sites {

inline constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko / ja-JP";

// "https://" + host + "/"
std::string GeneralWorkPrefix();
std::string AdultWorkPrefix();
// "https://" + Kakuyomu host + "/works/"
std::string KakuyomuWorksPrefix();
// Lookup by N-code: plain JSON answers.
std::string GeneralLookupBase();   // ".../novelapi/api/?out=json"
std::string AdultLookupBase();     // ".../novel18api/api/?out=json"
// Search and work information: gzip answers.
std::string SearchBase(bool adult);  // "...?gzip=5&out=json&order=hyoka"
// The members an answer is to carry, for the API of that kind.
const char* FieldList(bool adult);
// Text-download page prefixes: work prefix + "txtdownload/top/ncode/".
std::string GeneralTxtDownloadPrefix();
std::string AdultTxtDownloadPrefix();
// Top pages of the two sites.
std::string TopPage(bool adult);

// The work address of an N-code on the general or adult work host.
std::string WorkAddress(std::string_view ncode, bool adult);

struct ParsedAddress {
  bool valid = false;
  std::string scheme;     // lower case
  std::string host;       // lower case
  std::string path;       // as written, from the first "/" after the host ("" when none)
};
// Parses an absolute http(s) address; anything else gives valid == false.
ParsedAddress ParseAddress(std::string_view url);

// An https address whose host belongs to the site domain: the only requests that may carry
// the login cookie and the adult-content cookie.
bool MayCarrySiteCookies(std::string_view url);
// An http(s) address on the general-work host / the adult-work host.
bool IsGeneralWorkAddress(std::string_view url);
bool IsAdultWorkAddress(std::string_view url);
// An address of a text-download page (on either work host, letter case of the path ignored).
bool IsTxtDownloadAddress(std::string_view url);

// The value of the "Cookie" header of a work or text-download page request: the stored
// login cookie and "over18=yes", or "" when the address may not carry them.
std::string SiteCookieHeader(std::string_view url, std::string_view storedCookie);

// Percent-encoding of a query value (RFC 3986 unreserved characters kept).
std::string QueryValue(std::string_view value);

}  // namespace yomi::sites
