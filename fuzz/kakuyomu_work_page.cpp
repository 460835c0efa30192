// The Kakuyomu work page reader on arbitrary pages: title, author and synopsis. Checks: no
// crash, no undefined behaviour, and texts that stay within a small multiple of the page.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/require.h"
#include "sites/page_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  const yomi::sites::WorkPageText w = yomi::sites::ParseKakuyomuWorkPage(page);
  Require(w.title.size() <= 2 * size && w.writer.size() <= 2 * size && w.synopsis.size() <= 2 * size);
  return 0;
}
