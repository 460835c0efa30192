// Labels for the novel API's genre, end-state and adult sub-site codes. A code in no table
// (also "") gives "".
#pragma once
#include <string>
#include <string_view>

namespace yomi {

std::string MG_API_genre(std::string_view code);
std::string MG_API_end(std::string_view code);
std::string MG_API_nocgenre(std::string_view code);

}  // namespace yomi
