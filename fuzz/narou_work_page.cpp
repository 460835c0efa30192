// The Narou work page reader on arbitrary pages: title, author, synopsis and the link to the
// text-download page. Checks: no crash, no undefined behaviour, and texts that stay within
// a small multiple of the page (the readers only cut, decode entities and drop tags).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/require.h"
#include "sites/page_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  const yomi::sites::WorkPageText w = yomi::sites::ParseNarouWorkPage(page);
  Require(w.title.size() <= 2 * size && w.writer.size() <= 2 * size && w.synopsis.size() <= 2 * size);
  const std::string id = yomi::sites::TxtDownloadId(page, "https://ncode.syosetu.com/txtdownload/top/ncode/");
  Require(id.size() <= size && id.find('/') == std::string::npos);
  return 0;
}
