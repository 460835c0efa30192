/*
 * Decides what a press of the lookup button does with the address field's text, and which work and
 * request that text names. ClassifyPress is the first gate. ClassifyLookup then fills a LookupPlan
 * in one of four cases: a bare 6- or 7-byte N-code, the general Narou host, any other Narou-domain
 * host (treated as adult), or an https Kakuyomu works address. A plan whose requestUrl stays empty
 * sends nothing, and text that fits no case keeps the kind None.
 */
#include "sites/lookup_rules.h"

#include "platform/hosts.h"
#include "platform/str.h"
#include "sites/site_endpoints.h"

namespace yomi::sites {
namespace {

// The first path segment of an address's path ("/n1234ab/5/" gives "n1234ab").
std::string FirstSegment(const std::string& path) {
  // An empty path or "/" gives "".
  size_t start = path.empty() || path[0] != '/' ? 0 : 1;
  size_t end = path.find_first_of("/?#", start);
  return path.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

PressKind ClassifyPress(std::string_view text) {
  // "/cmd " is five characters, so Mid from position 6 takes the three characters after it and
  // compares them with the access code in any letter case. Any other "/cmd " text still counts as
  // a lookup.
  if (StartsWithCI(text, "/cmd ")) {
    return EqualsCI(Mid(text, 6, 3), "qmv") ? PressKind::HiddenCommand : PressKind::Lookup;
  }
  // Empty text counts as a lookup. The "N" test ignores letter case, so "n…" passes too, and
  // "http" also covers "https".
  if (text.empty() || StartsWithCI(text, "N") || StartsWithCI(text, "http")) return PressKind::Lookup;
  return PressKind::Ignore;
}

LookupPlan ClassifyLookup(std::string_view text, bool hiddenMode) {
  LookupPlan plan;
  const std::string t(text);
  const int64_t bytes = LenB(t);
  // Counts bytes, not characters, and does no trimming. The id keeps the letter case as typed.
  if ((bytes == 7 || bytes == 6) && StartsWithCI(t, "n")) {
    plan.kind = WorkClass::BareNcode;
    plan.id = t;
    plan.mainUrl = GeneralWorkPrefix() + t + "/";
    plan.showInField = true;
    plan.requestUrl = GeneralLookupBase() + "&ncode=" + QueryValue(plan.id);
    return plan;
  }
  // Blanks pasted around an address are not part of it; the field then shows it without them.
  const std::string u = Trim(t);
  const bool trimmed = u != t;
  const ParsedAddress a = ParseAddress(u);
  if (!a.valid) return plan;
  if (a.host == hosts::kNarouGeneral) {
    plan.kind = WorkClass::General;
    plan.id = FirstSegment(a.path);
    // A plain-http work address is looked up and fetched as its https work address.
    const bool rewrite = a.scheme != "https" && !plan.id.empty();
    plan.mainUrl = rewrite ? GeneralWorkPrefix() + plan.id + "/" : u;
    plan.showInField = rewrite || trimmed;
    // An address with no path segment still gives kind General, but with no request.
    if (!plan.id.empty()) plan.requestUrl = GeneralLookupBase() + "&ncode=" + QueryValue(plan.id);
    return plan;
  }
  if (hosts::IsNarouDomainHost(a.host)) {
    plan.kind = WorkClass::Adult;
    plan.adult = true;
    plan.id = FirstSegment(a.path);
    // Only the adult host itself is rewritten from plain http. Other Narou-domain hosts keep the
    // address as typed.
    if (a.host == hosts::kNarouAdult && a.scheme != "https" && !plan.id.empty()) {
      plan.mainUrl = AdultWorkPrefix() + plan.id + "/";
      plan.showInField = true;
    } else {
      plan.mainUrl = u;
      plan.showInField = trimmed;
    }
    if (!plan.id.empty()) plan.requestUrl = AdultLookupBase() + "&ncode=" + QueryValue(plan.id);
    return plan;
  }
  // The prefix test ignores letter case, so "/WORKS/" passes too, and substr(7) skips the seven
  // bytes of that prefix. A plain-http address, or one outside /works/, ends as kind None.
  if (a.host == hosts::kKakuyomu && a.scheme == "https" && StartsWithCI(a.path, "/works/")) {
    plan.kind = WorkClass::Kakuyomu;
    // Outside the hidden mode, the kind is Kakuyomu with an empty id and an unset kakuyomu flag.
    if (!hiddenMode) return plan;
    plan.kakuyomu = true;
    const std::string rest = a.path.substr(7);
    plan.id = rest.substr(0, rest.find_first_of("/?#"));
    plan.mainUrl = u;
    plan.showInField = true;
    if (!plan.id.empty()) plan.requestUrl = u;
    return plan;
  }
  return plan;
}

}  // namespace yomi::sites
