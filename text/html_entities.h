// HTML character references: the entity table and the decoder used on titles, synopses
// and episode texts cut out of pages and novel API answers.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace yomi {

// One row of the entity table: the decoded character (UTF-8) and the name without "&"/";".
class HTMLEntity {
 public:
  HTMLEntity(std::string character, std::string symbol);
  std::string Character;
  std::string Symbol;
};

inline constexpr size_t kEntityCount = 221;

// The table, built once on first use and never changed afterwards. Slot 0 holding a row
// means the table is built.
extern std::array<std::shared_ptr<const HTMLEntity>, kEntityCount> Entities;

bool ArrayPopulated();
// Builds the table unless it is built already.
void TestHTMLDictionary();

// The character of the row named `symbol` (exact bytes), or `symbol` itself.
// Requires a built table.
std::string GetCharacterForSymbol(std::string_view symbol);
// A single blank comes back as it is; otherwise the name of the row holding `character`,
// or `character` itself. Requires a built table.
std::string GetSymbolForCharacter(std::string_view character);
// Two-way lookup: a one-character value goes to GetSymbolForCharacter, anything else
// (also "") to GetCharacterForSymbol. Builds the table first.
std::string ReverseHTMLCharacter(std::string_view value);

// Decodes named references "&name;" (a name no row holds loses "&" and ";"), repeatedly
// until none is left, and then three- and four-digit decimal references "&#NNN;" /
// "&#NNNN;" likewise. Every input gives a result; runs in time linear in the text.
std::string UnescapeHTML(std::string_view text);

}  // namespace yomi
