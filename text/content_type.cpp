/*
 * Maps a content-type value such as "audio/x-midi" to a file extension. It splits the value at "/"
 * with MG_nthField and folds the first part onto one of five group names. It then scans the fixed
 * table for a row of that group whose first or second minor name equals the second part. Image
 * types not in the table fall back to their own minor name.
 */
#include "text/content_type.h"

#include "platform/str.h"
#include "text/fields.h"

namespace yomi {

namespace {

struct TypeRow {
  std::string_view major;  // "video" also answers to "vide"
  std::string_view minor1;
  std::string_view minor2;  // empty when the row has one minor type
  std::string_view extension;
};

// Rows are scanned in order and the first match wins, so two rows can share an extension, as the
// two "bmp" rows do.
constexpr TypeRow kTable[] = {
    {"text", "html", "", "html"},
    {"text", "sgml", "", "sgml"},
    {"text", "tab-separated-values", "", "tsv"},
    {"text", "plain", "", "txt"},
    {"text", "xml", "", "xml"},
    {"application", "pdf", "", "pdf"},
    {"application", "postscript", "", "ps"},
    {"application", "rtf", "", "rtf"},
    {"application", "x-tex", "", "tex"},
    {"application", "java-archiver", "", "jar"},
    {"application", "mac-compactpro", "", "cpt"},
    {"application", "gzip", "x-gzip", "gz"},
    {"application", "mac-binhex40", "", "hqx"},
    {"application", "x-sh", "", "sh"},
    {"application", "x-shar", "", "shar"},
    {"application", "x-stuffit", "", "sit"},
    {"application", "x-tar", "", "tar"},
    {"application", "x-compress", "", "z"},
    {"application", "zip", "x-zip-compressed", "zip"},
    {"application", "x-director", "", "swa"},
    {"application", "mspowerpoint", "ppt", "ppt"},
    {"application", "x-shockwave-flash", "", "swf"},
    {"application", "x-perl", "", "pl"},
    {"application", "activexdocument", "", "vdb"},
    {"image", "x-bmp", "x-ms-bmp", "bmp"},
    {"image", "cgm", "", "cgm"},
    {"image", "jpeg", "", "jpg"},
    {"image", "x-targa", "", "tga"},
    {"image", "tiff", "", "tif"},
    {"image", "x-bitmap", "", "bmp"},
    {"audio", "basic", "", "au"},
    {"audio", "midi", "x-midi", "mid"},
    {"audio", "mpeg", "x-mpeg", "mp3"},
    {"audio", "x-pn-realaudio-plugin", "", "rpm"},
    {"audio", "x-pn-realaudio", "", "rm"},
    {"video", "x-ms-asf", "", "asf"},
    {"video", "x-msvideo", "", "avi"},
    {"video", "vnd", "", "viv"},
    {"video", "mpeg", "x-mpeg", "mpg"},
    {"video", "flv", "", "flv"},
};

}  // namespace

std::string MG_ContentType(std::string_view contentType) {
  const std::string majorText = Lowercase(MG_nthField(contentType, "/", 1));
  // Only field 2 is read, so text after a second "/" is dropped: "text/html/x" still gives "html".
  const std::string minor = Lowercase(MG_nthField(contentType, "/", 2));
  std::string_view major;
  for (std::string_view group : {"text", "application", "image", "audio", "video"})
    if (EqualsCI(majorText, group)) major = group;
  if (EqualsCI(majorText, "vide")) major = "video";
  // A first part outside the five groups, an empty value included, gives "" before any row is
  // read.
  if (major.empty()) return {};
  for (const TypeRow& row : kTable) {
    if (row.major != major) continue;
    if (EqualsCI(minor, row.minor1) || (!row.minor2.empty() && EqualsCI(minor, row.minor2)))
      return std::string(row.extension);
  }
  // Image fallback: "image/x-icon" drops "x-" and gives "icon", "image/png" gives "png", and an
  // empty minor gives "".
  if (major == "image") return minor.compare(0, 2, "x-") == 0 ? minor.substr(2) : minor;
  return {};
}

}  // namespace yomi
