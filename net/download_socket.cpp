#include "net/download_socket.h"

#include "net/download_file.h"

struct DownloadSocket::Private {};

SocketTimeOutTimer::SocketTimeOutTimer(QObject* parent) : QTimer(parent) {
  connect(this, &QTimer::timeout, this, &SocketTimeOutTimer::Event_Action);
}
void SocketTimeOutTimer::Event_Action() {}

DownloadSocket::DownloadSocket(QObject* parent, std::unique_ptr<DownloadTransport> transport)
    : QObject(parent), d(new Private), p_Net(std::move(transport)) {}
DownloadSocket::~DownloadSocket() { p_Workers.waitForDone(); }
void DownloadSocket::Event_Error() {}
void DownloadSocket::MP_Initialize() {}
void DownloadSocket::MP_Error(int64_t, int64_t) {}
void DownloadSocket::MP_DownloadStart(const std::string&, const std::string&, const std::string&,
                                      int64_t, const std::string&) {}
bool DownloadSocket::MP_FileCheck() { return false; }
void DownloadSocket::MP_FileSave(const std::string&) {}
void DownloadSocket::MP_DownloadStart2(const std::string&) {}
void DownloadSocket::MP_Final(bool) {}
void DownloadSocket::MP_DownloadStartInfo(double, double, const std::string&) {}
std::string DownloadSocket::MP_FileName(const std::string& name, const std::string&, int64_t) {
  return name;
}
void DownloadSocket::Event_Connected() {}
void DownloadSocket::Event_DataAvailable() {}
void DownloadSocket::TransportConnected() {}
void DownloadSocket::TransportDataAvailable() {}
void DownloadSocket::TransportError(int) {}
std::unique_ptr<DownloadTransport> MakeQtDownloadTransport() { return nullptr; }
