/*
 * Builds the names of a download's output files. RepFileName cleans outside text such as titles.
 * PrepareName and FormatEpisodeNumber bring episode numbers to a five-digit form. ChooseNameType
 * maps a file-name menu row to a type, and MakeFileName turns that type into a name: either a
 * fixed form around the upper-cased identifier, or the user's template with its tokens filled in
 * literally and an optional user regular expression applied afterwards. SafeOutputName cuts a
 * finished name to 255 bytes and passes it through SafeName.
 */
#include "download/naming.h"

#include <QDateTime>
#include <QFileInfo>
#include <QString>

#include "platform/regex.h"
#include "platform/safe_path.h"
#include "platform/str.h"

namespace yomi::dl {

namespace {

// Byte length of the longest prefix of `s` that ends on a character boundary and fits.
size_t CutOnCharBoundary(std::string_view s, size_t maxBytes) {
  // s[maxBytes] exists here and is the first byte left out; if it continues a character, the cut
  // moves back to that character's start. For "あ" (E3 81 82) and maxBytes 2 the result is 0.
  if (s.size() <= maxBytes) return s.size();
  size_t n = maxBytes;
  // Step back over continuation bytes so that no character is split.
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

std::string RepFileName(std::string_view name, const std::string* folderPath) {
  static const struct { const char* from; const char* to; } kTable[] = {
      {"\\", "＼"}, {"/", "／"}, {"?", "？"}, {":", "："}, {"*", "＊"},
      {"\"", "”"}, {">", "＞"}, {"<", "＜"}, {"|", "｜"},
  };
  std::string s(name);
  // Each replacement runs over the whole string in table order.
  for (const auto& r : kTable) s = ReplaceAllB(s, r.from, r.to);
  s = Trim(s);
  // The folder path counts towards the limit of 240 only when it names something that exists.
  int64_t length = Len(s);
  if (folderPath && !folderPath->empty() && QFileInfo::exists(QString::fromStdString(*folderPath)))
    length += Len(*folderPath);
  if (length <= 240) return s;
  // Character position of the first blank (0: none).
  int64_t blank = 0, i = 0;
  // blank is the 1-based character position of the first ASCII space.
  for (std::string_view ch : Characters(s)) {
    ++i;
    if (ch == " ") { blank = i; break; }
  }
  // A first blank after position 120 cuts the name just before it; no blank, or an earlier one,
  // cuts it to 200.
  if (blank > 120) return Left(s, blank - 1);
  return Left(s, 200);
}

// Only spaces and tabs are skipped, and reading stops at the first non-digit: "  12a" gives
// "00012", and "123456" keeps all six digits.
std::string FormatEpisodeNumber(std::string_view text) {
  std::string digits;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') digits.push_back(text[i++]);
  // Leading zeros are not significant; keep at least one digit.
  size_t nz = digits.find_first_not_of('0');
  digits = nz == std::string::npos ? std::string("0") : digits.substr(nz);
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  return digits;
}

std::string PrepareName(std::string_view name) {
  std::string s(name);
  size_t dot = s.rfind('.');
  // The padding counts bytes, so "7.txt" gives "00007", while a two-character Japanese name (6
  // bytes) is not padded.
  if (dot != std::string::npos && dot + 1 < s.size()) s.erase(dot);
  switch (s.size()) {
    case 1: s.insert(0, "0000"); break;
    case 2: s.insert(0, "000"); break;
    case 3: s.insert(0, "00"); break;
    case 4: s.insert(0, "0"); break;
    default: break;
  }
  return s;
}

LocalTime NowLocal() {
  QDateTime t = QDateTime::currentDateTime();
  LocalTime r;
  r.year = t.date().year();
  r.month = t.date().month();
  r.day = t.date().day();
  r.hour = t.time().hour();
  r.minute = t.time().minute();
  r.second = t.time().second();
  return r;
}

std::optional<std::string> RegexReplaceAll(std::string_view text, std::string_view pattern,
                                           std::string_view replacement, bool caseSensitive,
                                           std::string* error) {
  // The UTF-8 yen sign is turned into a backslash before compiling.
  std::string p = ReplaceAllB(pattern, "¥", "\\");
  RegexOptions opt;
  opt.caseSensitive = caseSensitive;
  Regex re(p, opt);
  if (!re.Ok()) {
    if (error) *error = re.Error();
    return std::nullopt;
  }
  // Non-literal, so group references in the replacement apply.
  return re.Replace(text, replacement, /*all=*/true, /*literal=*/false);
}

namespace {

// A token of the template: its value goes into the name literally, whatever it holds.
std::string ReplaceToken(const std::string& text, const char* pattern, const std::string& value) {
  // The escaped patterns match "$[title]" and the like as plain text, and literal replacement
  // keeps a "$1" or "\" inside a title from acting as a group reference.
  Regex re(pattern);
  return re.Replace(text, value, /*all=*/true, /*literal=*/true);
}

}  // namespace

NameResult MakeFileName(const NameSettings& s, std::string_view name, std::string_view subtitle,
                        int64_t type, bool pdf) {
  NameResult r;
  const std::string ext = pdf ? ".pdf" : ".txt";
  const std::string prepared = PrepareName(name);
  // Every type but 4 builds on base: identifier "n1234ab" and name "5" give "N1234AB-00005"; an
  // empty subtitle falls back to the title.
  if (type != 4) {
    std::string base = Uppercase(s.ncode);
    if (!prepared.empty()) base += "-" + prepared;
    std::string sub = subtitle.empty() ? s.title : std::string(subtitle);
    switch (type) {
      case 0: r.name = base; break;
      case 1: r.name = pdf ? base : sub; break;
      case 2: r.name = pdf ? base : sub + " " + base; break;
      case 3: r.name = pdf ? base : base + " " + sub; break;
      // Any other type uses the name as given, not the prepared one.
      default: r.name = std::string(name); break;
    }
    r.name += ext;
    return r;
  }
  // Without a template the name is the prepared name alone; the user's replacement still
  // applies to it, as to any template name.
  std::string out = prepared;
  if (!s.customTemplate.empty()) {
    const LocalTime& t = s.now;
    out = s.customTemplate;
    out = ReplaceToken(out, "\\$\\[title\\]", s.title);
    out = ReplaceToken(out, "\\$\\[writer\\]", s.writer);
    out = ReplaceToken(out, "\\$\\[ncode\\]", s.ncode);
    out = ReplaceToken(out, "\\$\\[date\\]", Str(t.year) + Str(t.month) + Str(t.day));
    out = ReplaceToken(out, "\\$\\[time\\]", Str(t.hour) + Str(t.minute) + Str(t.second));
    // For a PDF, the number and subtitle tokens become empty.
    out = ReplaceToken(out, "\\$\\[number\\]", pdf ? std::string() : prepared);
    out = ReplaceToken(out, "\\$\\[subtitle\\]", pdf ? std::string() : std::string(subtitle));
  }
  if (s.regexOn && !s.regexPattern.empty()) {
    std::string err;
    // The user's pattern is matched without regard to case; on failure the name stays unreplaced
    // and the error gets a fallback text if the engine gives none.
    auto replaced = RegexReplaceAll(out, s.regexPattern, s.regexReplacement, false, &err);
    if (replaced) out = std::move(*replaced);
    else r.regexError = err.empty() ? std::string("regular expression error") : err;
  }
  // The extension is added after the replacement, so the pattern never sees it.
  r.name = out + ext;
  return r;
}

NameChoice ChooseNameType(int menuRow, std::string_view subtitle) {
  NameChoice c;
  const bool has = !subtitle.empty();
  switch (menuRow) {
    // Rows 1 to 3 need a subtitle; without one they fall back to type 0.
    case 1: c.type = has ? 3 : 0; break;
    case 2: c.type = has ? 2 : 0; break;
    case 3: c.type = has ? 1 : 0; break;
    case 4: c.type = 4; break;
    default: c.type = 0; break;
  }
  // Other rows, -1 included, give type 0 with no subtitle.
  if (menuRow >= 1 && menuRow <= 4) c.subtitle = std::string(subtitle);
  return c;
}

std::string SynopsisFileName(std::string_view ncode) {
  return "#あらすじ_" + std::string(ncode) + ".txt";
}

std::string SafeOutputName(std::string_view name) {
  std::string stem(name), ext;
  for (const char* e : {".txt", ".pdf"}) {
    // The size > 4 test keeps a bare ".txt" as the stem rather than taking it for an extension.
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, e) == 0) {
      ext = e;
      stem.resize(stem.size() - 4);
      break;
    }
  }
  // Cut the stem rather than the extension when the name is too long.
  stem.resize(CutOnCharBoundary(stem, 255 - ext.size()));
  return SafeName(stem + ext);
}

}  // namespace yomi::dl
