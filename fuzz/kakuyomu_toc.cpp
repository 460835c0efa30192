// The Kakuyomu table of contents and the work information row on arbitrary pages. Checks:
// episodes numbered 1, 2, 3, ... in order, the seven cells of the information row with the
// work address unchanged last, and texts that stay within a small multiple of the page.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/require.h"
#include "sites/page_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  const std::string_view work = "https://kakuyomu.jp/works/1177354054000000001";

  const std::vector<yomi::sites::EpisodeEntry> toc = yomi::sites::ParseKakuyomuToc(page, work);
  size_t bytes = 0;
  for (size_t i = 0; i < toc.size(); ++i) {
    Require(toc[i].number == std::to_string(i + 1));
    bytes += toc[i].title.size() + toc[i].url.size();
  }
  Require(bytes <= 2 * size + toc.size() * (work.size() + 32));

  const std::vector<std::string> info = yomi::sites::KakuyomuInfo(page, work);
  Require(info.size() == 7 && info[2].empty() && info[6] == work);
  size_t cells = 0;
  for (const std::string& c : info) cells += c.size();
  Require(cells <= 8 * size + 4096);
  return 0;
}
