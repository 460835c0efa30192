// The hosts the program talks to, in one place, and the test-only seam that routes a host
// to a loopback port and trusts a test CA. URLs always carry the real host names; only the
// connection is redirected.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yomi::hosts {

inline constexpr const char* kNarouGeneral = "ncode.syosetu.com";    // general works
inline constexpr const char* kNarouAdult = "novel18.syosetu.com";    // adult works
inline constexpr const char* kNarouApi = "api.syosetu.com";          // novel API
inline constexpr const char* kNarouLogin = "ssl.syosetu.com";        // site login
inline constexpr const char* kNarouDomain = "syosetu.com";           // the site's domain
inline constexpr const char* kNarouTop = "https://syosetu.com/";
inline constexpr const char* kNarouAdultTop = "https://noc.syosetu.com/";
inline constexpr const char* kKakuyomu = "kakuyomu.jp";
inline constexpr const char* kPdfService = "pdfnovels.net";
inline constexpr const char* kMaker = "yomitsugi.example";           // maker's notice and pages

// A host of the site's domain: the domain itself or one of its subdomains (letter case
// ignored). The only hosts the login cookie and the adult-content cookie may go to.
bool IsNarouDomainHost(std::string_view host);

}  // namespace yomi::hosts

namespace yomi::netroute {

// Connections to `host` (any port) go to 127.0.0.1:`port` instead. Tests only. Letter case
// does not matter, nor whether an IPv6 address comes in brackets.
void Route(const std::string& host, int port);
void ClearRoutes();
// The loopback port `host` is routed to, if any.
std::optional<int> RoutedPort(const std::string& host);
struct RouteEntry { std::string host; int port; };
std::vector<RouteEntry> Routes();

// Extra CA certificates (PEM files) trusted besides the system store. Tests only.
void AddTestCaFile(const std::string& pemPath);
void ClearTestCaFiles();
std::vector<std::string> TestCaFiles();

}  // namespace yomi::netroute
