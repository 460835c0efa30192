#include "text/html_entities.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace yomi {

std::array<std::shared_ptr<const HTMLEntity>, kEntityCount> Entities;

HTMLEntity::HTMLEntity(std::string character, std::string symbol)
    : Character(std::move(character)), Symbol(std::move(symbol)) {}

namespace {

std::string Utf8(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

struct Row {
  const char* name;
  uint32_t codepoint;
};

// The names of U+00A1 .. U+00FF in code-point order.
const char* const kLatin1[95] = {
    "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",
    "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",
    "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",
    "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute",
    "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave",
    "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",    "ntilde",
    "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave", "uacute",
    "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// Greek capitals U+0391 .. U+03A9 (U+03A2 is unassigned) and small letters U+03B1 .. U+03C9.
const char* const kGreekCapital[24] = {"Alpha", "Beta",  "Gamma",   "Delta", "Epsilon", "Zeta",
                                       "Eta",   "Theta", "Iota",    "Kappa", "Lambda",  "Mu",
                                       "Nu",    "Xi",    "Omicron", "Pi",    "Rho",     "Sigma",
                                       "Tau",   "Upsilon", "Phi",   "Chi",   "Psi",     "Omega"};
const char* const kGreekSmall[25] = {"alpha", "beta",  "gamma",   "delta", "epsilon", "zeta",
                                     "eta",   "theta", "iota",    "kappa", "lambda",  "mu",
                                     "nu",    "xi",    "omicron", "pi",    "rho",     "sigmaf",
                                     "sigma", "tau",   "upsilon", "phi",   "chi",     "psi",
                                     "omega"};

const Row kSymbols[] = {
    {"thetasym", 977}, {"upsih", 978},   {"piv", 982},     {"bull", 8226},   {"hellip", 8230},
    {"prime", 8242},   {"Prime", 8243},  {"oline", 8254},  {"frasl", 8260},  {"weierp", 8472},
    {"image", 8465},   {"real", 8476},   {"alefsym", 8501}, {"larr", 8592},  {"uarr", 8593},
    {"rarr", 8594},    {"darr", 8595},   {"harr", 8596},   {"crarr", 8629},  {"lArr", 8656},
    {"uArr", 8657},    {"rArr", 8658},   {"dArr", 8659},   {"hArr", 8660},   {"forall", 8704},
    {"part", 8706},    {"exist", 8707},  {"empty", 8709},  {"nabla", 8711},  {"isin", 8712},
    {"notin", 8713},   {"ni", 8715},     {"prod", 8719},   {"sum", 8721},    {"minus", 8722},
    {"lowast", 8727},  {"radic", 8730},  {"prop", 8733},   {"infin", 8734},  {"ang", 8736},
    {"and", 8743},     {"or", 8744},     {"cap", 8745},    {"cup", 8746},    {"int", 8747},
    {"there4", 8756},  {"sim", 8764},    {"cong", 8773},   {"asymp", 8776},  {"ne", 8800},
    {"equiv", 8801},   {"le", 8804},     {"ge", 8805},     {"sub", 8834},    {"sup", 8835},
    {"nsub", 8836},    {"sube", 8838},   {"supe", 8839},   {"oplus", 8853},  {"otimes", 8855},
    {"perp", 8869},    {"sdot", 8901},   {"lceil", 8968},  {"rceil", 8969},  {"lfloor", 8970},
    {"rfloor", 8971},  {"loz", 9674},    {"spades", 9824}, {"clubs", 9827},  {"hearts", 9829},
    {"diams", 9830},
    // The no-break space decodes to a plain blank.
    {"nbsp", 0x20}};

std::vector<Row> TableRows() {
  std::vector<Row> rows = {{"quot", 34}, {"amp", 38}, {"lt", 60}, {"gt", 62}, {"trade", 8482}};
  for (uint32_t i = 0; i < 95; ++i) rows.push_back({kLatin1[i], 0xA1 + i});
  for (uint32_t i = 0, cp = 0x391; i < 24; ++i, ++cp) {
    if (cp == 0x3A2) ++cp;
    rows.push_back({kGreekCapital[i], cp});
  }
  for (uint32_t i = 0; i < 25; ++i) rows.push_back({kGreekSmall[i], 0x3B1 + i});
  for (const Row& r : kSymbols) rows.push_back(r);
  return rows;
}

// Lookups by name and by character, built together with the table.
struct Index {
  std::unordered_map<std::string, std::string> byName;
  std::unordered_map<std::string, std::string> byCharacter;
  size_t longestName = 0;
};
Index& TheIndex() {
  static Index index;
  return index;
}
std::once_flag g_built;

bool IsWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsOneCharacter(std::string_view s) {
  if (s.empty()) return false;
  auto c = static_cast<unsigned char>(s[0]);
  size_t len = 1;
  if (c >= 0xF0 && c <= 0xF4) len = 4;
  else if (c >= 0xE0 && c <= 0xEF) len = 3;
  else if (c >= 0xC2 && c <= 0xDF) len = 2;
  if (len != s.size()) return false;
  for (size_t i = 1; i < len; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return false;
  return true;
}

// Named references, decoded until none is left. Equivalent to searching "&(\w+);" from
// the start of the text after every replacement, but linear: a replacement can only
// create a match together with the chain of "&"s right before it whose names run up to
// it, so those "&"s are kept on a stack. A replacement equal to its name only removes
// the "&" (marked dead, the name stays in place and extends the run below); any other
// replacement is read again as input.
std::string DecodeNamed(std::string_view text) {
  struct Amp {
    size_t pos;       // index of the "&" in `out`
    size_t liveLen;   // live bytes after it, up to the next "&" of the stack or the end
  };
  const Index& index = TheIndex();
  std::string out;
  std::vector<char> dead;  // parallel to `out`: removed "&"
  bool anyDead = false;
  out.reserve(text.size());
  dead.reserve(text.size());
  std::vector<Amp> stack;
  std::string pending;  // bytes to read before the rest of the input, last byte first
  size_t i = 0;
  auto append = [&](char c) {
    out += c;
    dead.push_back(0);
  };
  while (!pending.empty() || i < text.size()) {
    char c;
    if (!pending.empty()) {
      c = pending.back();
      pending.pop_back();
    } else {
      c = text[i++];
    }
    auto uc = static_cast<unsigned char>(c);
    if (c == '&') {
      stack.push_back({out.size(), 0});
      append(c);
    } else if (IsWordByte(uc)) {
      if (!stack.empty()) ++stack.back().liveLen;
      append(c);
    } else if (c == ';' && !stack.empty() && stack.back().liveLen > 0) {
      Amp top = stack.back();
      stack.pop_back();
      bool nameOnly = top.liveLen > index.longestName;  // no row has so long a name
      std::string replacement;
      if (!nameOnly) {
        std::string name;
        for (size_t k = top.pos + 1; k < out.size(); ++k)
          if (!dead[k]) name += out[k];
        replacement = ReverseHTMLCharacter(name);
        nameOnly = replacement == name;
      }
      if (nameOnly) {
        // "&name;" becomes "name": drop the "&", leave the name where it is.
        dead[top.pos] = 1;
        anyDead = true;
        if (!stack.empty()) stack.back().liveLen += top.liveLen;
      } else {
        out.resize(top.pos);
        dead.resize(top.pos);
        pending.append(replacement.rbegin(), replacement.rend());
      }
    } else {
      stack.clear();
      append(c);
    }
  }
  if (!anyDead) return out;
  std::string result;
  result.reserve(out.size());
  for (size_t k = 0; k < out.size(); ++k)
    if (!dead[k]) result += out[k];
  return result;
}

// Decimal references of three or four digits, decoded until none is left. Equivalent to
// searching "&#(\d{3,4});" from the start after every replacement: a new match can only
// begin at most six bytes before the replacement, so reading goes on from there.
std::string DecodeNumeric(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::string pending;  // last byte first
  size_t i = 0;
  size_t amp = 0;
  int phase = 0;  // 0 none, 1 after "&", 2 after "&#"
  int digits = 0;
  while (!pending.empty() || i < text.size()) {
    char c;
    if (!pending.empty()) {
      c = pending.back();
      pending.pop_back();
    } else {
      c = text[i++];
    }
    if (c == '&') {
      amp = out.size();
      phase = 1;
      digits = 0;
      out += c;
    } else if (phase == 1 && c == '#') {
      phase = 2;
      out += c;
    } else if (phase == 2 && c >= '0' && c <= '9' && digits < 4) {
      ++digits;
      out += c;
    } else if (phase == 2 && c == ';' && digits >= 3) {
      uint32_t code = 0;
      for (size_t k = amp + 2; k < out.size(); ++k) code = code * 10 + (out[k] - '0');
      std::string replacement = Utf8(code);
      size_t back = amp >= 6 ? amp - 6 : 0;
      std::string again = out.substr(back, amp - back) + replacement;
      out.resize(back);
      pending.append(again.rbegin(), again.rend());
      phase = 0;
    } else {
      phase = 0;
      out += c;
    }
  }
  return out;
}

}  // namespace

bool ArrayPopulated() { return Entities[0] != nullptr; }

void TestHTMLDictionary() {
  std::call_once(g_built, [] {
    if (ArrayPopulated()) return;
    Index& index = TheIndex();
    std::vector<Row> rows = TableRows();
    for (size_t k = 0; k < rows.size() && k < kEntityCount; ++k) {
      auto entity = std::make_shared<const HTMLEntity>(Utf8(rows[k].codepoint), rows[k].name);
      index.byName.emplace(entity->Symbol, entity->Character);
      index.byCharacter.emplace(entity->Character, entity->Symbol);
      index.longestName = std::max(index.longestName, entity->Symbol.size());
      Entities[k] = std::move(entity);
    }
  });
}

std::string GetCharacterForSymbol(std::string_view symbol) {
  const Index& index = TheIndex();
  auto it = index.byName.find(std::string(symbol));
  return it != index.byName.end() ? it->second : std::string(symbol);
}

std::string GetSymbolForCharacter(std::string_view character) {
  if (character == " ") return " ";
  const Index& index = TheIndex();
  auto it = index.byCharacter.find(std::string(character));
  return it != index.byCharacter.end() ? it->second : std::string(character);
}

std::string ReverseHTMLCharacter(std::string_view value) {
  TestHTMLDictionary();
  return IsOneCharacter(value) ? GetSymbolForCharacter(value) : GetCharacterForSymbol(value);
}

std::string UnescapeHTML(std::string_view text) {
  TestHTMLDictionary();
  if (text.find('&') == std::string_view::npos) return std::string(text);
  return DecodeNumeric(DecodeNamed(text));
}

}  // namespace yomi
