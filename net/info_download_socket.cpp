// Temporary skeleton; replaced by the implementation.
#include "net/info_download_socket.h"
#include <QSslSocket>
namespace yomi {
InfoDownloadSocket::InfoDownloadSocket(QObject* parent) : QObject(parent) {}
InfoDownloadSocket::~InfoDownloadSocket() = default;
void InfoDownloadSocket::TransportConnect(const InfoConnectTarget&) {}
void InfoDownloadSocket::TransportWrite(const std::string&) {}
void InfoDownloadSocket::TransportClose() {}
}
