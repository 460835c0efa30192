// The program's own HTTP/1.x file downloader: one transfer at a time, the response body
// stored as a file below a base folder (one of ten folder layouts), with its own time-out
// timer and a worker thread that makes the target folders.
//
// Byte handling lives in this class; the network itself is a DownloadTransport, by default
// a QSslSocket (verified TLS with SNI). Tests hand in their own transport or connect the
// default one to loopback servers through the host routing of platform/hosts.h.
//
// Events (Qt signals), raised on the thread that owns the socket:
//   Error()                                  the transfer is over (finished file, peer close)
//   Connected()                              a request was written on a new connection
//   I_FileSize(total, saved)                 progress
//   I_DownloadStart(total, resumeSize, name) the target file is open
//   DownloadComplete(size, hashCheck)        the body is complete (before the reset)
//   DownloadError(code, fileName, url, msg)  a failure, after the reset; see DownloadErrorCode
#pragma once
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yomi {
class DownloadFile;
}

class DownloadSocket;

// Codes carried by DownloadSocket::DownloadError.
enum DownloadErrorCode : int64_t {
  kDlContentLengthMissing = 0,   // a 206 answer without a length
  kDlContentLengthBad = 1,
  kDlBadUrl = 2,                 // no host / no path, bad redirect target
  kDlFolderMissing = 3,          // base folder not writable or gone
  kDlFileMissing = 4,            // target file cannot be named, opened or written
  kDlUnexpectedAnswer = 5,       // not HTTP, unexpected status, protocol error
  kDlSameFile = 6,               // 416, or the target exists and must not be touched
  kDlBadRequest = 7,             // 400
  kDlForbidden = 8,              // 403
  kDlNotFound = 9,               // 404
  kDlBadProxy = 10,              // only one of proxy host and port
  kDlTimeOut = 11,
  kDlSizeRule = 12,
  kDlRedirectForbidden = 13,
  kDlAuthFailed = 14,
  kDlHashMismatch = 15,
  kDlTooManyStarts = 16,         // tenth start, seventh redirect
  kDlSocketError = 17,           // connection failure, TLS failure, broken transfer
};

// The platform's code for "the peer closed the connection".
inline constexpr int kDlPeerClosed = 102;

// The socket's time-out timer: fires once, TimeOut milliseconds after it was last armed.
class SocketTimeOutTimer : public QTimer {
  Q_OBJECT
 public:
  explicit SocketTimeOutTimer(QObject* parent = nullptr);
  DownloadSocket* p_Socket = nullptr;
  bool TimeOutCheck = false;
  void Event_Action();
};

// The network under the socket. The default (MakeQtDownloadTransport) is a QSslSocket.
class DownloadTransport {
 public:
  struct Sink {
    virtual ~Sink() = default;
    virtual void TransportConnected() = 0;
    virtual void TransportDataAvailable() = 0;
    virtual void TransportError(int code) = 0;  // kDlPeerClosed for a close by the peer
  };
  virtual ~DownloadTransport() = default;
  virtual void SetSink(Sink* sink) = 0;
  // Connects to host:port, with verified TLS when `tls` (the certificate must name `host`).
  // `host` is the address's host as a connect call takes it: an IPv6 address comes without
  // brackets. Through an HTTP proxy when proxyHost is not empty (a CONNECT tunnel for TLS,
  // whose line writes the host as an authority does).
  virtual void Connect(const std::string& host, int port, bool tls, const std::string& proxyHost,
                       int proxyPort) = 0;
  virtual void Write(const std::string& bytes) = 0;
  // Everything received and not yet read.
  virtual std::string ReadAll() = 0;
  // The same into `out` (replacing its content), reusing its storage.
  virtual void ReadAllInto(std::string& out) { out = ReadAll(); }
  virtual void Close() = 0;
};
std::unique_ptr<DownloadTransport> MakeQtDownloadTransport();

// Inputs of one run of the folder-creation worker (copies, taken on the owning thread).
struct DirectoryCreateThread {
  uint64_t transfer = 0;          // the transfer it belongs to
  std::string f;                  // base folder
  std::string inURL;              // address without user information
  int64_t myDirectory = 0;        // layout number
  std::string ScriptSelDLFolder;
  std::string CRLF;
  QDate today;                    // the date folder's date
  bool resume = false;            // the socket was continuing a file: no layout
};

// What the folder worker hands back: the target folder it made.
struct DirectoryLayoutResult {
  std::string SaveFolder;
  bool baseAbsent = false;         // the base folder was gone
  bool layoutFailed = false;       // a level could not be made
  bool directoryAllError = false;  // the all-levels layout met an error (message shown)
};

class DownloadSocket : public QObject, private DownloadTransport::Sink {
  Q_OBJECT
 public:
  explicit DownloadSocket(QObject* parent = nullptr,
                          std::unique_ptr<DownloadTransport> transport = nullptr);
  ~DownloadSocket() override;

  // ---- operations ----
  void Event_Error();
  void MP_Initialize();
  void MP_Error(int64_t code, int64_t status);
  void MP_DownloadStart(const std::string& url, const std::string& folder,
                        const std::string& proxy, int64_t proxyPort, const std::string& referer);
  bool MP_FileCheck();
  void MP_FileSave(const std::string& data);
  void MP_DownloadStart2(const std::string& folder);
  void MP_Final(bool success);
  void MP_DownloadStartInfo(double total, double resumeSize, const std::string& fileName);
  std::string MP_FileName(const std::string& name, const std::string& saveName, int64_t type);
  void Event_Connected();
  void Event_DataAvailable();

  // ---- settings (cleared by every reset) ----
  double TimeOut = 0;
  int64_t DirectorySave = 0;
  double DownloadRestriction = 0;
  std::string ScriptSelDLFolder;
  std::vector<std::string> SetCookie;
  std::string UserAgent;
  std::string AuthorizationID;
  std::string AuthorizationPass;
  int64_t RedirectKinsi = 0;
  int64_t AuthorizationOption = 0;
  int64_t CommentCheck = 0;
  double FileBufferSize = 0;
  std::string SaveFilename;
  int64_t SameFileName = 0;
  std::string CRCHash;
  std::vector<std::string> CustomHeader = std::vector<std::string>(8);
  bool CustomHeaderCheck = false;
  std::vector<bool> CustomHeaderUse = std::vector<bool>(8, false);
  bool HTTP11Check = false;
  bool HTTP11ZeroResume = false;
  std::string FormSendText;
  bool KakuchoshiCheck = false;
  bool ModifiedDateCheck = false;
  bool KakuchoshiHogo = false;
  int64_t SaveFileNameType = 0;

  // ---- transfer state (public part) ----
  bool DownloadCheck = false;
  bool ResumeCheck = false;
  bool ConnectionCheck = false;
  std::unique_ptr<yomi::DownloadFile> DownloadStream;
  std::string DownloadItem;      // target file path; empty: none
  std::string FileName;
  double ResumeFileSize = 0;
  double TotalFileSize = 0;
  std::string DownloadFolder;    // folder path; empty: none
  SocketTimeOutTimer* TimeOutTimer = nullptr;
  std::string OriginalURL;
  bool TrueDownloadCheck = false;
  int64_t ReTryCount = 0;
  bool SSLcheck = false;
  std::string DownloadTemp;
  std::string FirstBuffer;
  std::string SecondBuffer;
  std::vector<std::string> Cookie;

  // Design values of the parent socket (kept, never used to connect).
  int64_t SSLConnectionType = 3;
  bool SSLEnabled = false;
  std::string Address;
  int64_t Port = 0;
  std::string CertificatePassword;

  // ---- test seams ----
  // The clock of the date folder (default: today's local date).
  std::function<QDate()> p_Today;
  // The number of the current transfer; changes at every reset and every worker start.
  uint64_t TransferNumber() const { return p_Transfer; }
  DownloadTransport* Transport() const { return p_Net.get(); }

 Q_SIGNALS:
  void Error();
  void Connected();
  void I_FileSize(double total, double saved);
  void I_DownloadStart(double total, double resumeSize, const std::string& fileName);
  void DownloadComplete(double size, bool hashCheck);
  void DownloadError(int64_t code, const std::string& fileName, const std::string& url,
                     const std::string& message);

 protected:
  void MP_Header200(const std::string& header);
  void MP_Header206(const std::string& header);
  void MP_Header30X(const std::string& header);
  void MP_Header401(const std::string& header);
  void MP_DirectoryCreate(const std::string& folder, const std::string& url);
  std::string MP_URLListup(const std::string& text);
  std::string MP_URLListup2(const std::string& text);
  std::string MP_URLListupMeta(const std::string& text);
  std::string MP_FileNameGuess(const std::string& name);
  void MP_LastFileSave();
  void MP_SameFileName();
  void MP_GMT(const std::string& header);
  void MP_GET(bool withCredentials);
  std::string MP_RegEX_META(const std::string& text);
  std::string MP_RegEX_contentlength(const std::string& text);
  std::string MP_RegEX_contentrange(const std::string& text);
  std::string MP_RegEX_Refresh(const std::string& text);
  std::string MP_RegEX_http(const std::string& text);
  std::string MP_RegEX_Content_Disposition(const std::string& text);
  std::string MP_RegEX_SetCookie(const std::string& text);
  std::string MP_RegEX_TransferEncoding(const std::string& text);
  std::string MP_RegEX_ContentType(const std::string& text);
  std::string MP_RegEX_ContentEncoding(const std::string& text);

  // ---- transfer state (protected part) ----
  std::string GETurl;
  std::string Host;
  std::string CRLF;
  std::string Referer;
  bool ProxyCheck = false;
  // The address's host as written, an IP literal in its brackets: what the Host line names.
  std::string TrueHost;
  // The same host as a connect call takes it (an IPv6 address without brackets).
  std::string ConnectHost;
  std::string Proxy;
  int64_t ProxyPort = 0;
  std::shared_ptr<DirectoryCreateThread> DownloadDirectoryThread;
  int64_t TruePort = 0;
  int64_t AuthorizationCount = 0;
  std::string FileBuffer;
  double TotalSaveSize = 0;
  bool CRCHashCheck = false;
  int64_t RedirectCount = 0;
  bool ChunkCheck = false;
  bool ChunkFirstCheck = false;
  double ChunkSize = 0;
  std::string kakuchoshi;
  std::optional<QDateTime> ModifiedDate;
  bool GzipCheck = false;

 private:
  struct Private;
  std::unique_ptr<Private> d;
  std::unique_ptr<DownloadTransport> p_Net;
  uint64_t p_Transfer = 1;
  QThreadPool p_Workers;

  // The folder worker's result, on the owning thread: the rest of the target's
  // preparation (same-file policy, opening, hand-back of the body received so far).
  void Event_Run(const std::shared_ptr<DirectoryCreateThread>& job,
                 const DirectoryLayoutResult& layout);
  void HandBack();
  bool WriteOut(std::string_view bytes);
  void ChunkedSave(const std::string& data);
  void TransportConnected() override;
  void TransportDataAvailable() override;
  void TransportError(int code) override;
  friend struct DownloadSocketAccess;
};
