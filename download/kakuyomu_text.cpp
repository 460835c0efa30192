/*
 * Cuts a Kakuyomu episode page at the "<p id="p1"" marker into a heading part (the field before
 * it) and a body part (the field after it), ends the body at the next "</div>", and keeps from the
 * heading part only the chapter or episode title, by whichever title marker the page holds.
 * Heading and body are then joined, tags are reduced by HtmlToTextKeepBlanks, and character
 * references are decoded last.
 */
#include "download/kakuyomu_text.h"

#include "platform/str.h"
#include "text/html_entities.h"
#include "text/html_to_text.h"

namespace yomi::dl {

std::string KakuyomuEpisodeText(std::string_view raw) {
  static const std::string kQ = "\"";
  static const std::string kBodyStart = "<p id=" + kQ + "p1" + kQ;
  static const std::string kBodyEnd = "</div>";
  static const std::string kChapterTest = "<p class=" + kQ + "chapterTitle level";
  static const std::string kChapterStart = "><span>";
  static const std::string kEpisodeTest = "<p class=" + kQ + "widget-episodeTitle";
  static const std::string kEpisodeStart =
      "<p class=" + kQ + "widget-episodeTitle js-vertical-composition-item" + kQ + ">";

  // The page is read as UTF-8, the site's own encoding; stray bytes become U+FFFD.
  const std::string page = MakeValidUtf8(raw);

  std::string head = NthField(page, kBodyStart, 1);
  std::string body = NthField(page, kBodyStart, 2);

  // Repair the tag that the cut at the body marker left open.
  if (!body.empty() && body[0] == ' ') body.insert(0, "<");
  else if (!body.empty() && body[0] == '>') body.erase(0, 1);

  body = NthField(body, kBodyEnd, 1);
  body = ReplaceAllB(body, "<br /></p>", "<br />");
  body = RTrim(body);

  // A chapter heading wins when the page holds both markers; its title is the text after
  // "><span>", and each "</span></p>" gets a "<br>" after it.
  if (InStr(page, kChapterTest) > 0) {
    head = NthField(head, kChapterTest, 2);
    head = NthField(head, kChapterStart, 2) + "<br>";
    head = ReplaceAllB(head, "</span></p>", "</span></p><br>");
  } else if (InStr(page, kEpisodeTest) > 0) {
    head = NthField(head, kEpisodeStart, 2) + "<br>";
  }
  // Spaces are dropped from the heading part only; the body keeps its blanks.
  head = ReplaceAllB(head, " ", "");

  std::string text = HtmlToTextKeepBlanks(head + body);
  // Decoding after tag reduction means a decoded "&lt;" ends up as a literal "<" in the text
  // rather than being taken for a tag.
  return UnescapeHTML(text);
}

}  // namespace yomi::dl
