/*
 * Keeps the test routing table and the test CA list as process-wide vectors guarded by one mutex,
 * so every accessor locks g_mu and readers get copies. Host keys go through RouteKey on both
 * writing and lookup. IsNarouDomainHost is a separate check on its argument alone.
 */
#include "platform/hosts.h"

#include <algorithm>
#include <mutex>

#include "platform/str.h"

namespace yomi::hosts {

bool IsNarouDomainHost(std::string_view host) {
  const std::string h = AsciiLower(host);
  const std::string_view d = kNarouDomain;
  // The dot before the suffix is required: "ncode.syosetu.com" passes, "xsyosetu.com" does not.
  return h == d || (h.size() > d.size() && h.compare(h.size() - d.size(), d.size(), d) == 0 &&
                    h[h.size() - d.size() - 1] == '.');
}

}  // namespace yomi::hosts

namespace yomi::netroute {
namespace {
// One lock guards both g_routes and g_cas.
std::mutex g_mu;
std::vector<RouteEntry> g_routes;
std::vector<std::string> g_cas;

// An IPv6 address is one host whether an address writes it ("[::1]") or a socket connects
// to it ("::1").
std::string RouteKey(const std::string& host) {
  std::string h = AsciiLower(host);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  return h;
}
}  // namespace

void Route(const std::string& host, int port) {
  std::lock_guard<std::mutex> lk(g_mu);
  std::string h = RouteKey(host);
  // Routing a host again replaces its port, so each key appears at most once.
  for (auto& r : g_routes)
    if (r.host == h) { r.port = port; return; }
  g_routes.push_back({h, port});
}

void ClearRoutes() {
  std::lock_guard<std::mutex> lk(g_mu);
  g_routes.clear();
}

std::optional<int> RoutedPort(const std::string& host) {
  std::lock_guard<std::mutex> lk(g_mu);
  std::string h = RouteKey(host);
  for (const auto& r : g_routes)
    if (r.host == h) return r.port;
  return std::nullopt;
}

std::vector<RouteEntry> Routes() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_routes;
}

void AddTestCaFile(const std::string& pemPath) {
  std::lock_guard<std::mutex> lk(g_mu);
  // A path that is already listed is not added twice.
  if (std::find(g_cas.begin(), g_cas.end(), pemPath) == g_cas.end()) g_cas.push_back(pemPath);
}

void ClearTestCaFiles() {
  std::lock_guard<std::mutex> lk(g_mu);
  g_cas.clear();
}

std::vector<std::string> TestCaFiles() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_cas;
}

}  // namespace yomi::netroute
