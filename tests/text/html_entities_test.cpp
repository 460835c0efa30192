#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <set>
#include <span>

#include "platform/regex.h"
#include "text/html_entities.h"

namespace yomi {
namespace {

TEST(HtmlEntities, DecodesAsTheRestartingSearchDoes) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"plain text; no refs", "plain text; no refs"},
      {"&lt;b&gt;", "<b>"},
      {"&&lt;", "&<"},
      {"a&lt;", "a<"},
      {"&amp;lt;", "<"},
      {"&amp;amp;amp;", "&"},
      {"&amp;#060;", "<"},
      {"&amp;#60;", "&#60;"},
      {"&#038;lt;", "&lt;"},
      {"&#038;#060;", "<"},
      {"&AMP;", "AMP"},
      {"&Amp;", "Amp"},
      {"&foo;", "foo"},
      {"AT&T;", "ATT"},
      {"&a;", "a"},
      {"&apos;", "apos"},
      {"&euro;&mdash;&rsquo;", "euromdashrsquo"},
      {"&hellip;", "…"},
      {"&nbsp;", " "},
      {"&Agrave;&agrave;&ETH;&eth;&THORN;&thorn;", "ÀàÐðÞþ"},
      {"&sup2;&there4;", "²∴"},
      {"&;", "&;"},
      {"& amp;", "& amp;"},
      {"&amp", "&amp"},
      {"&copy2;", "copy2"},
      {"&#65;", "&#65;"},
      {"&#9;", "&#9;"},
      {"&#065;", "A"},
      {"&#0065;", "A"},
      {"&#009;", "\t"},
      {"&#1234;", "\xD3\x92"},
      {"&#150;", "\xC2\x96"},
      {"&#12345;", "&#12345;"},
      {"&#x41;", "&#x41;"},
      {"&#X41;", "&#X41;"},
      {"&quot;&trade;&sigmaf;&thetasym;&diams;", "\"™ςϑ♦"},
      // An unknown name's letters join the name run before it.
      {"&x&foo;;", "xfoo"},
      {"&a&b&c&d;;;;", "abcd"},
      {"&l&amp;t;;", "<"},
      {"&#038;&#035;060;", "<"},
      {"&#1234&#059;", "\xD3\x92"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(UnescapeHTML(in), want) << in;
  EXPECT_EQ(UnescapeHTML("&#000;"), std::string(1, '\0'));
}

TEST(HtmlEntities, LookupsBothWays) {
  EXPECT_EQ(ReverseHTMLCharacter("&"), "amp");
  EXPECT_EQ(ReverseHTMLCharacter("amp"), "&");
  EXPECT_EQ(ReverseHTMLCharacter(""), "");
  EXPECT_EQ(ReverseHTMLCharacter("©"), "copy");
  EXPECT_EQ(ReverseHTMLCharacter("x"), "x");
  TestHTMLDictionary();
  EXPECT_EQ(GetSymbolForCharacter(" "), " ");
  EXPECT_EQ(GetSymbolForCharacter("©"), "copy");
  EXPECT_EQ(GetCharacterForSymbol("nbsp"), " ");
  EXPECT_EQ(GetCharacterForSymbol("fnof"), "fnof");
  // No row holds an ASCII letter, digit or "_" as its character, so a one-letter name
  // always decodes to itself (the decoder takes that for granted).
  for (int c = 0; c < 128; ++c)
    if (std::isalnum(c) || c == '_') EXPECT_EQ(ReverseHTMLCharacter(std::string(1, char(c))), std::string(1, char(c)));
}

TEST(HtmlEntities, TableRowsInOrderAndBuiltOnce) {
  TestHTMLDictionary();
  ASSERT_TRUE(ArrayPopulated());
  const HTMLEntity* first = Entities[0].get();
  TestHTMLDictionary();
  EXPECT_EQ(Entities[0].get(), first);
  struct {
    size_t index;
    const char* name;
    const char* character;
  } rows[] = {{0, "quot", "\""},      {4, "trade", "™"},   {5, "iexcl", "¡"},
              {99, "yuml", "ÿ"},      {100, "Alpha", "Α"}, {117, "Sigma", "Σ"},
              {123, "Omega", "Ω"},    {124, "alpha", "α"}, {141, "sigmaf", "ς"},
              {142, "sigma", "σ"},    {148, "omega", "ω"}, {149, "thetasym", "ϑ"},
              {151, "piv", "ϖ"},      {152, "bull", "•"},  {219, "diams", "♦"},
              {220, "nbsp", " "}};
  for (const auto& r : rows) {
    ASSERT_NE(Entities[r.index], nullptr) << r.index;
    EXPECT_EQ(Entities[r.index]->Symbol, r.name) << r.index;
    EXPECT_EQ(Entities[r.index]->Character, r.character) << r.index;
  }
  std::set<std::string> names, characters;
  for (const auto& e : Entities) {
    ASSERT_NE(e, nullptr);
    names.insert(e->Symbol);
    characters.insert(e->Character);
  }
  EXPECT_EQ(names.size(), kEntityCount);
  EXPECT_EQ(characters.size(), kEntityCount);
}

// The decoder as the plain loop: search from the first byte after every replacement.
std::string RestartingReference(std::string text) {
  Regex named("&(\\w+);");
  for (RegexMatch m = named.Search(text); m.found; m = named.Search(text))
    text = text.substr(0, m.start) + ReverseHTMLCharacter(m.sub[1]) + text.substr(m.end);
  Regex numeric("&\\#(\\d{3,4});");
  for (RegexMatch m = numeric.Search(text); m.found; m = numeric.Search(text)) {
    uint32_t cp = static_cast<uint32_t>(std::stoul(m.sub[1]));
    std::string ch;
    if (cp < 0x80) {
      ch += static_cast<char>(cp);
    } else if (cp < 0x800) {
      ch += static_cast<char>(0xC0 | (cp >> 6));
      ch += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      ch += static_cast<char>(0xE0 | (cp >> 12));
      ch += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      ch += static_cast<char>(0x80 | (cp & 0x3F));
    }
    text = text.substr(0, m.start) + ch + text.substr(m.end);
  }
  return text;
}

// The decoder against the plain loop on 4000 texts of up to `maxPieces` random pieces.
void ExpectRestartingResultOnRandomText(std::span<const char* const> pieces, unsigned seed, int maxPieces) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, maxPieces);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    for (int k = length(rng); k > 0; --k) text += pieces[pick(rng)];
    ASSERT_EQ(UnescapeHTML(text), RestartingReference(text)) << text;
  }
}

TEST(HtmlEntities, MatchesRestartingSearchOnRandomText) {
  const char* const pieces[] = {"&",   ";",    "#",   "a",    "m",   "p",   "l",   "t",    "0",
                                "3",   "6",    "8",   "5",    "9",   "x",   "_",   " ",    "amp",
                                "lt",  "quot", "foo", "&amp;", "&#038;", "&#035;", "&#059;", "é",
                                "\xFF", "nbsp", "copy", "&lt;", "1234"};
  ExpectRestartingResultOnRandomText(pieces, 12345, 24);
}

// Inputs built to make a restarting decoder slow, at sizes the plain loop still decodes.
TEST(HtmlEntities, MatchesRestartingSearchOnCraftedText) {
  auto times = [](std::string_view unit, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += unit;
    return s;
  };
  for (int n : {0, 1, 2, 3, 7, 8, 9, 25}) {
    const std::string amps = times("&", n), semis = times(";", n);
    const std::string texts[] = {
        amps + "a" + semis,             // every ";" closes one more level
        times("&a", n) + semis,         // unknown names joining up
        amps + "lt" + semis,            // a known name at the bottom
        amps + "thetasym" + semis,      // the longest name
        amps + "thetasymx" + semis,     // one letter longer than any name
        times("&a", n) + "mp" + semis,  // the run grows into a name
        "&" + times("amp;", n) + "lt;",
        times("&#038;", n),
        "&" + times("#038;", n) + "#060;",
        times("&amp;#0", n) + "60;",
        times("&&#", n) + times("0", n) + "38;",
        times("&l&amp;t;", n) + semis,
        times("\xE3&a", n) + semis,    // lead bytes without their continuation
        times("&\xE3\x81;", n),
    };
    for (const std::string& text : texts) ASSERT_EQ(UnescapeHTML(text), RestartingReference(text)) << text;
  }
}

TEST(HtmlEntities, MatchesRestartingSearchOnDenseRandomText) {
  // Few pieces, most of them able to start, extend or close a reference, and bytes that are
  // no valid UTF-8.
  const char* const pieces[] = {"&", "&", ";", ";", "#", "0", "6", "3", "8", "a", "l", "t", "m", "p",
                                "amp", "lt", "theta", "sym", "sup", "2", "\xE3", "\x81", "\xF0\x9F", "\x80",
                                "\xC3\xA9", " ", "&#", "&amp;", "_"};
  ExpectRestartingResultOnRandomText(pieces, 2024, 40);
}

TEST(HtmlEntities, LongChainsStayFast) {
  // Nested unknown names collapse from the inside out; each step must not rescan the run.
  std::string chain;
  for (int k = 0; k < 100000; ++k) chain += "&a";
  chain += std::string(100000, ';');
  std::string want(100000, 'a');
  EXPECT_EQ(UnescapeHTML(chain), want);

  std::string amps = "&" + std::string(200000, 'b');
  for (int k = 0; k < 100000; ++k) amps += "&lt;";
  EXPECT_EQ(UnescapeHTML(amps).size(), 1 + 200000 + 100000u);

  // Every ";" removes one "&" below the run: a search from the start after each would read
  // the whole text again each time.
  EXPECT_EQ(UnescapeHTML(std::string(200000, '&') + "a" + std::string(200000, ';')), "a");
  std::string nested = "&";
  for (int k = 0; k < 100000; ++k) nested += "#038;";
  EXPECT_EQ(UnescapeHTML(nested + "#060;"), "<");
}

}  // namespace
}  // namespace yomi
