/*
 * Restricts cookies set by hosts of the Narou domain to https requests for hosts of that domain;
 * other cookies pass.
 */
#include "net/cookie_scope.h"

#include "net/url_ref.h"
#include "platform/hosts.h"

namespace yomi {

bool SiteCookieMayGo(std::string_view setter, std::string_view address) {
  if (!hosts::IsNarouDomainHost(urlref::HostOf(setter))) return true;
  return urlref::SchemeOf(address) == "https" && hosts::IsNarouDomainHost(urlref::HostOf(address));
}

}  // namespace yomi
