// Entity decoding and both HTML-to-text variants on arbitrary bytes. The text variants are
// also checked against the same patterns run by the regular-expression engine.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/regex.h"
#include "text/html_entities.h"
#include "text/html_to_text.h"

namespace {

// Rewrites every occurrence of each tag into CRLF, one tag at a time in list order, so a later tag
// is searched in text the earlier ones already rewrote.
std::string ReplaceTags(std::string text, const std::vector<const char*>& tags) {
  for (const char* tag : tags) {
    std::string out;
    size_t from = 0, hit;
    while ((hit = text.find(tag, from)) != std::string::npos) {
      out += text.substr(from, hit - from) + "\r\n";
      from = hit + std::strlen(tag);
    }
    text = out + text.substr(from);
  }
  return text;
}

// Builds the expected output of both text variants from plain string steps and regular
// expressions.
std::string Reference(std::string_view html, bool keep) {
  std::string text;
  // Source CR, LF and TAB go first, so the only line breaks left are those the tags produce.
  for (char c : html)
    if (c != '\n' && c != '\r' && c != '\t') text += c;
  std::vector<const char*> tags = {"<br>", "<ul>", "<p>", "</p>", "<li>", "</li>", "</ul>"};
  // Placed right after "<br>" so the keep variant turns "<br />" into a break too.
  if (keep) tags.insert(tags.begin() + 1, "<br />");
  text = ReplaceTags(text, tags);
  static const yomi::Regex head("<head.*?</head.*?>"), script("<script.*?</script.*?>"),
      comment("<!--.*?-->"), tag("<[^>]*?>"), blanks(" +"), wide("\xE3\x80\x80+");
  // Head, script and comment blocks go before the generic tag pattern, so their contents vanish
  // with them.
  for (const yomi::Regex* re : {&head, &script, &comment, &tag}) text = re->Replace(text, "", true, true);
  if (!keep) {
    text = blanks.Replace(text, "", true, true);
    text = wide.Replace(text, "", true, true);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string decoded = yomi::UnescapeHTML(input);
  if (decoded.size() > input.size()) std::abort();  // every reference is longer than its text
  std::string plain = yomi::MG_HTMLtoTEXT(input);
  std::string keep = yomi::HtmlToTextKeepBlanks(input);
  // Larger inputs only have to run without crashing.
  if (size <= 4096) {
    if (plain != Reference(input, false)) std::abort();
    if (keep != Reference(input, true)) std::abort();
  }
  return 0;
}
