// File type (extension without dot) named by the leading bytes of a body.
#pragma once
#include <string>
#include <string_view>

namespace yomi {

// One of "mp4", "3gp", "3g2", "dvb", "f4v", "f4p", "f4a", "f4b", "jp2", "jpm", "jpx", "m4a",
// "m4b", "m4p", "m4v", "mov", "doc", "xls", "ppt", "html", "eps", "ai", "qxd", "jpg", "gif",
// "bmp", "psd", "png", "pdf", "zip", "lzh", "tgz", "gz", "dmg", "rar", "exe", "wmv", "flv",
// "swf", "divx", "avi", "mpg", "mp3", "rtf", "sit", "sitx", "img", "dwg", or "" when no
// rule matches. Looks at no byte after the 2048th.
std::string MG_KakuchoshiHanbetu(std::string_view bytes);

}  // namespace yomi
