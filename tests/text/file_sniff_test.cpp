/*
 * Tests `MG_KakuchoshiHanbetu`, which guesses a file's extension from its leading bytes, or
 * returns "" when no rule applies. The cases check each signature and the byte windows some rules
 * are limited to. They also check rule order, where a later marker can override an earlier one.
 */
#include <gtest/gtest.h>

#include "text/file_sniff.h"

namespace yomi {
namespace {

using namespace std::string_literals;

// Prefixes `brand`, and any following brands in `tail`, with a fixed four-byte header and "ftyp".
std::string Ftyp(const std::string& brand, const std::string& tail = "") {
  return "\x00\x00\x00\x18"s + "ftyp" + brand + tail;
}

// A compound file whose bytes 510.. hold `at510`.
std::string Compound(const std::string& at510, size_t total = 600) {
  // Padding to 509 bytes puts `at510` at zero-based offset 509. Then the string is padded with
  // zero bytes to `total`.
  std::string s = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s;
  s.resize(509, '\0');
  s += at510;
  if (s.size() < total) s.resize(total, '\0');
  return s;
}

// Short or unknown starts give "". Some signatures ignore case ("BM" and "bm"), while "<Html>" is
// refused although "<html>" and "<HTML>" match. For the two gzip rows the stored name decides: one
// ending in ".tar" gives "tgz", any other gives "gz", and a header without a name gives "". A
// later marker can replace an earlier guess, as "H.264/MPEG-4" inside HTML gives "mp4".
TEST(FileSniff, SignaturesTable) {
  const std::pair<std::string, const char*> cases[] = {
      {"", ""},
      {"GIF8", ""},
      {"BM", "bmp"},
      {"bm", "bmp"},
      {"gif89a....", "gif"},
      {"GIF87a", "gif"},
      {"8BPS", "psd"},
      {"\x89PNG\r\n\x1A"s, "png"},
      {"%PDF-1.4\n", "pdf"},
      {"PK\x03\x04"s, "zip"},
      {"xx-lh5-", "lzh"},
      {"\x1F\x8B\x08\x08\0\0\0\0\0\x03" "backup.tar\0"s, "tgz"},
      {"\x1F\x8B\x08\x08\0\0\0\0\0\x03" "photo.jpg\0"s, "gz"},
      {"\x1F\x8B\x08\x00\0\0\0\0\0\x03"s, ""},
      {"Rar!\x1A\x07"s, "rar"},
      {"MZ\x90\x00\x03\x00\x00\x00\x04\x00"s, "exe"},
      {"\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9"s, "wmv"},
      {"RIFF....AVI LISTvidsWMV", "wmv"},
      {"FLV\x01\x05"s, "flv"},
      {"FWS\x04"s, "swf"},
      {"RIFFvidsDIVX", "divx"},
      {"RIFF DX50", "divx"},
      {"RIFF XVID", "avi"},
      {"\x00\x00\x01\xBA\x44\x00\x04"s, "mpg"},
      {"ID3\x03"s, "mp3"},
      {"{\\rtf1", "rtf"},
      {"StuffIt (c)", "sit"},
      {"StuffIt!", "sitx"},
      {"\x78\x01zz"s, "dmg"},
      {"\x78\xDA"s, "dmg"},
      {"\x78\x01\x73\x0D\x62\x62"s, "dmg"},
      {"koly disk imagS HFS", "dmg"},
      {"AC1015", "dwg"},
      {"AC1.50", "dwg"},
      {"AC1.40", ""},
      {"<html><body>", "html"},
      {"<HTML>", "html"},
      {"<Html>", ""},
      {"<html><p>H.264/MPEG-4 notes</p>", "mp4"},
      {"\x00\x00MMXPRa"s, "qxd"},
  };
  // Bytes may contain zeros, so the cases are `std::string` values built with the `s` suffix
  // rather than C strings.
  for (const auto& [bytes, want] : cases) EXPECT_EQ(MG_KakuchoshiHanbetu(bytes), want) << bytes;
}

// Brands are read past the first, and a later known brand can set the result: "mmp4" followed by
// "3gp4" gives "3gp". An unknown brand such as "heic" gives "" alone but lets a later rule decide,
// so " Exif" after it yields "jpg".
TEST(FileSniff, FtypBrands) {
  const std::pair<std::string, const char*> cases[] = {
      {Ftyp("isom"), "mp4"},   {Ftyp("MP42"), "mp4"},   {Ftyp("mmp4"), "mp4"},
      {Ftyp("mmp4", "\0\0\0\0" "3gp4"s), "3gp"},          {Ftyp("3gp5"), "3gp"},
      {Ftyp("3g2a"), "3g2"},   {Ftyp("jp2 "), "jp2"},   {Ftyp("M4VH"), "m4v"},
      {Ftyp("M4A "), "m4a"},   {Ftyp("qt  "), "mov"},   {Ftyp("KDDI"), "3g2"},
      {Ftyp("dvr1"), "dvb"},   {Ftyp("f4v "), "f4v"},   {Ftyp("heic"), ""},
      {Ftyp("MDS"), "mp4"},    {Ftyp("q"), ""},
      // An unknown brand does not end the search.
      {Ftyp("heic", " Exif"), "jpg"},
  };
  for (const auto& [bytes, want] : cases) EXPECT_EQ(MG_KakuchoshiHanbetu(bytes), want) << bytes.substr(8);
}

// The sub-type is only looked for inside a small window starting at the padded offset. Twenty
// leading 0xFF bytes push the marker out of it. A cut copy of 256 bytes or one of 511 bytes
// holding only two marker bytes gives no sub-type at all.
TEST(FileSniff, CompoundSubTypes) {
  EXPECT_EQ(MG_KakuchoshiHanbetu(Compound("\xFF\xFF\xFF\xEC\xA5\xC1"s)), "doc");
  EXPECT_EQ(MG_KakuchoshiHanbetu(Compound("\xEC\xA5\xC1"s)), "doc");
  EXPECT_EQ(MG_KakuchoshiHanbetu(Compound("\x09\x08\x10"s)), "xls");
  EXPECT_EQ(MG_KakuchoshiHanbetu(Compound("\xFD\xFF\xFF"s)), "xls");
  EXPECT_EQ(MG_KakuchoshiHanbetu(Compound("\x00\x6E\x1E"s)), "ppt");
  EXPECT_EQ(MG_KakuchoshiHanbetu(Compound("\xA0\x46\x1D"s)), "ppt");
  EXPECT_EQ(MG_KakuchoshiHanbetu(Compound("\x01\x02\x03"s)), "");
  EXPECT_EQ(MG_KakuchoshiHanbetu(Compound(std::string(20, '\xFF') + "\xEC\xA5\xC1"s)), "");
  // Only the first 256 bytes of a finished file: no sub-type, the later rules decide.
  EXPECT_EQ(MG_KakuchoshiHanbetu(Compound("\xEC\xA5\xC1"s).substr(0, 256)), "");
  // The three bytes must lie inside bytes 510..529.
  EXPECT_EQ(MG_KakuchoshiHanbetu(Compound(std::string(18, '\xFF') + "\xEC\xA5\xC1"s)), "");
  EXPECT_EQ(MG_KakuchoshiHanbetu(Compound("\xEC\xA5"s, 511)), "");
}

// "EPSF-" close behind the PostScript start gives "eps", and anywhere later "ai". A PDF counts as
// "ai" when the creator fields name Illustrator. Illustrator text that only follows another
// creator tool, or lies more than about 2040 bytes in, keeps "pdf".
TEST(FileSniff, PostScriptAndIllustrator) {
  EXPECT_EQ(MG_KakuchoshiHanbetu("%!PS-Adobe-3.0 EPSF-3.0\n"), "eps");
  EXPECT_EQ(MG_KakuchoshiHanbetu("%!PS-Adobe-3.0\n%%Creator"), "ai");
  EXPECT_EQ(MG_KakuchoshiHanbetu("%!PS-Adobe-3.0       EPSF-3.0"), "ai");  // EPSF- past byte 23
  EXPECT_EQ(MG_KakuchoshiHanbetu("%PDF-1.5\n<xmp:CreatorTool>Adobe Illustrator CS6</xmp:CreatorTool>"), "ai");
  EXPECT_EQ(MG_KakuchoshiHanbetu("%PDF-1.5\n<xmp:CreatorTool>Word</xmp:CreatorTool>Adobe Illustrator"), "pdf");
  EXPECT_EQ(MG_KakuchoshiHanbetu("%PDF-1.4\n/Creator (Adobe Illustrator(R) 8.0)"), "ai");
  EXPECT_EQ(MG_KakuchoshiHanbetu("%PDF-1.4\n%%Creator: Adobe Illustrator"), "ai");
  std::string far = "%PDF-1.4\n" + std::string(2040, ' ') + "%%Creator: Adobe Illustrator";
  EXPECT_EQ(MG_KakuchoshiHanbetu(far), "pdf");
  EXPECT_EQ(MG_KakuchoshiHanbetu("%PDF-1.4 Exif"), "jpg");  // rule 9 comes before rule 14
}

// "JFIF" matches in either case but "Exif" only as written. "Exif" starting at byte 252 ends at
// byte 256 and still counts, while at 253 it ends past the window and gives "".
TEST(FileSniff, Jpeg) {
  EXPECT_EQ(MG_KakuchoshiHanbetu("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00"s), "jpg");
  EXPECT_EQ(MG_KakuchoshiHanbetu("\xFF\xD8\xFF\xE0\x00\x10jfif\x00"s), "jpg");
  EXPECT_EQ(MG_KakuchoshiHanbetu("\xFF\xD8\xFF\xE0\x00\x10JFXX Exif"s), "");
  EXPECT_EQ(MG_KakuchoshiHanbetu("\xFF\xD8\xFF\xE1\x00\x10" "Exif\x00"s), "jpg");
  EXPECT_EQ(MG_KakuchoshiHanbetu("\xFF\xD8\xFF\xE1\x00\x10" "EXIF\x00"s), "");
  EXPECT_EQ(MG_KakuchoshiHanbetu("zzzz JPEG8BIM"), "jpg");
  EXPECT_EQ(MG_KakuchoshiHanbetu(std::string(253, 'z') + "Exif"), "");
  EXPECT_EQ(MG_KakuchoshiHanbetu(std::string(252, 'z') + "Exif"), "jpg");
}

// "BD" at bytes 1024 and 1025 gives "img", and a copy cut to 1025 bytes lacks the second byte. The
// disk-image markers must both appear within the first stretch of about 2040 bytes. "<html>"
// starting at byte 494 is found and at 496 is not.
TEST(FileSniff, LateRulesAndWindows) {
  std::string img(1026, '\0');
  img[1024] = 'B';
  img[1025] = 'D';
  EXPECT_EQ(MG_KakuchoshiHanbetu(img), "img");
  EXPECT_EQ(MG_KakuchoshiHanbetu(img.substr(0, 1025)), "");
  std::string apple = std::string(1000, '.') + "disk image" + std::string(900, '.') + "Apple_HFS";
  EXPECT_EQ(MG_KakuchoshiHanbetu(apple), "dmg");
  std::string tooFar = std::string(2040, '.') + "disk image Apple_HFS";
  EXPECT_EQ(MG_KakuchoshiHanbetu(tooFar), "");
  EXPECT_EQ(MG_KakuchoshiHanbetu(std::string(496, '.') + "<html>"), "");
  EXPECT_EQ(MG_KakuchoshiHanbetu(std::string(494, '.') + "<html>"), "html");
}

}  // namespace
}  // namespace yomi
