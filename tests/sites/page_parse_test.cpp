// Table tests of the page readers: work pages, the text-download form, the Kakuyomu table of
// contents and work information.
#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include "fakesite/fake_site.h"
#include "sites/page_parse.h"
#include "text/fields.h"

using namespace yomi::sites;
using yomi::fakesite::FakeSite;

namespace {

const std::string kG = "https://ncode.syosetu.com/txtdownload/top/ncode/";
const std::string kA = "https://novel18.syosetu.com/txtdownload/top/ncode/";

}  // namespace

TEST(Cutting, ExactCutsAreTheFieldsOfTheByteSplit) {
  const std::string pieces[] = {"<", "</p>", "<p", "p>", "a", "\">", "\"", "作者：", "\xFF"};
  const std::string markers[] = {"", "<", "</p>", "\">", "p", "作者：", "<p<"};
  std::mt19937 rng(5);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int k = std::uniform_int_distribution<int>(0, 12)(rng); k > 0; --k) text += pieces[pick(rng)];
    const std::string& marker = markers[static_cast<size_t>(round) % std::size(markers)];
    ASSERT_EQ(AfterB(text, marker), yomi::MG_nthField(text, marker, 2)) << text << " | " << marker;
    ASSERT_EQ(BeforeB(text, marker), yomi::MG_nthField(text, marker, 1)) << text << " | " << marker;
  }
}

TEST(NarouWorkPage, FixturePage) {
  const std::string page = FakeSite::Fixture("sites/narou_work_n1234ab.html");
  const WorkPageText w = ParseNarouWorkPage(page);
  EXPECT_EQ(w.title, "星降る谷の図書館 & 司書");
  EXPECT_EQ(w.writer, "月野 しおり");
  // One line end for "<br />" plus the raw LF; entities decoded after the tags are gone,
  // so the decoded brackets survive.
  EXPECT_EQ(w.synopsis, "谷の奥にある図書館。\r\nそこには<星>の本が眠っている。");
  EXPECT_EQ(TxtDownloadId(page, kG), "1234567");
  EXPECT_EQ(TxtDownloadId(page, kA), "");
}

TEST(NarouWorkPage, AuthorForms) {
  struct Case { const char* section; const char* writer; } cases[] = {
      // a link: the name alone, line breaks around it dropped
      {"作者：<a href=\"https://mypage.syosetu.com/1/\">\nName\n</a>\n", "Name"},
      // a bare name keeps the line break in front of </div>
      {"作者：宵待\n", "宵待\n"},
      // no "作者：" at all
      {"Someone\n", ""},
      // entity references are decoded
      {"作者：A&amp;B", "A&B"},
  };
  for (const auto& c : cases) {
    const std::string page = std::string("<div class=\"novel_writername\">") + c.section + "</div>";
    EXPECT_EQ(ParseNarouWorkPage(page).writer, c.writer) << c.section;
  }
}

TEST(NarouWorkPage, MissingMarkersGiveEmptyValues) {
  const WorkPageText w = ParseNarouWorkPage("<html><body>nothing here</body></html>");
  EXPECT_EQ(w.title, "");
  EXPECT_EQ(w.writer, "");
  EXPECT_EQ(w.synopsis, "");
  // Markers compare bytes exactly: a capitalised class is not the marker.
  EXPECT_EQ(ParseNarouWorkPage("<p class=\"Novel_title\">T</p>").title, "");
  // A missing closing marker leaves the rest of the text in the value.
  EXPECT_EQ(ParseNarouWorkPage("<p class=\"novel_title\">T and more").title, "T and more");
}

TEST(KakuyomuWorkPage, FixturePage) {
  const std::string page = FakeSite::Fixture("sites/kakuyomu_work_1177354054000000001.html");
  const WorkPageText w = ParseKakuyomuWorkPage(page);
  EXPECT_EQ(w.title, "風の回廊 & 鐘");
  EXPECT_EQ(w.writer, "風見 灯");
  EXPECT_EQ(w.synopsis, "回廊を吹き抜ける風。\r\n鐘の音が<遠く>響く。");
}

TEST(KakuyomuWorkPage, SynopsisEdges) {
  const std::string head =
      "<p id=\"introduction\" class=\"ui-truncateTextButton js-work-introduction\">";
  // Starts with the expand button: empty.
  EXPECT_EQ(ParseKakuyomuWorkPage(head + "<span class=\"ui-truncateTextButton-expandButton\">"
                                         "more</span></p>").synopsis,
            "");
  // Without the button: the whole text up to </p>.
  EXPECT_EQ(ParseKakuyomuWorkPage(head + "a b</p>").synopsis, "a b");
}

TEST(FormTags, NormalisedInAnyCaseOnly) {
  EXPECT_EQ(NormaliseFormTags("<SELECT NAME=\"No\"><OPTION VALUE=\"1\">X</option></SELECT>"),
            "<select name=\"No\"><option value=\"1\">X</option></select>");
  // An attribute after a line break instead of a blank stays as it is; "<FORM" too.
  EXPECT_EQ(NormaliseFormTags("<FORM\nAction=\"x\" Method=get>"), "<FORM\nAction=\"x\" method=get>");
  EXPECT_EQ(NormaliseFormTags("日本語 Names"), "日本語 names");
  // Letter case is ignored as the character-wise operations ignore it: a long s matches
  // "s" and the Kelvin sign "k", and the match becomes the pattern's lower-case form.
  EXPECT_EQ(NormaliseFormTags("<\u017FELECT \u017Felected Checked>"), "<select \u017Felected checked>");
  EXPECT_EQ(NormaliseFormTags("<input type=radio chec\u212Aed>"), "<input type=radio checked>");
}

TEST(HTMLsep, Values) {
  struct Case { const char* text; const char* key; std::string want; } cases[] = {
      {"<option value=\"12\">", "value=", "12"},
      {"<option value=12 selected>", "value=", "12"},
      {"<option value=12>", "value=", "12"},
      {"<option value=\"\">", "value=", ""},
      {"<option value=>", "value=", ""},
      {"<option value= x>", "value=", ""},
      {"<option value=\"a b>c\"", "value=", "a b"},
      {"<option value=\"abc", "value=", "abc"},
      {"<option value='x y'>", "value=", "'x"},
      {"<option value=a\tb\nc d", "value=", "a\tb\nc"},
      {"<option>", "value=", ""},
      {"", "value=", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HTMLsep(c.text, c.key), c.want) << c.text;
  const std::string longValue(1500, 'x');
  EXPECT_EQ(HTMLsep("value=\"" + longValue + "\"", "value=").size(), 1001u);
}

TEST(TextDownloadForm, FixturePage) {
  const std::string page =
      NormaliseFormTags(FakeSite::Fixture("sites/narou_txtdownload_1234567.html"));
  const TextDownloadForm g = ParseTextDownloadForm(page);
  ASSERT_EQ(g.episodes.size(), 3u);
  EXPECT_EQ(g.episodes[0].number, "1");
  EXPECT_EQ(g.episodes[0].title, "第一話　はじまり");
  EXPECT_EQ(g.episodes[2].title, "第三話　星 &amp; 月");  // labels stay raw
  EXPECT_EQ(g.episodes[2].url, "");
  EXPECT_TRUE(g.hankaku.present);
  EXPECT_EQ(g.hankaku.labels, (std::vector<std::string>{"変換しない", "全角に変換", "英数字のみ全角"}));
  EXPECT_EQ(g.hankaku.values, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(g.code.values, (std::vector<std::string>{"sjis", "utf-8", "euc"}));
  EXPECT_EQ(g.kaigyo.labels, (std::vector<std::string>{"CR+LF", "LF", "CR"}));
}

TEST(TextDownloadForm, SelectEdges) {
  struct Case {
    const char* name;
    std::string page;
    size_t episodes;
    bool hankaku;
    std::vector<std::string> hankakuValues;
  } cases[] = {
      {"no select named no", "<form action=\"a\"><select name=\"code\"><option value=\"x\">X</select>", 0,
       false, {}},
      {"name in capitals counts", "<select name=\"NO\"><option value=\"1\">a</option></select>", 1,
       false, {}},
      {"unknown and missing names skipped",
       "<select name=\"other\"><option value=\"1\">a</select><select id=\"x\"><option value=\"2\">b"
       "</select>",
       0, false, {}},
      {"option without value", "<select name=\"no\"><option selected>a</option></select>", 1, false,
       {}},
      {"select without options still present", "<select name=\"hankaku\"></select>", 0, true, {}},
      {"duplicate menus: the later one replaces rows and values together",
       "<select name=\"hankaku\"><option value=\"0\">a<option value=\"1\">b</select>"
       "<select name=\"hankaku\"><option value=\"9\">z</select>",
       0, true, {"9"}},
      {"select followed by a line end is split at but not counted",
       "<select\n name=\"hankaku\"><option value=\"0\">a</select><select name=\"no\">"
       "<option value=\"2\">b</select>",
       0, true, {"0"}},
  };
  for (const auto& c : cases) {
    const TextDownloadForm f = ParseTextDownloadForm(c.page);
    EXPECT_EQ(f.episodes.size(), c.episodes) << c.name;
    EXPECT_EQ(f.hankaku.present, c.hankaku) << c.name;
    EXPECT_EQ(f.hankaku.values, c.hankakuValues) << c.name;
    EXPECT_EQ(f.hankaku.labels.size(), f.hankaku.values.size()) << c.name;
  }
  // A label ends at the first "</" or ">".
  const TextDownloadForm g =
      ParseTextDownloadForm("<select name=\"no\"><option value=\"1\">a<b>c</option></select>");
  EXPECT_EQ(g.episodes[0].title, "a<b");
  EXPECT_EQ(ParseTextDownloadForm("<select name=\"no\"><option value=\"\">x</select>").episodes[0].number,
            "");
}

TEST(TextDownloadForm, Actions) {
  struct Case { const char* page; const char* action; } cases[] = {
      {"<form action=\"/dl/\">", "/dl/"},
      {"<form method=\"get\" action=\"https://x/y\">", "https://x/y"},
      {"<form action='x' id=\"f\">", "f"},  // the first double-quoted text after "action"
      {"<form action=x>", ""},
      {"<FORM action=\"x\">", ""},
      {"no form at all", ""},
      {"<form action=\"a\"><form action=\"b\">", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseTextDownloadForm(c.page).action, c.action) << c.page;
}

TEST(KakuyomuToc, FixturePage) {
  const std::string page = FakeSite::Fixture("sites/kakuyomu_work_1177354054000000001.html");
  const auto rows = ParseKakuyomuToc(page, "https://kakuyomu.jp/works/1177354054000000001");
  // The page marks the second episode with a further class: it is a row like the others.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].number, "1");
  EXPECT_EQ(rows[0].title, "第1話 風&鐘");
  EXPECT_EQ(rows[0].url, "https://kakuyomu.jp/works/1177354054000000001/episodes/1177354054000000011");
  EXPECT_EQ(rows[1].number, "2");
  EXPECT_EQ(rows[1].title, "第2話 回廊");
  EXPECT_EQ(rows[1].url, "https://kakuyomu.jp/works/1177354054000000001/episodes/1177354054000000012");
  EXPECT_EQ(rows[2].number, "3");
  EXPECT_EQ(rows[2].title, "第3話 終わり");
}

TEST(KakuyomuToc, Edges) {
  const std::string base = "https://kakuyomu.jp/works/1/";
  EXPECT_TRUE(ParseKakuyomuToc("<ol></ol>", base).empty());
  // Marker in any case; an item without title or link.
  const auto rows = ParseKakuyomuToc("head <LI CLASS=\"WIDGET-TOC-EPISODE\">bare", base);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, "");
  EXPECT_EQ(rows[0].url, base);
  // The marker is matched character-wise: a long s stands for "s" (one byte longer).
  const auto folded =
      ParseKakuyomuToc(" <li cla\u017Fs=\"widget-toc-epi\u017Fode\"><a href=\"/e/1\">"
                       " <li class=\"widget-toc-episode\"><a href=\"/e/2\">", base);
  ASSERT_EQ(folded.size(), 2u);
  EXPECT_EQ(folded[0].url, "https://kakuyomu.jp/e/1");
  EXPECT_EQ(folded[1].url, "https://kakuyomu.jp/e/2");
}

// Which list items are episodes: those whose class attribute names the episode class among
// its classes, wherever the attribute stands and however the tag is written. Rows keep their
// order and are numbered as they stand.
TEST(KakuyomuToc, ItemsWithFurtherClasses) {
  const std::string base = "https://kakuyomu.jp/works/1/";
  auto item = [](const std::string& tag, const std::string& n) {
    return " " + tag + "<a href=\"/e/" + n + "\"><span class=\"widget-toc-episode-titleLabel "
           "js-vertical-composition-item\">T" + n + "</span></a></li>\n";
  };
  using Rows = std::vector<std::string>;
  const Rows all = {"1 T1 https://kakuyomu.jp/e/1", "2 T2 https://kakuyomu.jp/e/2", "3 T3 https://kakuyomu.jp/e/3"};
  // Not an episode: its text belongs to the episode before it, as any other text of the page
  // does, and the episode after it is the second row.
  const Rows skipped = {"1 T1 https://kakuyomu.jp/e/1", "2 T3 https://kakuyomu.jp/e/3"};
  struct Case {
    const char* tag;
    Rows rows;
  };
  const Case cases[] = {
      {"<li class=\"widget-toc-episode\">", all},
      {"<li class=\"widget-toc-episode isHighlighted\">", all},
      {"<li class=\"widget-toc-episode isHighlighted isNew\">", all},
      {"<li class=\"isHighlighted widget-toc-episode\">", all},
      {"<li class=\"a widget-toc-episode b\">", all},
      {"<li class=\" widget-toc-episode \">", all},
      {"<li class=\"widget-toc-episode\" id=\"x\">", all},
      {"<li id=\"x\" class=\"widget-toc-episode\">", all},
      {"<li data-x=\"1\" class=\"isNew widget-toc-episode\" title=\"a > b\">", all},
      {"<li class=\"widget-toc-episode\"/>", all},
      {"<LI CLASS=\"Widget-Toc-Episode IsHighlighted\">", all},
      {"<Li Id=\"x\" Class=\"WIDGET-TOC-EPISODE\">", all},
      {"<li class=\"widget-toc-episode\tisHighlighted\">", all},
      {"<li\n  class=\"isNew\r\nwidget-toc-episode\"\n  data-x=\"1\"\n>", all},
      {"<li\tclass = \"widget-toc-episode\"\t>", all},
      {"<li class='widget-toc-episode'>", all},
      {"<li title='\"' class='isNew widget-toc-episode'>", all},
      {"<li class=widget-toc-episode>", all},
      {"<li class=widget-toc-episode data-x=1>", all},
      // Look-alikes: longer classes, other tags, the class only in another attribute.
      {"<li class=\"widget-toc-episode-chapter\">", skipped},
      {"<li class=\"widget-toc-episodes\">", skipped},
      {"<li class=\"isNew widget-toc-episode-chapter\">", skipped},
      {"<li class=\"widget-toc-episode_x\">", skipped},
      {"<link class=\"widget-toc-episode\">", skipped},
      {"<lix class=\"widget-toc-episode\">", skipped},
      {"<ul class=\"widget-toc-episode\">", skipped},
      {"<li>", skipped},
      {"<li data-x=\"class=widget-toc-episode\">", skipped},
      {"<li data-x=\"1 class=&quot;widget-toc-episode&quot;\" class=\"x\">", skipped},
      {"<li title='class=\"widget-toc-episode\"'>", skipped},
      {"<li data-class=\"widget-toc-episode\">", skipped},
      {"<li classes=\"widget-toc-episode\">", skipped},
      // Only the first class attribute counts, as in a browser.
      {"<li class=\"x\" class=\"widget-toc-episode\">", skipped},
      {"<li class data-x=\"1\" class=\"widget-toc-episode\">", skipped},
      {"<li class=\"widget-toc-episode\" class=\"x\">", all},
      // A quote that never closes before the next one: the tag runs on into the link, which
      // it swallows, so the episode has its row and title but no link of its own.
      {"<li class=\"widget-toc-episode isHighlighted",
       {"1 T1 https://kakuyomu.jp/e/1", "2 T2 https://kakuyomu.jp/works/1/", "3 T3 https://kakuyomu.jp/e/3"}},
      // A tag that never closes: the rest of the page lies inside it, the first item included.
      {"<li class=\"widget-toc-episode\" title='x>", {"1 T1 https://kakuyomu.jp/e/1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::string page = "<ol>" + item("<li class=\"widget-toc-episode\">", "1") + item(c.tag, "2") +
                             item("<li class=\"widget-toc-episode\">", "3") + "</ol>";
    const auto rows = ParseKakuyomuToc(page, base);
    Rows got;
    for (const auto& r : rows) got.push_back(r.number + " " + r.title + " " + r.url);
    EXPECT_EQ(got, c.rows);
  }
}

// The list items as a page without indentation writes them: one after the other, at the
// start of a line or right after the end of the one before.
TEST(KakuyomuToc, ItemsWithoutABlankBefore) {
  const auto rows = ParseKakuyomuToc(
      "<ol><li class=\"widget-toc-episode\"><a href=\"/e/1\"></a></li><li class=\"widget-toc-episode\">"
      "<a href=\"/e/2\"></a></li>\n<li class=\"widget-toc-episode\"><a href=\"/e/3\"></a></li>\n"
      "\t<li class=\"widget-toc-episode\"><a href=\"/e/4\"></a></li></ol>",
      "https://kakuyomu.jp/works/1");
  ASSERT_EQ(rows.size(), 4u);
  for (size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k].number, std::to_string(k + 1));
    EXPECT_EQ(rows[k].url, "https://kakuyomu.jp/e/" + std::to_string(k + 1));
  }
}

// Input built to make a reader that goes back over the page per tag slow: a rescan to the
// end of the page for each of these tags would take minutes here instead of milliseconds.
TEST(KakuyomuToc, CraftedTagsAreReadInOnePass) {
  auto times = [](std::string_view unit, size_t n) {
    std::string s;
    for (size_t k = 0; k < n; ++k) s += unit;
    return s;
  };
  const size_t n = 100000;
  const std::string base = "https://kakuyomu.jp/works/1";
  // Openers without an end: every "<li" after the first lies inside the first tag.
  EXPECT_TRUE(ParseKakuyomuToc(times("<li ", n), base).empty());
  EXPECT_TRUE(ParseKakuyomuToc(times(" <li class=\"widget-toc-episode\"", n), base).empty());
  EXPECT_TRUE(ParseKakuyomuToc(times("<LI\nclass='x <li class=\"", n), base).empty());
  // One huge tag with thousands of class attributes: the first decides.
  EXPECT_EQ(ParseKakuyomuToc(times(" <li class=\"widget-toc-episode\"", n) + ">", base).size(), 1u);
  EXPECT_TRUE(ParseKakuyomuToc("<li class=\"x\"" + times(" class=\"widget-toc-episode\"", n) + ">", base).empty());
  // A class list of near misses, and as many items as tags.
  EXPECT_TRUE(ParseKakuyomuToc("<li class=\"" + times("widget-toc-episodes ", n) + "\">", base).empty());
  const auto rows = ParseKakuyomuToc(times("<li class=widget-toc-episode>", n), base);
  ASSERT_EQ(rows.size(), n);
  EXPECT_EQ(rows.back().number, std::to_string(n));
}

TEST(KakuyomuInfo, FixturePage) {
  const std::string page = FakeSite::Fixture("sites/kakuyomu_work_1177354054000000001.html");
  const auto cells = KakuyomuInfo(page, "https://kakuyomu.jp/works/1177354054000000001");
  ASSERT_EQ(cells.size(), 7u);
  EXPECT_EQ(cells[0], "風の回廊 &amp; 鐘");  // not decoded
  EXPECT_EQ(cells[1], "風見 灯");
  EXPECT_EQ(cells[2], "");
  EXPECT_EQ(cells[3], "3話");
  EXPECT_EQ(cells[4], "12,345文字");
  EXPECT_EQ(cells[6], "https://kakuyomu.jp/works/1177354054000000001");
  EXPECT_EQ(cells[5],
            "【サイト】カクヨム\r\n"
            "【タイトル】風の回廊 &amp; 鐘\r\n"
            "【作者】風見 灯\r\n"
            "【最終更新日】2024年5月1日 09:00\r\n"
            "【ジャンル】ファンタジー\r\n"
            "【セルフレイティング】残酷描写有り 暴力描写有り \r\n"
            "【キーワード】冒険 旅路 \r\n"
            "【ポイント】★1,234\r\n"
            "【状態】連載中\r\n"
            "【エピソード】3話\r\n"
            "【文字数】12,345文字\r\n"
            "\r\n"
            "【あらすじ】\r\n"
            "回廊を吹き抜ける風。\r\n鐘の音が&lt;遠く&gt;響く。");
}

TEST(KakuyomuInfo, NoMarkers) {
  const auto cells = KakuyomuInfo("<html></html>", "");
  ASSERT_EQ(cells.size(), 7u);
  for (int i : {0, 1, 2, 3, 4, 6}) EXPECT_EQ(cells[i], "") << i;
  EXPECT_EQ(cells[5],
            "【サイト】カクヨム\r\n【タイトル】\r\n【作者】\r\n【最終更新日】\r\n【ジャンル】\r\n"
            "【セルフレイティング】\r\n【キーワード】\r\n【ポイント】★\r\n【状態】\r\n"
            "【エピソード】\r\n【文字数】\r\n\r\n【あらすじ】\r\n");
}

TEST(Readers, MarkersCutOffAtTheEndOfThePage) {
  // Every reader copes with a page that stops in the middle of what it looks for.
  const std::string pages[] = {
      "<select",
      "<select ",
      "<select name=\"no\"><option ",
      "<select name=\"no\"><option value=",
      "<select name=\"no\"><option value=\"",
      "<form action=\"",
      "<div class=\"novel_writername\">作者：<a href=",
      "<p id=\"introduction\"",
      " <li class=\"widget-toc-episode\"><a href=\"",
      " <li class=\"widget-toc-episode\"",
      " <li class=\"widget-toc-episode",
      "<li class='widget-toc-episode' data-x=",
      "<li",
      "<div id=\"workInformationList\"><dt><span>ジャンル</span></dt>",
      std::string("\xff\xfe<select name=\"no\"><option value=\"\xe3\x81\">\xe3", 31),
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p);
    const TextDownloadForm f = ParseTextDownloadForm(NormaliseFormTags(p));
    for (const auto& e : f.episodes) EXPECT_LE(e.number.size(), 1001u);
    ParseNarouWorkPage(p);
    ParseKakuyomuWorkPage(p);
    EXPECT_EQ(KakuyomuInfo(p, "u").size(), 7u);
    ParseKakuyomuToc(p, "https://kakuyomu.jp/works/1");
  }
  EXPECT_EQ(ParseTextDownloadForm("<select name=\"no\"><option value=\"7").episodes[0].number, "7");
}
