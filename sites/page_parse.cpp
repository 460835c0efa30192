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

// The length of the rest of an episode item's start tag, when `after` follows the episode
// class: its closing '">' (the class stands alone), or further classes and then '">'. A longer
// class name that merely begins the same way is no episode item (npos).
size_t EpisodeTagRest(std::string_view after) {
  if (after.substr(0, 2) == "\">") return 2;
  if (after.empty() || (after[0] != ' ' && after[0] != '\t' && after[0] != '\n' && after[0] != '\r'))
    return std::string_view::npos;
  const size_t quote = after.find('"');
  if (quote == std::string_view::npos || quote + 1 >= after.size() || after[quote + 1] != '>')
    return std::string_view::npos;
  return quote + 2;
}

// The episode items of a table of contents, in page order: the text after each episode
// item's start tag up to the next one. A list item counts when its class list begins with
// the episode class, whatever classes follow (the site marks one episode with another).
std::vector<std::string_view> KakuyomuTocItems(std::string_view page) {
  static const std::string kItemStart = " <li class=\"widget-toc-episode";
  const std::vector<std::string_view> pieces = AllFields(page, kItemStart);
  std::vector<std::string_view> items;
  for (size_t k = 1; k < pieces.size(); ++k) {
    const std::string_view piece = pieces[k];
    const size_t rest = EpisodeTagRest(piece);
    if (rest != std::string_view::npos) {
      items.push_back(piece.substr(rest));
    } else if (!items.empty()) {
      // Not an episode item: its text still belongs to the item before it.
      const char* begin = items.back().data();
      items.back() = std::string_view(begin, static_cast<size_t>(piece.data() + piece.size() - begin));
    }
  }
  return items;
}

}  // namespace

std::vector<EpisodeEntry> ParseKakuyomuToc(std::string_view page, std::string_view workUrl) {
  std::vector<EpisodeEntry> rows;
  const std::vector<std::string_view> items = KakuyomuTocItems(page);
  for (size_t j = 1; j <= items.size(); ++j) {
    const std::string_view item = items[j - 1];
    EpisodeEntry e;
    e.number = Str(static_cast<int64_t>(j));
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
