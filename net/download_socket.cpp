// The file-download socket: its frame (reset, failures, time-out, close handling) and the
// start of a transfer up to the request written on the connection.
#include "net/download_socket.h"

#include <QByteArray>

#include <climits>
#include <cmath>
#include <optional>

#include "net/download_file.h"
#include "net/download_socket_private.h"
#include "platform/paths.h"
#include "platform/str.h"
#include "text/authority.h"
#include "text/fields.h"
#include "text/http_util.h"
#include "text/urlencode.h"

using namespace yomi;

// ---------------------------------------------------------------- time-out timer

SocketTimeOutTimer::SocketTimeOutTimer(QObject* parent) : QTimer(parent) {
  setTimerType(Qt::PreciseTimer);
  connect(this, &QTimer::timeout, this, &SocketTimeOutTimer::Event_Action);
}

void SocketTimeOutTimer::Event_Action() {
  if (p_Socket == nullptr || !TimeOutCheck) return;
  // Cleared before the report: the owner's handler may start the next transfer, whose
  // armed time-out must not be switched off afterwards.
  TimeOutCheck = false;
  p_Socket->MP_Error(kDlTimeOut, 0);
}

namespace {

int TimerPeriod(double ms) {
  if (!(ms > 0)) return 0;
  if (ms >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(std::floor(ms));
}

}  // namespace

// ---------------------------------------------------------------- construction

DownloadSocket::DownloadSocket(QObject* parent, std::unique_ptr<DownloadTransport> transport)
    : QObject(parent), d(new Private), p_Net(std::move(transport)) {
  if (!p_Net) p_Net = MakeQtDownloadTransport();
  p_Net->SetSink(this);
  CRLF = "\r\n";
  TimeOut = 10000;
  TimeOutTimer = new SocketTimeOutTimer(this);
  TimeOutTimer->setInterval(TimerPeriod(TimeOut));
  TimeOutTimer->stop();
  TimeOutTimer->p_Socket = this;
  p_Today = [] { return QDate::currentDate(); };
}

DownloadSocket::~DownloadSocket() {
  // Folder workers post back to this object: let them end before it goes.
  p_Workers.waitForDone();
  if (p_Net) p_Net->SetSink(nullptr);
}

// ---------------------------------------------------------------- reset and failures

void DownloadSocket::MP_Initialize() {
  ++p_Transfer;
  p_Net->Close();
  if (TimeOutTimer != nullptr) {
    TimeOutTimer->TimeOutCheck = false;
    TimeOutTimer->stop();
  }
  DownloadItem.clear();
  DownloadFolder.clear();
  if (DownloadStream) {
    DownloadStream->Close();
    DownloadStream.reset();
  }
  DownloadDirectoryThread.reset();
  ModifiedDate.reset();
  DownloadTemp.clear();
  SetCookie.clear();
  Cookie.clear();
  DownloadCheck = ResumeCheck = ConnectionCheck = ProxyCheck = TrueDownloadCheck = false;
  CRCHashCheck = HTTP11Check = HTTP11ZeroResume = ChunkCheck = ChunkFirstCheck = false;
  KakuchoshiCheck = KakuchoshiHogo = ModifiedDateCheck = SSLcheck = false;
  SSLEnabled = false;
  GzipCheck = false;
  for (std::string* s : {&kakuchoshi, &Proxy, &GETurl, &OriginalURL, &Host, &FileName,
                         &SaveFilename, &Referer, &ScriptSelDLFolder, &TrueHost, &ConnectHost,
                         &UserAgent, &AuthorizationID, &AuthorizationPass, &FileBuffer, &CRCHash,
                         &FormSendText, &FirstBuffer, &SecondBuffer})
    s->clear();
  TruePort = ProxyPort = 0;
  TotalFileSize = ResumeFileSize = DownloadRestriction = 0;
  AuthorizationCount = RedirectKinsi = RedirectCount = DirectorySave = CommentCheck = 0;
  TotalSaveSize = 0;
  SameFileName = ReTryCount = 0;
  ChunkSize = 0;
  SaveFileNameType = 0;
  AuthorizationOption = -1;
  FileBufferSize = 65536;
  CustomHeaderCheck = false;
  CustomHeader.assign(8, std::string());
  CustomHeaderUse.assign(8, false);
  CRLF = "\r\n";
  d->ResetTransfer();
}

void DownloadSocket::MP_Error(int64_t code, int64_t status) {
  // The address is reported without user information: a password never reaches a handler.
  std::string fileName = FileName;
  std::string url = dl::StripUserInfo(OriginalURL);
  MP_Initialize();
  std::string message = MG_ErrorCode(status);
  emit DownloadError(code, fileName, url, message);
}

void DownloadSocket::TransportError(int code) {
  d->lastError = code;
  if (TrueDownloadCheck && !DownloadCheck && !CRCHashCheck) {
    // The target is still being prepared; the body received so far is stored first.
    d->pendingError = true;
    d->pendingErrorCode = code;
    return;
  }
  Event_Error();
}

void DownloadSocket::Event_Error() {
  if (CRCHashCheck) return;
  const uint64_t transfer = p_Transfer;
  bool complete = false;
  if (DownloadCheck && !ChunkCheck && DownloadStream &&
      (TotalFileSize <= 0 ||
       static_cast<double>(DownloadStream->Length()) + static_cast<double>(FileBuffer.size()) >=
           TotalFileSize)) {
    if (TotalFileSize <= 0) {
      std::string rest = p_Net->ReadAll();
      FileBuffer += rest;
      if (DownloadStream->IsOpen()) MP_LastFileSave();
      if (transfer != p_Transfer) return;
    }
    double size = static_cast<double>(DownloadStream->Length());
    if (size == 0) size = TotalSaveSize;
    complete = d->partEnd <= 0 || static_cast<double>(DownloadStream->Length()) >= d->partEnd;
    if (complete) {
      emit DownloadComplete(size, false);
      if (transfer != p_Transfer) return;
    }
  }
  if (d->lastError == kDlPeerClosed && complete) {
    MP_Initialize();
    emit Error();
    return;
  }
  // A close before the body is complete (short of its length, inside a chunked body, or
  // before any answer) is a broken transfer, not a finished file: the partial file stays,
  // and the owner learns of the failure.
  MP_Error(kDlSocketError, 0);
}

// ---------------------------------------------------------------- start of a transfer

void DownloadSocket::MP_DownloadStart(const std::string& url, const std::string& folder,
                                      const std::string& proxy, int64_t proxyPort,
                                      const std::string& referer) {
  FirstBuffer.clear();
  SecondBuffer.clear();
  d->head.clear();
  ++ReTryCount;
  if (ReTryCount > 9) {
    MP_Error(CRCHashCheck ? kDlHashMismatch : kDlTooManyStarts, 0);
    return;
  }
  OriginalURL = url;
  Proxy = proxy;
  ProxyPort = proxyPort;
  Referer = referer;

  std::string address = url;
  std::string scheme;
  if (url.size() >= 7 && AsciiLower(url.substr(0, 7)) == "http://") {
    SSLcheck = false;
    scheme = "http://";
  } else if (url.size() >= 8 && AsciiLower(url.substr(0, 8)) == "https://") {
    SSLcheck = true;
    scheme = "https://";
  } else {
    // Only http and https are ever requested.
    MP_Error(kDlBadUrl, 0);
    return;
  }
  // Host, port and user information are read as the cookie jar and the origin checks
  // read them.
  const std::optional<Authority> auth = ParseAuthority(url);
  std::string afterScheme = url.substr(scheme.size());
  if (auth && auth->hasUserInfo) {
    if (!auth->userInfo.empty()) {
      AuthorizationID = MG_nthField(auth->userInfo, ":", 1);
      AuthorizationPass = MG_nthField(auth->userInfo, ":", 2);
      AuthorizationOption = 1;
    }
    afterScheme = url.substr(auth->span.hostBegin);
  }
  address = scheme + afterScheme;
  // Everything after the scheme; a fragment is never sent.
  std::string rest = afterScheme;
  if (size_t hash = rest.find('#'); hash != std::string::npos) rest.erase(hash);

  if (!Proxy.empty() && ProxyPort > 0) {
    ProxyCheck = true;
    Host = Proxy;
  } else if (!Proxy.empty() || ProxyPort > 0) {
    MP_Error(kDlBadProxy, 0);
    return;
  }
  // The address must name something after its host: a path, a query or at least a port.
  if (!auth || auth->headerHost.size() >= rest.size()) {
    MP_Error(kDlBadUrl, 0);
    return;
  }
  TrueHost = auth->headerHost;
  ConnectHost = auth->connectHost;
  TruePort = auth->port;
  if (!ProxyCheck) Host = TrueHost;
  if (ProxyCheck) {
    GETurl = dl::StripUserInfo(address);
    if (size_t hash = GETurl.find('#'); hash != std::string::npos) GETurl.erase(hash);
  } else {
    size_t slash = rest.find_first_of("/?");
    GETurl = slash == std::string::npos ? std::string() : rest.substr(slash);
    if (!GETurl.empty() && GETurl[0] == '?') GETurl = "/" + GETurl;
    // An address with a port and nothing after it asks for the root.
    if (GETurl.empty()) GETurl = "/";
  }
  {
    size_t lastSlash = GETurl.rfind('/');
    FileName = lastSlash == std::string::npos ? GETurl : GETurl.substr(lastSlash + 1);
  }
  if (!SaveFilename.empty()) FileName = MP_FileName(FileName, SaveFilename, SaveFileNameType);
  if (FileName.empty() && !GETurl.empty() && GETurl.back() == '/') FileName = "index.html";

  if (!TrueDownloadCheck) {
    DownloadFolder = folder;
    DownloadTemp = folder;
    if (folder.empty() || !IsFolder(folder) || FolderLocked(folder)) {
      MP_Error(kDlFolderMissing, 0);
      return;
    }
  }
  MP_DownloadStart2(folder);
}

void DownloadSocket::MP_DownloadStart2(const std::string& /*folder*/) {
  FirstBuffer.clear();
  SecondBuffer.clear();
  d->head.clear();
  // A close of the previous connection no longer concerns this one.
  d->pendingError = false;
  int port;
  if (ProxyCheck) {
    port = static_cast<int>(ProxyPort);
  } else if (TruePort >= 1) {
    port = static_cast<int>(TruePort);
  } else if (SSLcheck) {
    port = 443;
    TruePort = 443;
  } else {
    port = 80;
  }
  SSLEnabled = SSLcheck;
  if (TimeOutTimer != nullptr) {
    TimeOutTimer->setInterval(TimerPeriod(TimeOut));
    TimeOutTimer->TimeOutCheck = true;
    TimeOutTimer->setSingleShot(true);
    TimeOutTimer->start();
  }
  int originPort = TruePort >= 1 ? static_cast<int>(TruePort) : (SSLcheck ? 443 : 80);
  if (ProxyCheck) {
    p_Net->Connect(ConnectHost, originPort, SSLcheck, Proxy, port);
  } else {
    p_Net->Connect(ConnectHost, port, SSLcheck, std::string(), 0);
  }
}

// ---------------------------------------------------------------- the request

void DownloadSocket::TransportConnected() { Event_Connected(); }

void DownloadSocket::Event_Connected() {
  const uint64_t transfer = p_Transfer;
  ConnectionCheck = true;
  MP_GET(AuthorizationCount > 0);
  if (transfer != p_Transfer) return;
  emit Connected();
}

void DownloadSocket::MP_GET(bool withCredentials) {
  const std::string& eol = CRLF;
  std::string path = dl::HeaderSafe(MG_URLEncode(GETurl.empty() ? "/" : GETurl, 0));
  // A request target never carries blanks: they would split the request line.
  path = ReplaceAllB(path, " ", "%20");
  const std::string method = FormSendText.empty() ? "GET" : "POST";
  std::string req;
  req.reserve(512);
  if (ResumeCheck) {
    req += "GET " + path + " HTTP/1.1" + eol;
    req += "Range: bytes=" + Str(static_cast<int64_t>(ResumeFileSize)) + "-" + eol;
    req += "Connection: Close" + eol;
  } else if (HTTP11Check) {
    req += method + " " + path + " HTTP/1.1" + eol;
    if (HTTP11ZeroResume) req += "Range: bytes=0-" + eol;
    req += "Connection: Close" + eol;
  } else {
    req += method + " " + path + " HTTP/1.0" + eol;
  }
  // The Host line names the origin with any port that is not the scheme's own.
  std::string hostLine = ProxyCheck && !SSLcheck ? Proxy : TrueHost;
  if (!(ProxyCheck && !SSLcheck)) {
    int64_t defaultPort = SSLcheck ? 443 : 80;
    if (TruePort >= 1 && TruePort != defaultPort) hostLine += ":" + Str(TruePort);
  }
  req += "Host: " + dl::HeaderSafe(hostLine) + eol;
  auto used = [&](int i) { return CustomHeaderCheck && i < static_cast<int>(CustomHeaderUse.size()) &&
                                  CustomHeaderUse[i]; };
  auto custom = [&](int i) {
    std::string line = i < static_cast<int>(CustomHeader.size()) ? dl::HeaderSafe(CustomHeader[i])
                                                                  : std::string();
    // An empty slot would end the header early; a slot without a colon is no header line.
    if (!line.empty() && line.find(':') != std::string::npos) req += line + eol;
  };
  if (!UserAgent.empty() && (!CustomHeaderCheck || used(0)))
    req += "User-Agent: " + dl::HeaderSafe(UserAgent) + eol;
  if (!CustomHeaderCheck) {
    req += "Accept-Language: ja,en-us" + eol;
  } else if (used(3)) {
    custom(3);
  }
  for (int i : {2, 4, 5, 6, 7}) {
    if (used(i)) custom(i);
  }
  if (!Referer.empty() && (!CustomHeaderCheck || used(1)))
    req += "Referer: " + dl::HeaderSafe(Referer) + eol;
  if (!SetCookie.empty()) {
    std::string line = "Cookie: ";
    for (const std::string& c : SetCookie) line += dl::HeaderSafe(c) + "; ";
    req += line + eol;
  }
  if (!AuthorizationPass.empty() &&
      (AuthorizationOption == 1 || (AuthorizationOption == 0 && withCredentials))) {
    QByteArray cred = QByteArray::fromStdString(AuthorizationID + ":" + AuthorizationPass);
    req += "Authorization: Basic " + cred.toBase64().toStdString() + eol;
  }
  if (!FormSendText.empty()) {
    req += "Content-Type: application/x-www-form-urlencoded" + eol;
    req += "Content-Length: " + Str(static_cast<int64_t>(FormSendText.size())) + eol;
  }
  req += eol;
  if (!FormSendText.empty()) {
    req += FormSendText;
    FormSendText.clear();
  }
  p_Net->Write(req);
}

void DownloadSocket::MP_DownloadStartInfo(double total, double resumeSize,
                                          const std::string& fileName) {
  emit I_DownloadStart(total, resumeSize, fileName);
}
