// The page-fetch HTTP/1.x client without its connection: everything the socket does with
// the bytes it reads and writes lives here, so it can be driven with any split of the
// incoming data. InfoDownloadSocket (info_download_socket.h) puts a TCP/TLS connection
// around it.
//
// One fetch: the owner resets (MP_Initialize), sets its switches and calls
// MP_DownloadStart. The core asks its transport to connect; the transport reports back
// through Event_Connected, Event_DataAvailable (one read at a time) and Event_Error.
// Redirects and one retry after a 401 answer continue the same fetch. The page source is
// handed to the owner at most once through RaiseSoce; failures end with RaiseDownloadError.
//
// Texts are byte strings (std::string); received bytes are kept exactly as they arrived.
#pragma once
#include <QDateTime>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace yomi {

// Where the transport is to connect. With a tunnel host the transport opens a plain
// connection to host:port, asks it for a CONNECT tunnel to tunnelHost:tunnelPort, and then
// starts TLS (verified against tunnelHost) inside it. Hosts are named as a connect call
// takes them: an IPv6 address without brackets (the CONNECT line puts them back).
struct InfoConnectTarget {
  std::string host;         // the name to connect to (and to verify, without a tunnel)
  int port = 0;
  bool tls = false;
  std::string tunnelHost;   // empty: no tunnel
  int tunnelPort = 0;
};

class InfoDownloadCore {
 public:
  // Limits that keep a hostile or broken server from holding unbounded memory.
  static constexpr size_t kSourceCap = 102400;          // page source handed over past this
  static constexpr size_t kHeaderBlockCap = 64 * 1024;  // one answer's header block
  static constexpr size_t kChunkLineCap = 1024;         // one chunk-size line
  static constexpr int kRedirectLimit = 5;               // the 7th redirect answer fails
  // Socket error code of a connection closed by the peer.
  static constexpr int kClosedByPeer = 102;

  InfoDownloadCore();
  virtual ~InfoDownloadCore();
  InfoDownloadCore(const InfoDownloadCore&) = delete;
  InfoDownloadCore& operator=(const InfoDownloadCore&) = delete;

  // ---- the owner's settings (several are also written by the socket itself) ----
  bool ResumeCheck = false;
  bool ConnectionCheck = false;
  double ResumeFileSize = 0;
  std::string DownloadFolder;        // handed on by restarts; empty = none; never read
  double TimeOut = 0;                // kept only; the socket has no time-out
  bool DirectorySaveCheck = false;
  double DownloadRestriction = 0;    // size rule limit; 0 = off
  std::string UserAgent;
  std::vector<std::string> SetCookie;  // cookies for the next request (name=value[; attrs])
  std::string AuthorizationID;
  std::string AuthorizationPass;
  int64_t RedirectKinsi = 0;         // above 0 refuses every redirect
  int64_t AuthorizationOption = 0;   // 0: credentials only on the 401 retry; 1: always
  std::array<std::string, 8> CustomHeader{};
  bool CustomHeaderCheck = false;
  std::array<bool, 8> CustomHeaderUse{};
  bool HTTP11Check = false;
  bool HTTP11ZeroResume = false;
  std::string FormSendText;          // form body; emptied once written
  bool p_ContentsCheck = false;      // collect the answers and hand them over
  bool p_ActiveCheck = false;
  std::string kakuchoshi;            // extension found for a success answer, with its "."
  std::string SaveFileName;
  bool KakuchoshiCheck = false;
  bool HeaderCheck = false;          // HEAD instead of GET
  bool SSLcheck = false;
  double p_ConnectTime = 0;          // connection attempts over the socket's life
  bool KakuchoshiHogo = false;
  std::string ChunkBuffer;           // bytes of a chunked body not yet decoded
  std::vector<std::string> Cookie;   // the cookie jar: origin, "\x01", Set-Cookie value

  // ---- operations ----
  void MP_Initialize();
  void MP_Error(int64_t code, int64_t status);
  // Owners pass "" as folder, "" as proxy host, 0 as proxy port and "" as referer.
  void MP_DownloadStart(const std::string& url, const std::string& folder,
                        const std::string& proxy, int64_t proxyPort, const std::string& referer);
  void MP_DownloadStart2(const std::string& folder);
  void MP_SoceSave(std::string_view data);
  std::string MP_RegEX_ContentType(std::string_view s) const;

  // ---- notifications from the transport, one at a time ----
  void Event_Connected();
  void Event_DataAvailable(std::string_view read);
  void Event_Error(int code);

  // ---- state of the current fetch, read-only ----
  const std::string& GETurl() const { return getUrl_; }
  const std::string& Host() const { return host_; }
  const std::string& FileName() const { return fileName_; }
  const std::string& Referer() const { return referer_; }
  const std::string& TrueHost() const { return trueHost_; }
  int64_t TruePort() const { return truePort_; }
  const std::string& Proxy() const { return proxy_; }
  int64_t ProxyPort() const { return proxyPort_; }
  bool ProxyCheck() const { return proxyCheck_; }
  double TotalFileSize() const { return totalFileSize_; }
  int64_t AuthorizationCount() const { return authorizationCount_; }
  const std::string& ORiginalURL() const { return originalUrl_; }
  int64_t RedirectCount() const { return redirectCount_; }
  const std::string& HeaderSoce() const { return headerSoce_; }
  const std::string& p_Buffer() const { return buffer_; }
  bool p_SoceEventCheck() const { return soceEventCheck_; }
  const QDateTime& ModifiedDate() const { return modifiedDate_; }  // invalid = none
  const std::string& p_RedirectSoce() const { return redirectSoce_; }
  bool ChunkCheck() const { return chunkCheck_; }
  bool ChunkFirstCheck() const { return chunkFirstCheck_; }
  double ChunkSize() const { return static_cast<double>(chunkSize_); }
  const std::string& CRLF() const { return crlf_; }

  // The status of the final answer whose header has been read in this fetch (0 before
  // one has), and where its body begins in the page source (-1 before). The page source
  // is the status lines and headers of every answer in order, then the final answer's body
  // (decoded when chunked), so an owner's Soce handler finds that body from this offset.
  int64_t FinalStatus() const { return finalStatus_; }
  int64_t FinalBodyOffset() const { return finalBodyStart_; }

  // The settings record's GuessFileName, which nothing in the program sets: 0 keeps the
  // file name taken from an address unchanged.
  static inline int64_t GuessFileNameSetting = 0;

  // Text helpers of the socket (they read ORiginalURL and SSLcheck, nothing else).
  std::string MP_URLListup(std::string_view text) const;
  std::string MP_URLListup2(std::string_view text) const;
  std::string MP_URLListupMeta(std::string_view page) const;
  std::string MP_FileNameGuess(std::string_view name) const;
  static std::string MP_RegEX_META(std::string_view s);
  static std::string MP_RegEX_http(std::string_view s);
  static std::string MP_RegEX_contentlength(std::string_view s);
  static std::string MP_RegEX_contentrange(std::string_view s);
  static std::string MP_RegEX_Refresh(std::string_view s);
  static std::string MP_RegEX_Content_Disposition(std::string_view s);
  static std::string MP_RegEX_SetCookie(std::string_view s);
  static std::string MP_RegEX_TransferEncoding(std::string_view s);

 protected:
  // ---- the connection, supplied by the adapter (or a test) ----
  // Connect closes any open connection first. After Close no notification of the closed
  // connection may reach the core.
  virtual void TransportConnect(const InfoConnectTarget& target) = 0;
  virtual void TransportWrite(const std::string& bytes) = 0;
  virtual void TransportClose() = 0;

  // ---- events for the owner ----
  virtual void RaiseError() {}
  virtual void RaiseConnected() {}
  virtual void RaiseDownloadError(int64_t code, const std::string& fileName,
                                  const std::string& url, const std::string& header,
                                  const std::string& message) {
    (void)code, (void)fileName, (void)url, (void)header, (void)message;
  }
  virtual void RaiseDownloadInfo(double total, const std::string& fileName, int64_t http11,
                                 const std::string& url, const std::string& header,
                                 const QDateTime& modified) {
    (void)total, (void)fileName, (void)http11, (void)url, (void)header, (void)modified;
  }
  virtual void RaiseSoce(const std::string& source) { (void)source; }
  virtual void RaiseGet(const std::string& request) { (void)request; }
  virtual void RaiseGotData(const std::string& data) { (void)data; }

  // Shown when adding a read to the collected text fails unexpectedly.
  virtual void ShowMessage(const std::string& text);

  // Private steps (protected so that tests can call them on their own).
  void MP_GET(bool retry);
  void MP_Header200(const std::string& header, int64_t minorVersion, int64_t status);
  void MP_Header30X(const std::string& header);
  void MP_Header401(const std::string& header);
  void MP_GMT(const std::string& header);

 private:
  void CompleteFetch();
  void ProtocolFailure();
  // Dispatches the answer whose header block pending_ holds; false when the read is done
  // (a failure, a reset, or the 401 retry).
  bool HandleAnswerHeader();
  void DecodeChunks();
  std::string HostHeaderValue() const;
  std::string ResolveAgainstCurrent(const std::string& target) const;

  std::string getUrl_, fileName_, crlf_ = "\r\n", referer_, proxy_;
  // The proxy, or else the address's host as written (an IP literal in its brackets).
  std::string host_;
  // The address's host as written, for the Host header; and as a connect call takes it.
  std::string trueHost_, connectHost_;
  bool downloadCheck_ = false, proxyCheck_ = false;
  double totalFileSize_ = 0;
  int64_t proxyPort_ = 0, truePort_ = 0, authorizationCount_ = 0, redirectCount_ = 0;
  std::string originalUrl_, headerSoce_, buffer_, redirectSoce_, newCookie_;
  bool soceEventCheck_ = false, chunkCheck_ = false, chunkFirstCheck_ = false;
  QDateTime modifiedDate_;
  int64_t chunkSize_ = 0;

  // Receiving state of the current connection.
  bool answerDue_ = false;         // the next bytes begin an answer (status line)
  std::string pending_;            // the answer's bytes until its header block is complete
  size_t answerStart_ = 0;         // where this connection's first read went in buffer_
  bool chunkDataEnd_ = false;      // a chunk's data is read; its CR LF is awaited
  bool chunkEnded_ = false;        // the last chunk came; later bytes are not part of the body
  int64_t finalStatus_ = 0;
  int64_t finalBodyStart_ = -1;
  std::string firstUrl_;           // origin of the fetch's first start (owner cookies)
  size_t ownerCookiesBegin_ = 0;   // where the owner's cookies lie in the jar
  size_t ownerCookiesEnd_ = 0;
  uint64_t generation_ = 0;        // grows with every reset; stale steps stop
};

}  // namespace yomi
