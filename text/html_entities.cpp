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

// Where the input of a pass comes from: bytes a replacement handed back come first (they
// are read again, as the search from the start would see them), then the rest of the text.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool Next(char& c) {
    if (!pending_.empty()) {
      c = pending_.back();
      pending_.pop_back();
      return true;
    }
    if (i_ >= text_.size()) return false;
    c = text_[i_++];
    return true;
  }
  // With nothing handed back, copies the text up to the next "&" straight to `out`: the
  // caller has said that no byte but "&" can change anything there.
  void CopyToAmpersand(std::string& out) {
    if (!pending_.empty()) return;
    size_t amp = text_.find('&', i_);
    if (amp == std::string_view::npos) amp = text_.size();
    out.append(text_.substr(i_, amp - i_));
    i_ = amp;
  }
  void HandBack(std::string_view bytes) { pending_.append(bytes.rbegin(), bytes.rend()); }

 private:
  std::string_view text_;
  size_t i_ = 0;
  std::string pending_;  // last byte first
};

// Named references, decoded until none is left. Equivalent to searching "&(\w+);" from
// the start of the text after every replacement, but linear: a replacement can only
// create a match together with the chain of "&"s right before it whose names run up to
// it, so those "&"s are kept on a stack. A replacement equal to its name only removes
// the "&" and the name joins the run of the "&" below; any other replacement is read
// again as input.
//
// Removing an "&" must not move a long run: the removed "&" of a run longer than any
// name is only marked dead, the one of a short run is cut out (moving at most the
// longest name). So the bytes after a stack entry hold dead "&"s only when its run is
// too long to be a name, and a short run is its name as it stands in `out`.
std::string DecodeNamed(std::string_view text) {
  // One entry per "&" of the input may stand here, so an entry is kept to eight bytes.
  struct Amp {
    uint64_t pos : 56;     // index of the "&" in `out`
    uint64_t liveLen : 8;  // live bytes after it, up to the next "&" of the stack or the
                           // end; it stops counting at 255, far above the longest name
  };
  const size_t longest = TheIndex().longestName;
  auto grow = [](Amp& a, size_t by) { a.liveLen = std::min<size_t>(255, a.liveLen + by); };
  std::string out;
  out.reserve(text.size());
  // Dead "&"s by index in `out`, grown when needed. A mark lies in a long run below the
  // "&" on top of the stack, and `out` is only ever cut at that "&" or after it, so no
  // cut moves a mark.
  std::vector<char> dead;
  std::vector<Amp> stack;
  Reader in(text);
  char c;
  for (;;) {
    if (stack.empty()) in.CopyToAmpersand(out);
    if (!in.Next(c)) break;
    if (c == '&') {
      stack.push_back({out.size(), 0});
      out += c;
    } else if (IsWordByte(static_cast<unsigned char>(c))) {
      if (!stack.empty()) grow(stack.back(), 1);
      out += c;
    } else if (c == ';' && !stack.empty() && stack.back().liveLen > 0) {
      const Amp top = stack.back();
      stack.pop_back();
      const bool shortRun = top.liveLen <= longest;
      // A one-letter name is looked up as a character, and no row holds an ASCII letter,
      // digit or "_": it decodes to itself without asking.
      if (shortRun && top.liveLen > 1) {
        const std::string_view name(out.data() + top.pos + 1, top.liveLen);
        const std::string replacement = ReverseHTMLCharacter(name);
        if (replacement != name) {
          out.resize(top.pos);
          in.HandBack(replacement);
          continue;
        }
      }
      // "&name;" becomes "name".
      if (shortRun) {
        out.erase(top.pos, 1);
      } else {
        if (dead.size() <= top.pos) dead.resize(out.size());
        dead[top.pos] = 1;
      }
      if (!stack.empty()) grow(stack.back(), top.liveLen);
    } else {
      stack.clear();
      out += c;
    }
  }
  if (dead.empty()) return out;
  std::string result;
  result.reserve(out.size());
  for (size_t k = 0; k < out.size(); ++k)
    if (k >= dead.size() || !dead[k]) result += out[k];
  return result;
}

// Decimal references of three or four digits, decoded until none is left. Equivalent to
// searching "&#(\d{3,4});" from the start after every replacement: a new match can only
// begin at most six bytes before the replacement, so reading goes on from there.
std::string DecodeNumeric(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Reader in(text);
  size_t amp = 0;
  int phase = 0;  // 0 none, 1 after "&", 2 after "&#"
  int digits = 0;
  char c;
  for (;;) {
    if (phase == 0) in.CopyToAmpersand(out);
    if (!in.Next(c)) break;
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
      for (size_t k = amp + 2; k < out.size(); ++k) code = code * 10 + static_cast<uint32_t>(out[k] - '0');
      const size_t back = amp >= 6 ? amp - 6 : 0;
      const std::string again = out.substr(back, amp - back) + Utf8(code);
      out.resize(back);
      in.HandBack(again);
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
