// Entity decoding and HTML-to-text conversion on large pages. A page of `mib` MiB carries
// 20,000 character references and 20,000 tags per MiB; the times should grow linearly.
#include <benchmark/benchmark.h>

#include <string>

#include "text/html_entities.h"
#include "text/html_to_text.h"

namespace {

// The page is a run of items, each a character reference and a tag padded with filler; the
// references cycle every 10 items and the tags every 100.
std::string MakePage(size_t mib) {
  static const char* const kRefs[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&nbsp;", "&#12354;",
                                      "&hellip;", "&amp;lt;", "&#038;", "&copy;"};
  static const char* const kTags[] = {"<p>", "</p>", "<br>", "<br />", "<ruby>", "</ruby>",
                                      "<a href=\"/x?y=1\">", "</a>", "<!-- c -->", "<span class=\"s\">"};
  const std::string filler = "本文のテキスト text ";  // 27 bytes
  const size_t target = mib << 20;
  // For mib = 1 this is 1048576 / 20000 = 52 bytes, and mib cancels for larger pages; the first
  // item "&amp;<p>" is 8 bytes, and two fillers take it to 62.
  const size_t perItem = target / (20000 * mib);
  std::string page;
  page.reserve(target + 64);
  for (size_t k = 0; page.size() < target; ++k) {
    size_t itemStart = page.size();
    page += kRefs[k % 10];
    page += kTags[(k / 10) % 10];
    while (page.size() - itemStart < perItem) page += filler;
    // Every 64th item ends with a CR LF line break.
    if (k % 64 == 63) page += "\r\n";
  }
  // The last item is cut so the page is exactly mib MiB, even if that splits a reference or a
  // multibyte character.
  page.resize(target);
  return page;
}

void BM_UnescapeHTML(benchmark::State& state) {
  // The page is built before the timed loop, so only the conversion is measured.
  const std::string page = MakePage(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(yomi::UnescapeHTML(page));
  // Bytes of input per iteration, so the report shows throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

void BM_HTMLtoTEXT(benchmark::State& state) {
  const std::string page = MakePage(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(yomi::MG_HTMLtoTEXT(page));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

void BM_HtmlToTextKeepBlanks(benchmark::State& state) {
  const std::string page = MakePage(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(yomi::HtmlToTextKeepBlanks(page));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

}  // namespace

// 1 and 2 MiB runs make the linear growth visible.
BENCHMARK(BM_UnescapeHTML)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HTMLtoTEXT)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlToTextKeepBlanks)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
