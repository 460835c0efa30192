// Reading a text-download form page with 3,000 episodes into the episode list, a Kakuyomu
// contents page of 3,000 episodes, and reading a work page and a novel API record.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "sites/api_records.h"
#include "sites/page_parse.h"
#include "sites/site_endpoints.h"
#include "ui/color_list_box.h"

using namespace yomi::sites;

namespace {

// Builds a form page with one option per episode under the "no" select, then three further
// selects. The FORM, Select and Option names are in mixed case, so the page has to pass through
// NormaliseFormTags before ParseTextDownloadForm reads it. Each option label carries an "&amp;"
// reference to be decoded.
std::string FormPage(int episodes) {
  std::string p =
      "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"></head><body>\n"
      "<FORM Action=\"https://ncode.syosetu.com/txtdownload/dlstart/ncode/1234567/\" Method=\"get\">\n"
      "<Select Name=\"no\">\n";
  for (int i = 1; i <= episodes; ++i)
    p += "<Option Value=\"" + std::to_string(i) + "\">第" + std::to_string(i) +
         "話　星降る谷の図書館で司書が本を探す &amp; 見つける</Option>\n";
  p += "</Select>\n<select name=\"hankaku\"><option value=\"0\">変換しない</option>"
       "<option value=\"1\">全角</option></select>\n"
       "<select name=\"code\"><option value=\"sjis\">Shift_JIS</option>"
       "<option value=\"utf-8\">UTF-8</option></select>\n"
       "<select name=\"kaigyo\"><option value=\"crlf\">CR+LF</option></select>\n"
       "</form></body></html>\n";
  return p;
}

// Builds a work page with a download link, a title holding "&amp;", a writer block, a 40-line
// synopsis and one index entry per episode. With 3000 episodes the index makes up nearly all of
// the bytes.
std::string WorkPage(int episodes) {
  std::string p =
      "<html><body><ul><li><a href=\"https://ncode.syosetu.com/txtdownload/top/ncode/1234567/\">"
      "TXT</a></li></ul><p class=\"novel_title\">星降る谷の図書館 &amp; 司書</p>\n"
      "<div class=\"novel_writername\">\n作者：<a href=\"https://mypage.syosetu.com/1/\">月野</a>\n"
      "</div>\n<div id=\"novel_ex\">";
  for (int i = 0; i < 40; ++i) p += "谷の奥にある図書館。<br />\n";
  p += "</div>\n<div class=\"index_box\">\n";
  for (int i = 1; i <= episodes; ++i)
    p += "<dl class=\"novel_sublist2\"><dd class=\"subtitle\"><a href=\"/n1234ab/" +
         std::to_string(i) + "/\">第" + std::to_string(i) + "話</a></dd></dl>\n";
  p += "</div></body></html>\n";
  return p;
}

// Times the form page end to end: normalising the tags, parsing, and refilling a four-column list
// with one row per episode. The difference from BM_FormPageParseOnly is the cost of the list.
void BM_FormPageIntoList(benchmark::State& state) {
  const std::string page = FormPage(static_cast<int>(state.range(0)));
  yomi::ColorListBox list;
  list.SetColumnCount(4);
  for (auto _ : state) {
    const TextDownloadForm form = ParseTextDownloadForm(NormaliseFormTags(page));
    // With updates off, the widget schedules no repaint while the 3000 rows go in; updates are
    // turned back on once the list is full.
    list.setUpdatesEnabled(false);
    list.RemoveAllRows();
    // The first cell stays empty and the episode number and title fill the next two, so the fourth
    // column is left blank.
    for (const auto& e : form.episodes) list.AddRow({"", e.number, e.title});
    list.setUpdatesEnabled(true);
    // Using a part of the parse result keeps the parse from being optimised away.
    benchmark::DoNotOptimize(form.hankaku.values.size());
  }
  // The input size is shown beside the timing so that the result can be read per byte.
  state.SetLabel(std::to_string(page.size()) + " bytes");
}
BENCHMARK(BM_FormPageIntoList)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_FormPageParseOnly(benchmark::State& state) {
  const std::string page = FormPage(static_cast<int>(state.range(0)));
  // Runs the same normalise-and-parse with no list, so its time is the parse alone.
  for (auto _ : state) benchmark::DoNotOptimize(ParseTextDownloadForm(NormaliseFormTags(page)));
}
BENCHMARK(BM_FormPageParseOnly)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_WorkPage(benchmark::State& state) {
  const std::string page = WorkPage(static_cast<int>(state.range(0)));
  // The prefix is built once, outside the loop, so that only the two reads of the page are timed.
  const std::string prefix = GeneralTxtDownloadPrefix();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseNarouWorkPage(page));
    benchmark::DoNotOptimize(TxtDownloadId(page, prefix));
  }
  state.SetLabel(std::to_string(page.size()) + " bytes");
}
BENCHMARK(BM_WorkPage)->Arg(3000)->Unit(benchmark::kMillisecond);

// A Kakuyomu work page whose contents list 3,000 episodes in chapters of 30, as the site
// writes them: a chapter item before every 30th episode, one episode marked with a further
// class.
std::string KakuyomuContentsPage(int episodes) {
  std::string p =
      "<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"UTF-8\"></head><body>\n"
      "<h1 id=\"workTitle\"><a href=\"/works/1177354054000000001\">星降る谷の図書館</a></h1>\n"
      "<section class=\"widget-toc\">\n<ol class=\"widget-toc-items\">\n";
  for (int i = 1; i <= episodes; ++i) {
    const std::string n = std::to_string(i);
    // A chapter item comes before episodes 1, 31, 61 and so on. Its number is i / 30 + 1, so
    // episode 1 opens chapter 1 and episode 31 opens chapter 2.
    if (i % 30 == 1)
      p += " <li class=\"widget-toc-chapter widget-toc-level1 js-vertical-composition-item\"><span>第" +
           std::to_string(i / 30 + 1) + "章</span></li>\n";
    // Only episode 7 gets the extra class. The count check in the benchmark counts it like every
    // other episode.
    p += std::string(" <li class=\"widget-toc-episode") + (i == 7 ? " isHighlighted" : "") +
         "\"><a href=\"/works/1177354054000000001/episodes/11773540540" + n +
         "\" class=\"widget-toc-episode-episodeTitle\"><span class=\"widget-toc-episode-titleLabel "
         "js-vertical-composition-item\">第" + n + "話　星降る谷の図書館で司書が本を探す &amp; 見つける</span>"
         "<time class=\"widget-toc-episode-datePublished\" datetime=\"2024-04-01T03:00:00Z\">"
         "2024年4月1日 12:00</time></a></li>\n";
  }
  p += "</ol>\n</section>\n</body></html>\n";
  return p;
}

void BM_KakuyomuContents(benchmark::State& state) {
  const std::string page = KakuyomuContentsPage(static_cast<int>(state.range(0)));
  const std::string work = "https://kakuyomu.jp/works/1177354054000000001";
  // The count is checked once before timing. A parse that drops any episode, such as the
  // highlighted one or one after a chapter item, is reported as an error instead of being timed.
  if (ParseKakuyomuToc(page, work).size() != static_cast<size_t>(state.range(0)))
    state.SkipWithError("not every episode read");
  for (auto _ : state) benchmark::DoNotOptimize(ParseKakuyomuToc(page, work));
  state.SetLabel(std::to_string(page.size()) + " bytes");
}
BENCHMARK(BM_KakuyomuContents)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_ApiRecord(benchmark::State& state) {
  std::string story;
  // Fifty sentences with "&lt;" and "&gt;" references and a JSON "\n" escape make a long story
  // field for the row cells to decode.
  for (int i = 0; i < 50; ++i) story += "谷の奥にある図書館。&lt;星&gt;の本が眠っている。\\n";
  // The answer is a JSON array: element 0 holds the count and element 1 the record. That is why
  // the loop reads index 1.
  const std::string body =
      "[{\"allcount\":1},{\"title\":\"星降る谷の図書館\",\"ncode\":\"N1234AB\",\"writer\":\"月野\","
      "\"story\":\"" + story + "\",\"genre\":201,\"keyword\":\"図書館 星\",\"end\":1,"
      "\"general_all_no\":3000,\"length\":1234567,\"global_point\":98765,"
      "\"novelupdated_at\":\"2024-04-01 12:34:56\"}]";
  for (auto _ : state) {
    const auto answer = ParseLookupAnswer(body);
    // Each iteration parses the whole answer and then builds the queue row cells from the record,
    // so both steps are timed together.
    benchmark::DoNotOptimize(QueueRowCells((*answer)[1], false));
  }
}
BENCHMARK(BM_ApiRecord)->Unit(benchmark::kMicrosecond);

}  // namespace

// The offscreen platform is chosen unless one is already set, so the list widgets need no display.
// The QApplication must exist before any benchmark builds a widget.
int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
