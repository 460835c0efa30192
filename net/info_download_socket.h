// The page-fetch socket: the program's own HTTP/1.x client that fetches one page into
// memory over TCP or verified TLS, follows redirects with the cookies they set, and hands
// everything it received to its owner through Soce.
//
//   sock->MP_Initialize();
//   sock->TimeOut = 10000;
//   sock->UserAgent = "...";
//   sock->HTTP11Check = true;
//   sock->p_ContentsCheck = true;
//   sock->MP_DownloadStart("https://host/path", "", "", 0, "");
//   // later: Soce(source), at most once per fetch; DownloadError after a failure.
//
// Every notification arrives on the thread that owns the object, one at a time; signals are
// emitted directly (the std::string arguments are not registered for queued connections).
// HTTPS always verifies the certificate chain (system store plus any test CA from
// platform/hosts.h) and the host name; a failed check ends the fetch as an unreachable host
// would (failure code 17).
#pragma once
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <string>

#include "net/info_download_socket_core.h"
#include "net/proxy_tunnel.h"

class QSslSocket;

namespace yomi {

class InfoDownloadSocket : public QObject, public InfoDownloadCore {
  Q_OBJECT
 public:
  explicit InfoDownloadSocket(QObject* parent = nullptr);
  ~InfoDownloadSocket() override;

 signals:
  // The socket reported an error, the peer closing the connection included.
  void Error();
  void Connected();
  void DownloadError(qint64 code, const std::string& fileName, const std::string& url,
                     const std::string& header, const std::string& message);
  void DownloadInfo(double total, const std::string& fileName, qint64 http11,
                    const std::string& url, const std::string& header,
                    const QDateTime& modified);
  void Soce(const std::string& source);
  void Get(const std::string& request);
  void GotData(const std::string& data);

 protected:
  void TransportConnect(const InfoConnectTarget& target) override;
  void TransportWrite(const std::string& bytes) override;
  void TransportClose() override;

  void RaiseError() override { emit Error(); }
  void RaiseConnected() override { emit Connected(); }
  void RaiseDownloadError(int64_t code, const std::string& fileName, const std::string& url,
                          const std::string& header, const std::string& message) override {
    emit DownloadError(code, fileName, url, header, message);
  }
  void RaiseDownloadInfo(double total, const std::string& fileName, int64_t http11,
                         const std::string& url, const std::string& header,
                         const QDateTime& modified) override {
    emit DownloadInfo(total, fileName, http11, url, header, modified);
  }
  void RaiseSoce(const std::string& source) override { emit Soce(source); }
  void RaiseGet(const std::string& request) override { emit Get(request); }
  void RaiseGotData(const std::string& data) override { emit GotData(data); }

 private:
  void OnSocketConnected(quint64 id);
  void OnSocketEncrypted(quint64 id);
  void OnSocketReadyRead(quint64 id);
  void OnSocketError(quint64 id);
  void OnTunnelData(quint64 id);
  // Runs `step` now, or after the notification being handled when one is (a modal box in
  // an owner's handler must not let a second notification into the middle of the first).
  void Deliver(quint64 id, std::function<void()> step);
  void DropSocket();
  void DrainInto(quint64 id);

  QPointer<QSslSocket> socket_;
  quint64 connectionId_ = 0;
  InfoConnectTarget target_;
  bool tunnelling_ = false;   // waiting for the proxy's answer to CONNECT
  TunnelReply tunnelReply_;
  bool connectedReported_ = false;
  bool delivering_ = false;
  std::deque<std::pair<quint64, std::function<void()>>> queue_;
};

}  // namespace yomi
