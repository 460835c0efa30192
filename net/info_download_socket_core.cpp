// Temporary skeleton; replaced by the implementation.
#include "net/info_download_socket_core.h"
namespace yomi {
InfoDownloadCore::InfoDownloadCore() = default;
InfoDownloadCore::~InfoDownloadCore() = default;
void InfoDownloadCore::MP_Initialize() {}
void InfoDownloadCore::MP_Error(int64_t, int64_t) {}
void InfoDownloadCore::MP_DownloadStart(const std::string&, const std::string&, const std::string&, int64_t, const std::string&) {}
void InfoDownloadCore::MP_DownloadStart2(const std::string&) {}
void InfoDownloadCore::MP_SoceSave(std::string_view) {}
std::string InfoDownloadCore::MP_RegEX_ContentType(std::string_view s) const { return std::string(s); }
void InfoDownloadCore::Event_Connected() {}
void InfoDownloadCore::Event_DataAvailable(std::string_view) {}
void InfoDownloadCore::Event_Error(int) {}
void InfoDownloadCore::ShowMessage(const std::string&) {}
}
