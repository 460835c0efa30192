#include <gtest/gtest.h>

#include "download/kakuyomu_text.h"

namespace yomi::dl {
namespace {

const std::string kHeadEpisodeOnly =
    "<html><head><title>x</title></head><body><div class=\"widget-episode\">"
    "<p class=\"widget-episodeTitle js-vertical-composition-item\">第1話 はじまり</p>"
    "<div class=\"widget-episodeBody js-episode-body\">\n";

TEST(KakuyomuText, EpisodeTitleAndBody) {
  std::string page = kHeadEpisodeOnly +
                     "<p id=\"p1\">一行目 の 本文</p>\n<p id=\"p2\"><br /></p>\n"
                     "<p id=\"p3\">三行目&amp;&#9733;</p>\n</div></div></body></html>";
  // The title loses its blanks and ends with line ends of its own; the body keeps its
  // blanks; the empty paragraph gives one empty line; references are decoded last.
  EXPECT_EQ(KakuyomuEpisodeText(page),
            "第1話はじまり\r\n\r\n一行目 の 本文\r\n\r\n三行目&★\r\n");
}

TEST(KakuyomuText, BodyStartRepair) {
  // The body marker followed by further attributes: the rest of the tag is removed.
  std::string page = kHeadEpisodeOnly + "<p id=\"p1\" class=\"blank\">本文</p></div>";
  EXPECT_EQ(KakuyomuEpisodeText(page), "第1話はじまり\r\n\r\n本文\r\n");
}

TEST(KakuyomuText, ChapterTitleComesFirst) {
  std::string page =
      "<head><script>var a;</script></head><p class=\"chapterTitle level1 js-vertical-composition-item\">"
      "<span>第一章 旅立ち</span></p>"
      "<p class=\"widget-episodeTitle js-vertical-composition-item\">第1話</p>"
      "<p id=\"p1\">本文</p></div>";
  EXPECT_EQ(KakuyomuEpisodeText(page), "第一章旅立ち\r\n\r\n第1話\r\n\r\n本文\r\n");
}

TEST(KakuyomuText, MissingMarkers) {
  // No title markers: the whole head is kept, blanks removed.
  EXPECT_EQ(KakuyomuEpisodeText("<b>a b</b><p id=\"p1\">c d</p></div>"), "abc d\r\n");
  // No body marker: only what the head gives.
  EXPECT_EQ(KakuyomuEpisodeText("<p>x y</p>"), "\r\nxy\r\n");
  EXPECT_EQ(KakuyomuEpisodeText(""), "");
  // Stray bytes do not break the text.
  EXPECT_FALSE(KakuyomuEpisodeText(std::string("<p id=\"p1\">\xff\xfe</p></div>")).empty());
  // A decoded "<" stays in the text.
  EXPECT_EQ(KakuyomuEpisodeText("<p id=\"p1\">&lt;b&gt;</p></div>"), "<b>\r\n");
}

}  // namespace
}  // namespace yomi::dl
