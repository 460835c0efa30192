#include "sites/page_parse.h"

#include "platform/str.h"
#include "text/fields.h"
#include "text/html_entities.h"
#include "text/html_to_text.h"
#include "text/http_util.h"

namespace yomi::sites {

namespace {

// The two byte-exact cuts as views into `text`, so that a chain of cuts through a large
// page copies nothing.
std::string_view AfterView(std::string_view text, std::string_view marker) {
  if (marker.empty()) return {};
  const size_t at = FindB(text, marker);
  if (at == std::string_view::npos) return {};
  const std::string_view rest = text.substr(at + marker.size());
  return rest.substr(0, FindB(rest, marker));
}
std::string_view BeforeView(std::string_view text, std::string_view marker) {
  if (marker.empty()) return text;
  return text.substr(0, FindB(text, marker));
}

}  // namespace

std::string AfterB(std::string_view text, std::string_view marker) {
  return std::string(AfterView(text, marker));
}
std::string BeforeB(std::string_view text, std::string_view marker) {
  return std::string(BeforeView(text, marker));
}
std::string AfterAnyCase(std::string_view text, std::string_view marker) {
  return NthField(text, marker, 2);
}
std::string BeforeAnyCase(std::string_view text, std::string_view marker) {
  return NthField(text, marker, 1);
}

// ---------------------------------------------------------------------------------------
// Work pages

WorkPageText ParseNarouWorkPage(std::string_view page) {
  WorkPageText w;
  w.title = UnescapeHTML(BeforeView(AfterView(page, "<p class=\"novel_title\">"), "</p>"));

  std::string_view a = AfterView(page, "<div class=\"novel_writername\">");
  a = BeforeView(a, "</div>");
  a = BeforeView(a, "</a>");
  a = AfterView(a, "作者：");
  if (InStr(a, "<a href=") > 0) {
    w.writer = UnescapeHTML(ReplaceAllB(ReplaceAllB(AfterView(a, "\">"), "\n", ""), "\r", ""));
  } else {
    w.writer = UnescapeHTML(a);
  }

  const std::string_view s = BeforeView(AfterView(page, "<div id=\"novel_ex\">"), "</div>");
  // The section breaks its lines with "<br />"; each becomes one line end.
  w.synopsis = UnescapeHTML(MG_HTMLtoTEXT(ReplaceAllB(s, "<br />", "<br>")));
  return w;
}

namespace {

std::string KakuyomuTitle(std::string_view page) {
  return BeforeB(AfterView(AfterView(page, "<h1 id=\"workTitle\">"), "\">"), "</a></h1>");
}
std::string KakuyomuAuthor(std::string_view page) {
  return BeforeB(AfterView(AfterView(page, "<span id=\"workAuthor-activityName\">"), "\">"),
                 "</a></span>");
}
std::string KakuyomuSynopsis(std::string_view page) {
  std::string_view s = AfterView(page, "<p id=\"introduction\"");
  s = AfterView(s, "ui-truncateTextButton js-work-introduction\">");
  s = BeforeView(s, "</section>");
  s = BeforeView(s, "</p>");
  s = BeforeView(s, "<span class=\"ui-truncateTextButton-expandButton");
  return HtmlToTextKeepBlanks(RTrim(s));
}

}  // namespace

WorkPageText ParseKakuyomuWorkPage(std::string_view page) {
  WorkPageText w;
  w.title = UnescapeHTML(KakuyomuTitle(page));
  w.writer = UnescapeHTML(KakuyomuAuthor(page));
  w.synopsis = UnescapeHTML(KakuyomuSynopsis(page));
  return w;
}

std::string TxtDownloadId(std::string_view page, std::string_view prefix) {
  return BeforeB(AfterB(page, prefix), "/");
}

// ---------------------------------------------------------------------------------------
// Text-download form

std::string NormaliseFormTags(std::string_view body) {
  // Each pattern in turn, matched in any letter case as the character-wise operations
  // match (so "<ſelect" is found too) and replaced by its lower-case form.
  static const char* const kPatterns[] = {" action", " method", "<input ", " type=",
                                          "<select", "</select>", "<textarea", "<option",
                                          " name",   " value",    " radio",    " checked"};
  std::string out(body);
  for (const char* pat : kPatterns) out = ReplaceAll(out, pat, pat);
  return out;
}

std::string HTMLsep(std::string_view text, std::string_view key) {
  if (key.empty()) return "";
  const size_t at = FindB(text, key);
  if (at == std::string_view::npos) return "";
  size_t s = at + key.size();
  const bool quoted = s < text.size() && text[s] == '"';
  if (quoted) ++s;
  std::string out;
  for (; s < text.size(); ++s) {
    const char c = text[s];
    if (c == '"' || c == '>') break;
    if (!quoted && c == ' ') break;
    out.push_back(c);
    if (out.size() >= 1001) break;
  }
  return out;
}

namespace {

// Positions just after each occurrence of `sep` (byte-exact, left to right, no overlap).
std::vector<size_t> FieldStarts(std::string_view text, std::string_view sep) {
  std::vector<size_t> starts;
  for (size_t p = FindB(text, sep); p != std::string_view::npos; p = FindB(text, sep, p + sep.size()))
    starts.push_back(p + sep.size());
  return starts;
}

// Field `i` (2-based as in the splitters: field 2 follows the first separator) given the
// separator occurrences.
std::string_view FieldAfter(std::string_view text, const std::vector<size_t>& starts,
                            size_t sepLen, size_t i) {
  const size_t from = starts[i - 2];
  const size_t to = i - 1 < starts.size() ? starts[i - 1] - sepLen : text.size();
  return text.substr(from, to - from);
}

void ReadMenu(FormMenu& menu, std::vector<std::string> labels, std::vector<std::string> values) {
  menu.present = true;
  menu.labels = std::move(labels);
  menu.values = std::move(values);
}

}  // namespace

TextDownloadForm ParseTextDownloadForm(std::string_view page) {
  TextDownloadForm f;
  f.action = MG_nthField(MG_nthField(MG_nthField(page, "<form", 2), "action", 2), "\"", 2);

  const int64_t n = MG_countFields(page, "<select ");
  const std::vector<size_t> selects = FieldStarts(page, "<select");
  for (int64_t i = 2; i <= n && static_cast<size_t>(i - 2) < selects.size(); ++i) {
    const std::string_view whole = FieldAfter(page, selects, 7, static_cast<size_t>(i));
    const std::string_view block = whole.substr(0, std::min(FindB(whole, "</select>"), whole.size()));
    const std::string name = HTMLsep(block, " name=");

    std::vector<std::string> labels, values;
    const std::vector<size_t> options = FieldStarts(block, "<option ");
    for (size_t k = 2; k <= options.size() + 1; ++k) {
      const std::string_view opt = FieldAfter(block, options, 8, k);
      labels.push_back(BeforeB(MG_nthField(opt, ">", 2), "</"));
      values.push_back(HTMLsep(MG_nthField(opt, ">", 1), "value="));
    }

    if (EqualsCI(name, "no")) {
      for (size_t k = 0; k < labels.size(); ++k)
        f.episodes.push_back(EpisodeEntry{values[k], labels[k], ""});
    } else if (EqualsCI(name, "hankaku")) {
      ReadMenu(f.hankaku, std::move(labels), std::move(values));
    } else if (EqualsCI(name, "code")) {
      ReadMenu(f.code, std::move(labels), std::move(values));
    } else if (EqualsCI(name, "kaigyo")) {
      ReadMenu(f.kaigyo, std::move(labels), std::move(values));
    }
  }
  return f;
}

namespace {

bool IsTagBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Whether a class attribute's value names the episode class as one of its blank-separated
// words. A longer class that merely begins the same way ("widget-toc-episode-chapter") is
// another class.
bool ListsEpisodeClass(std::string_view classes) {
  size_t i = 0;
  while (i < classes.size()) {
    if (IsTagBlank(classes[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < classes.size() && !IsTagBlank(classes[end])) ++end;
    if (EqualsCI(classes.substr(i, end - i), "widget-toc-episode")) return true;
    i = end;
  }
  return false;
}

struct ListItemTag {
  size_t end = std::string_view::npos;  // just past its ">"; npos when the page ends first
  bool episode = false;                 // its class attribute names the episode class
};

// Reads the attributes of a list item's start tag from `at` (just past "<li") to the tag's
// ">", as a browser splits a tag: attributes apart by blanks, each a name, optionally "=" and
// a value quoted with " or ' (a ">" inside the quotes does not end the tag) or unquoted up to
// a blank or ">". Only the first class attribute counts, as a browser ignores a repeated one.
ListItemTag ReadListItemTag(std::string_view page, size_t at) {
  ListItemTag tag;
  bool classSeen = false;
  size_t i = at;
  for (;;) {
    while (i < page.size() && IsTagBlank(page[i])) ++i;
    if (i >= page.size()) return tag;
    if (page[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    const size_t nameStart = i++;  // a leading "=" is part of the name
    while (i < page.size() && !IsTagBlank(page[i]) && page[i] != '=' && page[i] != '>') ++i;
    const std::string_view name = page.substr(nameStart, i - nameStart);
    while (i < page.size() && IsTagBlank(page[i])) ++i;
    std::string_view value;
    if (i < page.size() && page[i] == '=') {
      ++i;
      while (i < page.size() && IsTagBlank(page[i])) ++i;
      if (i < page.size() && (page[i] == '"' || page[i] == '\'')) {
        const size_t close = page.find(page[i], i + 1);
        if (close == std::string_view::npos) return tag;
        value = page.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        const size_t valueStart = i;
        while (i < page.size() && !IsTagBlank(page[i]) && page[i] != '>') ++i;
        value = page.substr(valueStart, i - valueStart);
      }
    }
    if (!classSeen && EqualsCI(name, "class")) {
      classSeen = true;
      tag.episode = ListsEpisodeClass(value);
    }
  }
}

// Where an episode item stands in the page: the "<" of its start tag and the first byte after
// the tag, which begins the item's text.
struct TocItem {
  size_t tagStart;
  size_t textStart;
};

// The episode items of a table of contents, in page order, found in one pass: each start tag
// is read once and the search goes on after its end, so nothing inside a tag is taken for a
// tag of its own. A tag that the page ends inside ends the search.
std::vector<TocItem> KakuyomuTocItems(std::string_view page) {
  std::vector<TocItem> items;
  size_t i = 0;
  for (;;) {
    const size_t lt = page.find('<', i);
    if (lt == std::string_view::npos || page.size() - lt < 4) break;
    // "<li" in any letter case and then a blank: a list item with attributes.
    if ((page[lt + 1] | 0x20) != 'l' || (page[lt + 2] | 0x20) != 'i' || !IsTagBlank(page[lt + 3])) {
      i = lt + 1;
      continue;
    }
    const ListItemTag tag = ReadListItemTag(page, lt + 3);
    if (tag.end == std::string_view::npos) break;
    if (tag.episode) items.push_back(TocItem{lt, tag.end});
    i = tag.end;
  }
  return items;
}

}  // namespace

std::vector<EpisodeEntry> ParseKakuyomuToc(std::string_view page, std::string_view workUrl) {
  std::vector<EpisodeEntry> rows;
  const std::vector<TocItem> items = KakuyomuTocItems(page);
  for (size_t k = 0; k < items.size(); ++k) {
    // An item's text runs up to the next episode item's tag: the text of any other list item
    // in between belongs to the item before it.
    const size_t end = k + 1 < items.size() ? items[k + 1].tagStart : page.size();
    const std::string_view item = page.substr(items[k].textStart, end - items[k].textStart);
    EpisodeEntry e;
    e.number = Str(static_cast<int64_t>(k + 1));
    e.title = UnescapeHTML(BeforeAnyCase(
        AfterAnyCase(item,
                     "<span class=\"widget-toc-episode-titleLabel js-vertical-composition-item\">"),
        "</span>"));
    const std::string link = BeforeAnyCase(AfterAnyCase(item, "<a href=\""), "\"");
    e.url = MG_ConvertURLPath(workUrl, link);
    rows.push_back(std::move(e));
  }
  return rows;
}

// ---------------------------------------------------------------------------------------
// Kakuyomu work information

std::vector<std::string> KakuyomuInfo(std::string_view page, std::string_view workUrl) {
  const std::string title = KakuyomuTitle(page);
  const std::string author = KakuyomuAuthor(page);
  const std::string synopsis = KakuyomuSynopsis(page);

  const std::string w =
      BeforeAnyCase(AfterAnyCase(page, "<div id=\"workInformationList\">"), "</div>");
  auto dd = [&w](std::string_view label) {
    return AfterAnyCase(BeforeAnyCase(AfterAnyCase(w, label), "</dd>"), "<dd>");
  };
  const std::string updated = AfterAnyCase(
      BeforeAnyCase(AfterAnyCase(w, "<dt><span>最終更新日</span></dt>"), "</time>"), "\">");
  const std::string genre = NthField(
      BeforeAnyCase(AfterAnyCase(w, "<dt><span>ジャンル</span></dt>"), "</a>"), "\">", 3);
  std::string rating = BeforeAnyCase(AfterAnyCase(w, "<dt><span>セルフレイティング</span></dt>"), "</dd>");
  rating = HtmlToTextKeepBlanks(ReplaceAll(ReplaceAllB(rating, " ", ""), "</span>", " </span>"));
  std::string tags = BeforeAnyCase(AfterAnyCase(w, "<span>タグ</span></dt>"), "</dd>");
  tags = HtmlToTextKeepBlanks(ReplaceAll(ReplaceAllB(tags, " ", ""), "</a></span>", " </a></span>"));
  const std::string points = AfterAnyCase(
      AfterAnyCase(BeforeAnyCase(AfterAnyCase(page, "<p id=\"workPoints\">"), "</span>"), "★"),
      "\">");
  const std::string status = dd("<dt><span>執筆状況</span></dt>");
  const std::string episodes = dd("<dt><span>エピソード</span></dt>");
  const std::string characters = dd("<dt><span>総文字数</span></dt>");

  std::string info;
  info += "【サイト】カクヨム\r\n";
  info += "【タイトル】" + title + "\r\n";
  info += "【作者】" + author + "\r\n";
  info += "【最終更新日】" + updated + "\r\n";
  info += "【ジャンル】" + genre + "\r\n";
  info += "【セルフレイティング】" + rating + "\r\n";
  info += "【キーワード】" + tags + "\r\n";
  info += "【ポイント】★" + points + "\r\n";
  info += "【状態】" + status + "\r\n";
  info += "【エピソード】" + episodes + "\r\n";
  info += "【文字数】" + characters + "\r\n";
  info += "\r\n";
  info += "【あらすじ】\r\n";
  info += synopsis;

  return {title, author, "", episodes, characters, info, std::string(workUrl)};
}

}  // namespace yomi::sites
