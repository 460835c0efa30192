// HTML fragments to plain text: raw line breaks and tabs dropped, a fixed list of exactly
// spelled tags turned into CR LF, head/script/comment blocks (within one line) and every
// other tag removed. Character references are left as they are.
#pragma once
#include <string>
#include <string_view>

namespace yomi {

// Tags "<br>", "<ul>", "<p>", "</p>", "<li>", "</li>", "</ul>" become CR LF; afterwards every
// blank (U+0020) and every ideographic space (U+3000) is deleted.
std::string MG_HTMLtoTEXT(std::string_view html);

// The variant used for Kakuyomu pages (the main window's MP_HTMLtoTEXT): also "<br />"
// becomes CR LF, and blanks and ideographic spaces are kept.
std::string HtmlToTextKeepBlanks(std::string_view html);

}  // namespace yomi
