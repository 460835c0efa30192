/*
 * Guesses a file extension from the leading bytes of a body by running a fixed sequence of
 * signature tests and returning the first hit. Eq checks bytes at a fixed offset with ASCII case
 * folded, while In and InAny look for exact runs inside a leading window. FtypBrand,
 * CompoundSubType and PdfFromIllustrator refine three container kinds. A body that fits several
 * rules gets the earliest one, so reordering rules changes results.
 */
#include "text/file_sniff.h"

#include <initializer_list>

namespace yomi {

namespace {

// Only A..Z are folded, so bytes above 0x7F in the binary signatures are compared exactly.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Bytes from `offset` equal `pattern`, ASCII letters compared without regard to case. An
// input that ends before the last byte of the run fails.
bool Eq(std::string_view s, size_t offset, std::string_view pattern) {
  // Checked before the loop so no index past the end is read: Eq(s, 1024, "BD") on a 1025-byte
  // body fails.
  if (s.size() < offset + pattern.size()) return false;
  for (size_t k = 0; k < pattern.size(); ++k)
    if (FoldAscii(s[offset + k]) != FoldAscii(pattern[k])) return false;
  return true;
}

// Exact search for `needle` lying wholly inside the first `window` bytes.
bool In(std::string_view s, size_t window, std::string_view needle) {
  // Unlike Eq, case matters here, which is why callers list both spellings such as "vidsWMV" and
  // "vidswmv". A window longer than the input takes the whole input.
  return s.substr(0, window).find(needle) != std::string_view::npos;
}

bool InAny(std::string_view s, size_t window, std::initializer_list<std::string_view> needles) {
  for (std::string_view n : needles)
    if (In(s, window, n)) return true;
  return false;
}

using namespace std::string_view_literals;

// Brand of an "ftyp" box at bytes 9.. (offset 8); "" when no row matches.
std::string_view FtypBrand(std::string_view s) {
  struct Brand {
    std::string_view brand;
    std::string_view ext;
  };
  // Letter case in this table does not matter because Eq folds both sides: "m4a " at offset 8 hits
  // the "M4A" row.
  static constexpr Brand kBrands[] = {
      {"isom", "mp4"}, {"mp42", "mp4"}, {"mp41", "mp4"}, {"avc1", "mp4"}, {"iso2", "mp4"},
      {"mmp4", ""},  // decided below
      {"mp71", "mp4"}, {"MSNV", "mp4"}, {"MDAS", "mp4"}, {"MDS", "mp4"},  {"MDX", "mp4"},
      {"3g2", "3g2"},  {"3ge", "3gp"},  {"3gp", "3gp"},  {"3gg", "3gp"},  {"3gr", "3gp"},
      {"3gs", "3gp"},  {"dvr", "dvb"},  {"F4V", "f4v"},  {"F4P", "f4p"},  {"F4A", "f4a"},
      {"F4B", "f4b"},  {"JP2", "jp2"},  {"jpm", "jpm"},  {"jpx", "jpx"},  {"KDDI", "3g2"},
      {"M4A", "m4a"},  {"M4B", "m4b"},  {"M4P", "m4p"},  {"M4V", "m4v"},  {"qt", "mov"},
  };
  for (const Brand& b : kBrands) {
    // Only the brand's own bytes are compared, so short rows act as prefixes: "3gp5" at offset 8
    // matches the "3gp" row.
    if (!Eq(s, 8, b.brand)) continue;
    // The "mmp4" brand alone does not decide: any listed name within the first 500 bytes gives
    // "3gp", otherwise "mp4".
    if (b.brand == "mmp4")
      return InAny(s, 500, {"3gp", "3g2a", "3ge", "3gg", "3gr", "3gs"}) ? "3gp" : "mp4";
    return b.ext;
  }
  return {};
}

// Sub-type of a compound file from bytes 510..529; "" when none.
std::string_view CompoundSubType(std::string_view s) {
  if (s.size() < 510) return {};
  // Index 509 is byte 510, and substr shortens the run at the end: a body of exactly 510 bytes
  // gives a one-byte run.
  std::string_view run = s.substr(509, 20);
  // Leading 0xFF bytes are skipped first, and a run made only of them names nothing.
  size_t k = 0;
  while (k < run.size() && static_cast<unsigned char>(run[k]) == 0xFF) ++k;
  if (k == run.size()) return {};
  std::string_view head = run.substr(k);
  if (Eq(head, 0, "\xEC\xA5\xC1"sv)) return "doc";
  if (Eq(head, 0, "\x09\x08\x10"sv)) return "xls";
  if (Eq(head, 0, "\xFD\xFF\xFF"sv)) return "xls";
  if (Eq(head, 0, "\x00\x6E\x1E"sv)) return "ppt";
  if (Eq(head, 0, "\xA0\x46\x1D"sv)) return "ppt";
  return {};
}

// The Illustrator marks a PDF may carry in its first 2048 bytes.
bool PdfFromIllustrator(std::string_view s) {
  std::string_view window = s.substr(0, 2048);
  if (window.find("/Creator (Adobe Illustrator") != std::string_view::npos) return true;
  if (window.find("%%Creator: Adobe Illustrator") != std::string_view::npos) return true;
  size_t tool = window.find(":CreatorTool>");
  if (tool == std::string_view::npos) return false;
  // Skips the 13 bytes of ":CreatorTool>" and reads at most 30 bytes cut at the next "<", so only
  // that tag's value counts.
  std::string_view after = window.substr(tool + 13, 30);
  after = after.substr(0, after.find('<'));
  return after.find("Adobe Illustrator") != std::string_view::npos;
}

}  // namespace

std::string MG_KakuchoshiHanbetu(std::string_view s) {
  // 1
  if (In(s, 500, "H.264/MPEG-4")) return "mp4";
  // 2
  if (Eq(s, 4, "ftyp")) {
    std::string_view ext = FtypBrand(s);
    if (!ext.empty()) return std::string(ext);
  }
  // 3
  if (Eq(s, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) {
    std::string_view ext = CompoundSubType(s);
    if (!ext.empty()) return std::string(ext);
  }
  // 4
  if (In(s, 500, "<html>") || In(s, 500, "<HTML>")) return "html";
  // 5, 6
  if (Eq(s, 0, "%!PS-Adobe-")) return In(s, 23, "EPSF-") ? "eps" : "ai";
  // 7
  if (Eq(s, 0, "%PDF-") && PdfFromIllustrator(s)) return "ai";
  // 8
  if (Eq(s, 0, "\x00\x00\x4D\x4D\x58\x50\x52\x61"sv)) return "qxd";
  // 9
  if (Eq(s, 0, "\xFF\xD8\xFF\xE0"sv)) {
    // Four matching lead bytes without "JFIF" at offset 6 skip the search in the else branch and
    // fall through to the later rules.
    if (Eq(s, 6, "JFIF")) return "jpg";
  } else if (In(s, 256, "JPEG8BIM") || In(s, 256, "Exif")) {
    return "jpg";
  }
  // 10 .. 16
  if (Eq(s, 0, "GIF89a") || Eq(s, 0, "GIF87a")) return "gif";
  // Two case-folded bytes suffice, so a body starting with "bm" also gives "bmp".
  if (Eq(s, 0, "BM")) return "bmp";
  if (Eq(s, 0, "8BPS")) return "psd";
  if (Eq(s, 0, "\x89\x50\x4E\x47\x0D\x0A\x1A"sv)) return "png";
  if (Eq(s, 0, "%PDF-")) return "pdf";
  if (Eq(s, 0, "\x50\x4B\x03\x04"sv)) return "zip";
  if (Eq(s, 2, "-lh5-")) return "lzh";
  // 17
  if (Eq(s, 0, "\x1F\x8B\x08\x08"sv)) return In(s, 25, "tar") ? "tgz" : "gz";
  // 18 .. 23
  if (Eq(s, 0, "\x78\x01\x73\x0D\x62\x62"sv)) return "dmg";
  if (Eq(s, 0, "Rar!")) return "rar";
  if (Eq(s, 0, "\x4D\x5A\x90\x00\x03\x00\x00\x00\x04\x00"sv)) return "exe";
  if (Eq(s, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9"sv) || In(s, 500, "vidsWMV") ||
      In(s, 500, "vidswmv"))
    return "wmv";
  if (Eq(s, 0, "\x46\x4C\x56\x01\x05"sv)) return "flv";
  if (Eq(s, 0, "\x46\x57\x53\x04"sv)) return "swf";
  // 24, 25
  if (InAny(s, 500, {"vidsDIVX", "vidsdivx", "DX50"})) return "divx";
  if (InAny(s, 500, {"vidsmjpg", "XVID", "vidsx264", "vidsmp43", "vidsMP43"})) return "avi";
  // 26 .. 29
  if (Eq(s, 0, "\x00\x00\x01\xBA\x21\x00\x01"sv) || Eq(s, 0, "\x00\x00\x01\xBA\x44\x00\x04"sv))
    return "mpg";
  if (Eq(s, 0, "ID3")) return "mp3";
  if (Eq(s, 0, "{\\rtf")) return "rtf";
  if (Eq(s, 0, "StuffIt ")) return "sit";
  if (Eq(s, 0, "StuffIt!")) return "sitx";
  // 30, 31
  if (Eq(s, 0, "\x78\x5E\x73\x0D\x62\x62\x60\x60"sv) || Eq(s, 0, "\x78\xDA"sv) ||
      Eq(s, 0, "\x78\x01"sv))
    return "dmg";
  if (In(s, 500, "disk imagS") && In(s, 500, "HFS")) return "dmg";
  // 32
  if (Eq(s, 1024, "BD")) return "img";
  // 33
  if (Eq(s, 0, "AC1.50") || Eq(s, 0, "AC2.10") || Eq(s, 0, "AC10")) return "dwg";
  // 34
  if (In(s, 2048, "disk image") && In(s, 2048, "Apple_HFS")) return "dmg";
  return {};
}

}  // namespace yomi
