/*
 * Runs curl_global_init with default flags at most once per process, on whichever thread calls
 * first.
 */
#include "platform/curl_init.h"

#include <curl/curl.h>

#include <mutex>

namespace yomi {
void GlobalCurlInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
}  // namespace yomi
