// The text-download form reader on arbitrary pages: the tag normaliser, the attribute cutter
// and the form parser, raw and normalised as the download reads it. Checks: the normaliser
// only changes the letter case of ASCII letters, attribute values stay within their cap,
// every menu has as many values as rows, and the result stays within the page's size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/require.h"
#include "platform/str.h"
#include "sites/page_parse.h"

namespace {

size_t MenuBytes(const yomi::sites::FormMenu& m) {
  Require(m.labels.size() == m.values.size());
  Require(m.present || m.labels.empty());
  size_t n = 0;
  for (size_t i = 0; i < m.labels.size(); ++i) n += m.labels[i].size() + m.values[i].size();
  return n;
}

void ReadForm(std::string_view page) {
  const yomi::sites::TextDownloadForm f = yomi::sites::ParseTextDownloadForm(page);
  size_t n = f.action.size() + MenuBytes(f.hankaku) + MenuBytes(f.code) + MenuBytes(f.kaigyo);
  for (const auto& e : f.episodes) {
    Require(e.url.empty());
    n += e.number.size() + e.title.size();
  }
  Require(n <= 2 * page.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  const std::string normal = yomi::sites::NormaliseFormTags(page);
  Require(normal.size() == size && yomi::AsciiLower(normal) == yomi::AsciiLower(page));
  ReadForm(page);
  ReadForm(normal);
  // The attribute cutter with the keys the form reader uses and with one from the page.
  const std::string_view ownKey = page.substr(0, size == 0 ? 0 : data[0] % 8);
  for (std::string_view key : {std::string_view(" name="), std::string_view("value="), ownKey}) {
    const std::string v = yomi::sites::HTMLsep(page, key);
    Require(v.size() <= 1001 && v.find('"') == std::string::npos && v.find('>') == std::string::npos);
  }
  return 0;
}
