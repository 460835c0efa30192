#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <span>

#include "platform/regex.h"
#include "text/html_to_text.h"

namespace yomi {
namespace {

struct Case {
  const char* html;
  const char* plain;  // MG_HTMLtoTEXT
  const char* keep;   // HtmlToTextKeepBlanks
};

TEST(HtmlToText, BothVariants) {
  const Case cases[] = {
      {"", "", ""},
      {"<p>two words</p>", "\r\ntwowords\r\n", "\r\ntwo words\r\n"},
      {"one<br />two", "onetwo", "one\r\ntwo"},
      {"one<br>two", "one\r\ntwo", "one\r\ntwo"},
      {"one\r\ntwo\tthree\nfour", "onetwothreefour", "onetwothreefour"},
      {"<P>x</P>", "x", "x"},
      {"<p class=\"a\">x</p>", "x\r\n", "x\r\n"},
      {"<ul><li>a</li><li>b</li></ul>", "\r\n\r\na\r\n\r\nb\r\n\r\n", "\r\n\r\na\r\n\r\nb\r\n\r\n"},
      {"a<!-- note -->b", "ab", "ab"},
      // The line end splits the comment; the tag pattern then takes "<" up to the next ">".
      {"a<!-- x<br>y -->b", "ab", "ab"},
      {"a<!-- x<br>y -- z>w -->b", "aw-->b", "aw -->b"},
      // A script with a listed tag inside keeps its code.
      {"<script>var s = '<br>';</script>z", "vars='\r\n';z", "var s = '\r\n';z"},
      {"<script>x()</script>z", "z", "z"},
      {"<head><title>t</title></head>body", "body", "body"},
      {"<header>Site</header>text", "text", "text"},
      {"<HEAD>t</HeAd >after", "after", "after"},
      {"a<b>c", "ac", "ac"},
      {"a<b c", "a<bc", "a<b c"},
      {"a<<b>c>d", "ac>d", "ac>d"},
      {"x\xC2\xA0y", "x\xC2\xA0y", "x\xC2\xA0y"},
      {"a\xE3\x80\x80 b", "ab", "a\xE3\x80\x80 b"},
      {"&lt;b&gt; &amp;", "&lt;b&gt;&amp;", "&lt;b&gt; &amp;"},
      // "<" written as a reference never starts a tag.
      {"&lt;p&gt;x", "&lt;p&gt;x", "&lt;p&gt;x"},
      // Invalid UTF-8 stops a tag; the "<" then stays.
      {"a<b\xFF>c", "a<b\xFF>c", "a<b\xFF>c"},
      {"<ſcript>x</script>y", "y", "y"},  // long s folds to "s"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MG_HTMLtoTEXT(c.html), c.plain) << c.html;
    EXPECT_EQ(HtmlToTextKeepBlanks(c.html), c.keep) << c.html;
  }
}

// The conversion written with the Perl-compatible engine itself.
std::string Reference(std::string text, bool keep) {
  std::string noRaw;
  for (char c : text)
    if (c != '\n' && c != '\r' && c != '\t') noRaw += c;
  text = noRaw;
  std::vector<const char*> tags = {"<br>", "<ul>", "<p>", "</p>", "<li>", "</li>", "</ul>"};
  if (keep) tags.insert(tags.begin() + 1, "<br />");
  for (const char* tag : tags) {
    std::string out;
    size_t from = 0, hit;
    while ((hit = text.find(tag, from)) != std::string::npos) {
      out += text.substr(from, hit - from) + "\r\n";
      from = hit + std::strlen(tag);
    }
    text = out + text.substr(from);
  }
  std::vector<const char*> patterns = {"<head.*?</head.*?>", "<script.*?</script.*?>", "<!--.*?-->",
                                       "<[^>]*?>"};
  if (!keep) {
    patterns.push_back(" +");
    patterns.push_back("\xE3\x80\x80+");
  }
  for (const char* p : patterns) text = Regex(p).Replace(text, "", true, true);
  return text;
}

// Both variants against the engine on `rounds` texts of up to 30 random pieces.
void ExpectReferenceOnRandomMarkup(std::span<const char* const> pieces, unsigned seed, int rounds) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 30);
  for (int round = 0; round < rounds; ++round) {
    std::string html;
    for (int k = length(rng); k > 0; --k) html += pieces[pick(rng)];
    ASSERT_EQ(MG_HTMLtoTEXT(html), Reference(html, false)) << html;
    ASSERT_EQ(HtmlToTextKeepBlanks(html), Reference(html, true)) << html;
  }
}

TEST(HtmlToText, MatchesTheRegularExpressionsOnRandomMarkup) {
  const char* const pieces[] = {
      "<",     ">",      "/",     "!",     "-",     "--",   "<!--",  "-->",   "<head",  "</head",
      "<HEAD", "</HeAd", "er",    "<script", "</script", "<SCRIPT", "s",  "ſ",     "<br>",   "<br />",
      "<p>",   "</p>",   "<li>",  "<ul>",  "\r\n",  "\n",   "\r",    "\t",    " ",      "\xE3\x80\x80",
      "\xE3\x80", "\x80", "\xFF", "\xC3\xA9", "a",  "b",    "x",     "&lt;",  "<i>",    "\xC2\xA0",
      "K",     "İ",      "ı"};
  ExpectReferenceOnRandomMarkup(pieces, 777, 5000);
}

TEST(HtmlToText, MatchesTheRegularExpressionsOnTagDenseMarkup) {
  // Pieces of the line-break tags and of their near misses, so that tags abut, nest in
  // each other's text and are cut short.
  const char* const pieces[] = {"<",   ">",  "/",   "<br",  "<br>", "<br />", " />", "br", "<ul", "ul>",
                                "<ul>", "</ul>", "<li>", "</li>", "li>", "<p",  "p>",  "</p>", "<p>", "</",
                                "<!--", "-->", "<!", "<head", "</head", "<script", "</script", "\r\n", " ",
                                "\xE3\x80\x80", "\xFF", "x"};
  ExpectReferenceOnRandomMarkup(pieces, 4242, 4000);
}

TEST(HtmlToText, UnclosedOpenersStayLinear) {
  // Each "<" without a ">" after it, and each "<head" without an end, must not rescan the
  // rest of the text.
  std::string opens(400000, '<');
  EXPECT_EQ(HtmlToTextKeepBlanks(opens), opens);
  std::string heads;
  for (int k = 0; k < 50000; ++k) heads += "<head<script<!--";
  EXPECT_EQ(HtmlToTextKeepBlanks(heads), heads);
}

}  // namespace
}  // namespace yomi
