// The file-download socket's connection: a QSslSocket. TLS is always verified (chain and
// host name, with SNI); tests add their CA and route host names to loopback through
// platform/hosts.h, so the certificate is still checked against the real name.
#include <QFile>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

#include "net/download_socket.h"
#include "platform/hosts.h"
#include "net/proxy_tunnel.h"

namespace {

class QtDownloadTransport final : public DownloadTransport {
 public:
  ~QtDownloadTransport() override { Close(); }

  void SetSink(Sink* sink) override { sink_ = sink; }

  void Connect(const std::string& host, int port, bool tls, const std::string& proxyHost,
               int proxyPort) override {
    Close();
    socket_ = new QSslSocket();
    tunnelling_ = false;
    tunnelReply_.Clear();
    // A bounded read buffer: a peer that sends faster than the file is written waits.
    socket_->setReadBufferSize(1 << 20);
    socket_->setProxy(QNetworkProxy::NoProxy);
    QSslSocket* s = socket_;
    QObject::connect(s, &QSslSocket::readyRead, s, [this, s] {
      if (s != socket_ || !sink_) return;
      if (tunnelling_) {
        OnTunnelReply(s);
        return;
      }
      sink_->TransportDataAvailable();
    });
    QObject::connect(s, &QAbstractSocket::errorOccurred, s, [this, s](QAbstractSocket::SocketError e) {
      if (s != socket_ || !sink_) return;
      // The proxy closing before the tunnel stands is no close of the transfer's peer.
      sink_->TransportError(e == QAbstractSocket::RemoteHostClosedError && !tunnelling_
                                ? kDlPeerClosed
                                : 200 + static_cast<int>(e));
    });
    if (tls) {
      QObject::connect(s, &QSslSocket::encrypted, s, [this, s] {
        if (s == socket_ && sink_) sink_->TransportConnected();
      });
      QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
      for (const std::string& file : yomi::netroute::TestCaFiles()) {
        conf.addCaCertificates(QSslCertificate::fromPath(QString::fromStdString(file)));
      }
      conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
      conf.setProtocol(QSsl::SecureProtocols);
      s->setSslConfiguration(conf);
    } else {
      QObject::connect(s, &QAbstractSocket::connected, s, [this, s] {
        if (s == socket_ && sink_) sink_->TransportConnected();
      });
    }
    std::string connectHost = proxyHost.empty() ? host : proxyHost;
    int connectPort = proxyHost.empty() ? port : proxyPort;
    if (auto routed = yomi::netroute::RoutedPort(connectHost)) {
      connectHost = "127.0.0.1";
      connectPort = *routed;
    }
    if (tls && !proxyHost.empty()) {
      // Through the proxy's CONNECT tunnel; TLS and its checks run end to end. The line is
      // written here rather than by Qt's proxy support, which cannot name an IPv6 address.
      const std::string req = yomi::TunnelRequest(host, port);
      QObject::connect(s, &QAbstractSocket::connected, s, [this, s, req] {
        if (s != socket_) return;
        s->write(req.data(), static_cast<qint64>(req.size()));
      });
      tunnelling_ = true;
      s->setPeerVerifyName(QString::fromStdString(host));
      s->connectToHost(QString::fromStdString(connectHost), static_cast<quint16>(connectPort));
    } else if (tls) {
      // The peer name is the address's host: it is checked and sent as SNI.
      s->connectToHostEncrypted(QString::fromStdString(connectHost),
                                static_cast<quint16>(connectPort), QString::fromStdString(host));
    } else {
      s->connectToHost(QString::fromStdString(connectHost), static_cast<quint16>(connectPort));
    }
  }

  void Write(const std::string& bytes) override {
    if (socket_) socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
  }

  std::string ReadAll() override {
    if (!socket_) return std::string();
    const qint64 n = socket_->bytesAvailable();
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    const qint64 got = socket_->read(out.data(), n);
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
  }

  void ReadAllInto(std::string& out) override {
    const qint64 n = socket_ ? socket_->bytesAvailable() : 0;
    if (n <= 0) {
      out.clear();
      return;
    }
    out.resize(static_cast<size_t>(n));
    const qint64 got = socket_->read(out.data(), n);
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }

  void Close() override {
    if (!socket_) return;
    QSslSocket* s = socket_;
    socket_ = nullptr;
    QObject::disconnect(s, nullptr, nullptr, nullptr);
    s->abort();
    s->deleteLater();
  }

 private:
  // The proxy's answer to CONNECT: once the tunnel stands, TLS to the address's host starts
  // inside it; a refusal fails the connection.
  void OnTunnelReply(QSslSocket* s) {
    const QByteArray data = s->readAll();
    const yomi::TunnelReply::Outcome outcome =
        tunnelReply_.Add(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    if (outcome == yomi::TunnelReply::Outcome::Incomplete) return;
    tunnelling_ = false;
    tunnelReply_.Clear();
    if (outcome == yomi::TunnelReply::Outcome::Refused) {
      sink_->TransportError(200 + static_cast<int>(QAbstractSocket::ProxyConnectionRefusedError));
      return;
    }
    s->startClientEncryption();
  }

  Sink* sink_ = nullptr;
  QSslSocket* socket_ = nullptr;
  bool tunnelling_ = false;   // waiting for the proxy's answer to CONNECT
  yomi::TunnelReply tunnelReply_;
};

}  // namespace

std::unique_ptr<DownloadTransport> MakeQtDownloadTransport() {
  return std::make_unique<QtDownloadTransport>();
}
