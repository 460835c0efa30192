#pragma once
namespace yomi {
// curl_global_init, once, before any thread starts. Safe to call more than once.
void GlobalCurlInit();
}
