/*
 * Binds InfoDownloadCore's transport hooks to a QSslSocket owned by this object. Each connection
 * gets a number in connectionId_, and every socket signal handler carries the number it was
 * connected with, so signals from a dropped socket are ignored. TLS through a proxy first writes
 * CONNECT, reads the proxy's answer with TunnelReply, and only then starts the handshake inside
 * the tunnel. Core notifications pass through Deliver, which queues any that arrive while one is
 * running and runs them afterwards in order.
 */
#include "net/info_download_socket.h"

#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>

#include "platform/hosts.h"

namespace yomi {
namespace {

// A peer answering faster than the owner reads cannot make the socket buffer without end.
constexpr qint64 kReadBufferSize = 256 * 1024;

// Test CA files are read as PEM and added to the default store. Peer verification stays on.
QSslConfiguration VerifyingConfiguration() {
  QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
  for (const std::string& file : netroute::TestCaFiles()) {
    conf.addCaCertificates(QSslCertificate::fromPath(QString::fromStdString(file), QSsl::Pem));
  }
  conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
  return conf;
}

}  // namespace

InfoDownloadSocket::InfoDownloadSocket(QObject* parent) : QObject(parent) {}

InfoDownloadSocket::~InfoDownloadSocket() { DropSocket(); }

// connectionId_ is raised before the socket is aborted, so steps of the old connection still
// queued in Deliver are skipped. deleteLater is used because this may run from inside one of that
// socket's own signals.
void InfoDownloadSocket::DropSocket() {
  ++connectionId_;  // notifications of the old connection are stale from now on
  tunnelling_ = false;
  tunnelReply_.Clear();
  connectedReported_ = false;
  if (QSslSocket* s = socket_.data()) {
    s->disconnect(this);
    s->abort();
    s->deleteLater();
  }
  socket_.clear();
}

void InfoDownloadSocket::TransportClose() { DropSocket(); }

void InfoDownloadSocket::TransportConnect(const InfoConnectTarget& target) {
  DropSocket();
  target_ = target;
  const quint64 id = connectionId_;
  auto* s = new QSslSocket(this);
  socket_ = s;
  s->setProxy(QNetworkProxy::NoProxy);
  s->setReadBufferSize(kReadBufferSize);
  s->setSslConfiguration(VerifyingConfiguration());

  connect(s, &QSslSocket::connected, this, [this, id] { OnSocketConnected(id); });
  connect(s, &QSslSocket::encrypted, this, [this, id] { OnSocketEncrypted(id); });
  connect(s, &QSslSocket::readyRead, this, [this, id] { OnSocketReadyRead(id); });
  connect(s, &QSslSocket::errorOccurred, this, [this, id](QAbstractSocket::SocketError) { OnSocketError(id); });
  // Certificate errors are never ignored: the handshake then fails and errorOccurred
  // reports it like any other connection failure.

  // Tests route a host to a loopback port; the name checked in the certificate (and sent
  // for SNI) stays the real one.
  const std::string& verifyName = target.tunnelHost.empty() ? target.host : target.tunnelHost;
  QString connectHost = QString::fromStdString(target.host);
  quint16 port = static_cast<quint16>(target.port);
  // A routed host is reached on a loopback port. The verify name set below stays the real host.
  if (auto routed = netroute::RoutedPort(target.host)) {
    connectHost = QStringLiteral("127.0.0.1");
    port = static_cast<quint16>(*routed);
  }
  s->setPeerVerifyName(QString::fromStdString(verifyName));
  // Only TLS without a proxy shakes hands at once. Plain http, with or without a proxy, just
  // connects. tunnelling_ is set only for TLS through a proxy.
  if (target.tls && target.tunnelHost.empty()) {
    s->connectToHostEncrypted(connectHost, port, QString::fromStdString(verifyName));
  } else {
    tunnelling_ = target.tls && !target.tunnelHost.empty();
    s->connectToHost(connectHost, port);
  }
}

void InfoDownloadSocket::TransportWrite(const std::string& bytes) {
  if (QSslSocket* s = socket_.data()) s->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Each step is queued together with its connection number. A step whose connection was dropped by
// an earlier step is discarded rather than run.
void InfoDownloadSocket::Deliver(quint64 id, std::function<void()> step) {
  if (delivering_) {
    queue_.emplace_back(id, std::move(step));
    return;
  }
  delivering_ = true;
  if (id == connectionId_) step();
  while (!queue_.empty()) {
    auto [qid, next] = std::move(queue_.front());
    queue_.pop_front();
    if (qid == connectionId_) next();
  }
  delivering_ = false;
}

// When tunnelling, this is the TCP connection to the proxy, so the CONNECT line is written and
// nothing is reported yet.
void InfoDownloadSocket::OnSocketConnected(quint64 id) {
  if (id != connectionId_) return;
  QSslSocket* s = socket_.data();
  if (!s) return;
  if (tunnelling_) {
    const std::string req = TunnelRequest(target_.tunnelHost, target_.tunnelPort);
    s->write(req.data(), static_cast<qint64>(req.size()));
    return;
  }
  if (target_.tls) return;  // reported once encrypted
  connectedReported_ = true;
  Deliver(id, [this] { Event_Connected(); });
}

// connectedReported_ makes Event_Connected reach the core at most once per connection.
void InfoDownloadSocket::OnSocketEncrypted(quint64 id) {
  if (id != connectionId_ || connectedReported_) return;
  connectedReported_ = true;
  Deliver(id, [this] { Event_Connected(); });
}

// An incomplete answer waits for more bytes. A refusal ends the fetch with 17. Acceptance starts
// TLS inside the tunnel, and encrypted then reports the connection.
void InfoDownloadSocket::OnTunnelData(quint64 id) {
  QSslSocket* s = socket_.data();
  if (!s) return;
  const QByteArray data = s->readAll();
  const TunnelReply::Outcome outcome =
      tunnelReply_.Add(std::string_view(data.constData(), static_cast<size_t>(data.size())));
  if (outcome == TunnelReply::Outcome::Incomplete) return;
  tunnelling_ = false;
  tunnelReply_.Clear();
  if (outcome == TunnelReply::Outcome::Refused) {
    Deliver(id, [this] { Event_Error(17); });
    return;
  }
  s->startClientEncryption();
}

void InfoDownloadSocket::OnSocketReadyRead(quint64 id) {
  if (id != connectionId_) return;
  if (tunnelling_) {
    OnTunnelData(id);
    return;
  }
  // The read happens when the step runs, not when it is queued, so a delayed step takes everything
  // that has piled up by then.
  Deliver(id, [this, id] { DrainInto(id); });
}

void InfoDownloadSocket::DrainInto(quint64 id) {
  QSslSocket* s = socket_.data();
  // Bytes that arrive before the connection was reported stay in the socket.
  if (!s || id != connectionId_ || !connectedReported_) return;
  const QByteArray data = s->readAll();
  if (data.isEmpty()) return;
  Event_DataAvailable(std::string_view(data.constData(), static_cast<size_t>(data.size())));
}

// A close counts as the peer's only once the connection was reported. A close while connecting or
// while tunnelling ends with code 17.
void InfoDownloadSocket::OnSocketError(quint64 id) {
  if (id != connectionId_) return;
  QSslSocket* s = socket_.data();
  if (!s) return;
  const bool closedByPeer = s->error() == QAbstractSocket::RemoteHostClosedError && connectedReported_;
  Deliver(id, [this, id, closedByPeer] {
    // Bytes that arrived together with the close are read first.
    DrainInto(id);
    // The drain can lead the owner to reset or restart, which makes the close stale.
    if (id != connectionId_) return;
    Event_Error(closedByPeer ? kClosedByPeer : 17);
  });
}

}  // namespace yomi
