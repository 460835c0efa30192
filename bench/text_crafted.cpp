// Routines that read text from outside, fed with input built to make them slow: long runs of
// openers without an end, nested references, thousands of markers. Each runs at 256 KiB and at
// 4 MiB; "ms_per_MiB" should stay about the same for both sizes (linear time) and under 50.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "download/kakuyomu_text.h"
#include "download/local_convert.h"
#include "lists/downloaded_works.h"
#include "sites/api_records.h"
#include "sites/page_parse.h"
#include "text/html_entities.h"
#include "text/html_to_text.h"

namespace {

using yomi::sites::Json;

// The sizes are 262,144 and 4,194,304 bytes. ms_per_MiB is compared between these two sizes.
constexpr size_t kSmall = 256u << 10;
constexpr size_t kLarge = 4u << 20;

// `unit` repeated until the text has `bytes` bytes (the last copy cut short).
std::string Repeat(std::string_view unit, size_t bytes) {
  std::string s;
  s.reserve(bytes + unit.size());
  while (s.size() < bytes) s += unit;
  s.resize(bytes);
  return s;
}

// `head`, then `unit` repeated, then `tail`, about `bytes` bytes in all.
std::string Wrap(std::string_view head, std::string_view unit, std::string_view tail, size_t bytes) {
  // When head and tail alone reach bytes, the middle is empty and the result is longer than asked.
  const size_t fixed = head.size() + tail.size();
  return std::string(head) + Repeat(unit, bytes > fixed ? bytes - fixed : 0) + std::string(tail);
}

// The references that made decoding quadratic: every ";" closes the name of the "&" before it
// and leaves the "&"s in front to be read again.
std::string AmpsThenSemicolons(size_t bytes) {
  // n "&"s, one letter and n ";"s make 2n + 1 bytes, never more than bytes. With 262,144 bytes, n
  // is 131,071 and the text has 262,143 bytes.
  const size_t n = (bytes - 1) / 2;
  return std::string(n, '&') + "a" + std::string(n, ';');
}
std::string NestedUnknownNames(size_t bytes) {
  // n copies of "&a" (2n bytes) are followed by n ";"s, 3n bytes in all. With 262,144 bytes, n is
  // 87,381 and the text has 262,143 bytes.
  const size_t n = bytes / 3;
  return Repeat("&a", 2 * n) + std::string(n, ';');
}

// As many lines as the import accepts, each `unit` repeated, `bytes` in all.
std::string LinesAtTheLimit(std::string_view unit, size_t bytes) {
  // Each line is perLine bytes: perLine - 2 bytes of units plus CR LF. Because perLine exceeds
  // bytes / kMaxListFileRows, the text has no more than kMaxListFileRows lines, the last one cut
  // short.
  const size_t perLine = bytes / yomi::kMaxListFileRows + 1;
  const std::string line = Repeat(unit, perLine > 2 ? perLine - 2 : 1) + "\r\n";
  return Repeat(line, bytes);
}

// The path carries the process id, so runs at the same time write to separate files. The path is
// made once and removed at the end of main.
const std::string& ListFilePath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("yomi_bench_list_" + std::to_string(getpid()))).string();
  return path;
}

// One crafted input. make builds it for a byte count; run feeds it to the routine and returns a
// size taken from the result, so the call cannot be optimised away.
struct Crafted {
  std::string name;  // routine/input
  std::function<std::string(size_t)> make;
  std::function<size_t(const std::string&)> run;  // returns something of the result
};

template <typename F>
std::function<size_t(const std::string&)> Size(F f) {
  // Wraps a routine that returns text into one that returns the length of that text.
  return [f](const std::string& in) { return f(in).size(); };
}

// Builds the table of cases. Each routine is adapted to take the input text and return a size.
std::vector<Crafted> Cases() {
  using namespace yomi;
  using namespace yomi::sites;
  const auto unescape = Size([](const std::string& s) { return UnescapeHTML(s); });
  const auto plain = Size([](const std::string& s) { return MG_HTMLtoTEXT(s); });
  const auto keep = Size([](const std::string& s) { return HtmlToTextKeepBlanks(s); });
  const auto narou = [](const std::string& s) {
    WorkPageText w = ParseNarouWorkPage(s);
    return w.title.size() + w.writer.size() + w.synopsis.size();
  };
  const auto kakuyomu = [](const std::string& s) {
    WorkPageText w = ParseKakuyomuWorkPage(s);
    return w.title.size() + w.writer.size() + w.synopsis.size() +
           KakuyomuInfo(s, "https://kakuyomu.jp/works/1")[5].size();
  };
  const auto form = [](const std::string& s) {
    TextDownloadForm f = ParseTextDownloadForm(NormaliseFormTags(s));
    return f.episodes.size() + f.hankaku.values.size() + f.action.size();
  };
  const auto toc = [](const std::string& s) {
    return ParseKakuyomuToc(s, "https://kakuyomu.jp/works/1").size();
  };
  // The answer is parsed once, outside the timing: the JSON reader is not ours.
  const auto recordOf = [](const std::string& s) -> const Json& {
    // The cache is keyed by the input text. The untimed first call in Run parses it, and the timed
    // calls only compare the text. Statics in a lambda belong to its closure type, so queueRow and
    // searchRow share this one cache.
    static std::string parsedFrom;
    static Json record;
    if (parsedFrom != s) {
      // Element 1 of the answer array is the record, after the count at element 0.
      record = (*ParseLookupAnswer(s))[1];
      parsedFrom = s;
    }
    return record;
  };
  const auto queueRow = [recordOf](const std::string& s) { return QueueRowCells(recordOf(s), false)[5].size(); };
  const auto searchRow = [recordOf](const std::string& s) { return SearchRowCells(recordOf(s), true)[5].size(); };
  const auto episode = Size([](const std::string& s) { return dl::KakuyomuEpisodeText(s); });
  // The import's own road: a file read whole, refused over the size and line limits.
  const auto listFile = [](const std::string& s) {
    // The file is rewritten only when the input changes. The first, untimed call writes it, so the
    // timed calls measure only ReadListFile.
    static std::string writtenFrom;
    if (writtenFrom != s) {
      std::ofstream(ListFilePath(), std::ios::binary | std::ios::trunc) << s;
      writtenFrom = s;
    }
    std::vector<DownloadedWorkRow> rows;
    // Sums the reader's return value and the number of rows it produced, so both outcomes feed the
    // result.
    return static_cast<size_t>(ReadListFile(ListFilePath(), rows)) + rows.size();
  };
  const auto formTags = Size([](const std::string& s) { return NormaliseFormTags(s); });

  const std::string tocItem = " <li class=\"widget-toc-episode\">";
  const std::string tocTitle =
      "<span class=\"widget-toc-episode-titleLabel js-vertical-composition-item\">";
  const std::string infoBlock = "<div id=\"workInformationList\">";
  // The record opens the story string. Each case appends its text and closes the string, object
  // and array with "\"}]".
  const std::string record = "[{\"allcount\":1},{\"ncode\":\"N1\",\"title\":\"t\",\"story\":\"";

  return {
      {"UnescapeHTML/amps_then_semicolons", AmpsThenSemicolons, unescape},
      {"UnescapeHTML/nested_unknown_names", NestedUnknownNames, unescape},
      {"UnescapeHTML/nested_amp", [](size_t b) { return Wrap("&", "amp;", "lt;", b); }, unescape},
      {"UnescapeHTML/numeric_amp_chain", [](size_t b) { return Wrap("&", "#038;", "#060;", b); }, unescape},
      {"UnescapeHTML/amp_hash_zero", [](size_t b) { return Repeat("&amp;#0", b); }, unescape},
      {"UnescapeHTML/long_name", [](size_t b) { return Wrap("&", "b", ";", b); }, unescape},
      {"MG_HTMLtoTEXT/unclosed_angles", [](size_t b) { return std::string(b, '<'); }, plain},
      {"MG_HTMLtoTEXT/unclosed_blocks", [](size_t b) { return Repeat("<head<script<!--", b); }, plain},
      {"MG_HTMLtoTEXT/block_ends_without_gt", [](size_t b) { return Wrap("<head>", "</head", "", b); }, plain},
      {"MG_HTMLtoTEXT/breaks_and_blanks", [](size_t b) { return Repeat("<p> \xE3\x80\x80<br />", b); }, plain},
      {"HtmlToTextKeepBlanks/unclosed_angles", [](size_t b) { return std::string(b, '<'); }, keep},
      {"HtmlToTextKeepBlanks/unclosed_blocks", [](size_t b) { return Repeat("<script<!--<head", b); }, keep},
      {"HtmlToTextKeepBlanks/comment_without_end", [](size_t b) { return Wrap("<!--", "--", "", b); }, keep},
      {"HtmlToTextKeepBlanks/breaks", [](size_t b) { return Repeat("<br /><li>", b); }, keep},
      {"NarouWorkPage/title_references",
       [](size_t b) { return "<p class=\"novel_title\">" + AmpsThenSemicolons(b) + "</p>"; }, narou},
      {"NarouWorkPage/synopsis_markup",
       [](size_t b) { return Wrap("<div id=\"novel_ex\">", "<br />&a<", "</div>", b); }, narou},
      {"NarouWorkPage/repeated_markers",
       [](size_t b) { return Repeat("<p class=\"novel_title\"><div class=\"novel_writername\">作者：<a href=", b); },
       narou},
      {"KakuyomuWorkPage/info_spans",
       [infoBlock](size_t b) {
         // The head opens the information block with one dt. The unit is an upper-case closing
         // span tag, repeated with no matching opener and no end to the block.
         return Wrap(infoBlock + "<dt><span>セルフレイティング</span></dt>", "</SPAN> ", "", b);
       },
       kakuyomu},
      {"KakuyomuWorkPage/synopsis_blanks",
       [](size_t b) {
         // The introduction paragraph's tag head is left as it stands, and the unit repeats a
         // blank pair with a "<" that never closes.
         return Wrap("<p id=\"introduction\" ui-truncateTextButton js-work-introduction\">", "\xE3\x80\x80 <",
                     "", b);
       },
       kakuyomu},
      {"FormTags/capital_names", [](size_t b) { return Repeat(" NAME<SELECT", b); }, formTags},
      {"FormTags/pattern_starts_everywhere", [](size_t b) { return Repeat(" n<s \u017F<", b); }, formTags},
      {"TextDownloadForm/empty_selects", [](size_t b) { return Repeat("<select ", b); }, form},
      {"TextDownloadForm/options_without_gt",
       [](size_t b) { return Wrap("<form action=\"x\"><select name=\"no\">", "<option value=", "", b); }, form},
      {"HTMLsep/key_prefixes",
       [](size_t b) { return Repeat("value", b); },
       [](const std::string& s) { return HTMLsep(s, "value=").size(); }},
      {"KakuyomuToc/items", [tocItem](size_t b) { return Repeat(tocItem, b); }, toc},
      {"KakuyomuToc/titles_in_one_item",
       [tocItem, tocTitle](size_t b) { return Wrap(tocItem, tocTitle + "&a", "", b); }, toc},
      {"KakuyomuToc/tags_without_gt", [](size_t b) { return Repeat(" <li class=\"widget-toc-episode\"", b); },
       toc},
      {"KakuyomuToc/quotes_never_closed", [](size_t b) { return Repeat("<LI\nclass='x <li class=\"", b); }, toc},
      {"KakuyomuToc/one_huge_tag",
       [](size_t b) { return Wrap("<li class=\"widget-toc-episode\"", " data-x=\"<li\"", ">", b); }, toc},
      {"KakuyomuToc/class_attributes",
       [](size_t b) { return Wrap("<li", " class=\"x widget-toc-episodes\"", ">", b); }, toc},
      {"KakuyomuToc/near_miss_classes",
       [](size_t b) { return Wrap("<li class=\"", "widget-toc-episodes\t", "widget-toc-episode\">", b); }, toc},
      {"ApiRecord/queue_row_story_references",
       [record](size_t b) { return record + AmpsThenSemicolons(b) + "\"}]"; }, queueRow},
      {"ApiRecord/search_row_story_references",
       [record](size_t b) { return record + NestedUnknownNames(b) + "\"}]"; }, searchRow},
      {"KakuyomuEpisode/body_references",
       [](size_t b) { return "<p id=\"p1\">" + AmpsThenSemicolons(b); }, episode},
      {"KakuyomuEpisode/empty_paragraphs",
       [](size_t b) { return Wrap("<p class=\"chapterTitle level1\"><span>c</span></p><p id=\"p1\">",
                                  "<br /></p>", "</div>", b); },
       episode},
      {"KakuyomuEpisode/invalid_bytes", [](size_t b) { return Wrap("<p id=\"p1\">", "\xFF", "", b); }, episode},
      {"LocalConvert/unmappable_to_shift_jis", [](size_t b) { return Repeat("\xF0\x9F\x98\x80", b); },
       [](const std::string& s) {
         // The second and third option strings are the SHIFT_JIS and CR+LF settings; only the size
         // of the converted text is returned.
         return yomi::dl::LocalConvert(s, {"そのままにする", "SHIFT_JIS", "CR+LF"}).size();
       }},
      {"LocalConvert/unmappable_to_jis", [](size_t b) { return Repeat("あ\xF0\x9F\x98\x80", b); },
       [](const std::string& s) { return yomi::dl::LocalConvert(s, {"そのままにする", "JIS", "LF"}).size(); }},
      {"ListFile/empty_lines", [](size_t b) { return std::string(b, '\n'); }, listFile},
      {"ListFile/bytes_no_encoding_takes", [](size_t b) { return std::string(b, '\xFF'); }, listFile},
      {"ListFile/tabs_at_the_line_limit", [](size_t b) { return LinesAtTheLimit("\t", b); }, listFile},
      {"ListFile/shift_jis_at_the_line_limit", [](size_t b) { return LinesAtTheLimit("\x82\xA0\t", b); },
       listFile},
  };
}

// Time is taken by hand over all iterations with steady_clock, then divided by the iteration count
// and by the input's real size in MiB.
void Run(benchmark::State& state, const Crafted& c) {
  const std::string input = c.make(static_cast<size_t>(state.range(0)));
  c.run(input);  // once untimed, so that what a routine prepares per input is ready
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(c.run(input));
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  // Uses the size actually built, which for the reference cases can be a byte or two below the
  // requested size.
  const double mib = static_cast<double>(input.size()) / (1 << 20);
  // For example, a 4 MiB input timed over 10 iterations in 200 ms gives 200 / 10 / 4 = 5 ms per
  // MiB.
  state.counters["ms_per_MiB"] = spent.count() / static_cast<double>(state.iterations()) / mib;
}

}  // namespace

int main(int argc, char** argv) {
  // Each case is captured by copy, because the vector that Cases returns is destroyed after this
  // loop, while the registered lambdas run later.
  for (const Crafted& c : Cases())
    benchmark::RegisterBenchmark(c.name.c_str(), [c](benchmark::State& s) { Run(s, c); })
        ->Arg(kSmall)
        ->Arg(kLarge)
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Deletes the file that listFile wrote, after all cases have run.
  std::filesystem::remove(ListFilePath());
  return 0;
}
