/*
 * Protocol logic of the page-fetch socket, kept apart from its transport. MP_DownloadStart reads
 * the address and proxy settings, MP_DownloadStart2 opens the connection, Event_Connected writes
 * the request built by MP_GET, and Event_DataAvailable gathers the answer and hands its header
 * block to HandleAnswerHeader. That method goes on to MP_Header200, MP_Header30X (which refilters
 * the cookie jar and starts the next fetch), MP_Header401 (one retry with credentials) or
 * MP_Error. Body bytes collect in buffer_, decoded by DecodeChunks when the answer is chunked, and
 * reach the owner through Soce. MP_Initialize raises generation_; methods that raise owner events
 * keep a copy and stop when it has changed.
 */
#include "net/info_download_socket_core.h"

#include <QByteArray>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>

#include "net/cookie_scope.h"
#include "net/url_ref.h"
#include "platform/services.h"
#include "platform/str.h"
#include "text/authority.h"
#include "text/content_type.h"
#include "text/cookie.h"
#include "text/fields.h"
#include "text/file_sniff.h"
#include "text/http_date.h"
#include "text/http_util.h"
#include "text/urlencode.h"

namespace yomi {
namespace {

constexpr std::string_view kCRLF = "\r\n";

// Tests an ASCII case-insensitive prefix. It is false when `s` is shorter than `prefix`.
bool StartsWithAsciiCI(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// Scans every start position from `from`. An empty `find` gives npos at once.
size_t FindAsciiCI(std::string_view s, std::string_view find, size_t from = 0) {
  if (find.empty() || s.size() < find.size()) return std::string_view::npos;
  for (size_t i = from; i + find.size() <= s.size(); ++i) {
    if (StartsWithAsciiCI(s.substr(i), find)) return i;
  }
  return std::string_view::npos;
}

// Every occurrence of `find`, in any ASCII letter case, replaced by `lower` (the same text
// in lower case), so every byte keeps its position.
std::string LowerEvery(std::string_view s, std::string_view lower) {
  // `pos` moves past each replacement, so a rewritten match is never rescanned. Only the matched
  // bytes change, and lengths stay the same.
  std::string r(s);
  size_t pos = 0;
  while ((pos = FindAsciiCI(r, lower, pos)) != std::string::npos) {
    r.replace(pos, lower.size(), lower);
    pos += lower.size();
  }
  return r;
}

// Unlike the download socket's TrimBlanks, this one also strips LF, VT and FF at both ends.
std::string TrimBlanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// No header value written to the wire may carry a line break or a NUL.
std::string Clean(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    if (c != '\r' && c != '\n' && c != '\0') r += c;
  }
  return r;
}

// Reads digits up to the first non-digit: "12abc" gives 12, while "" and "-5" give 0. The bound
// (max-9)/10 is checked before multiplying, so v*10+9 always fits. On overflow the result is
// INT64_MAX and the flag is set when one was passed.
int64_t LeadingDigits(std::string_view s, bool* overflow = nullptr) {
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    if (v > (std::numeric_limits<int64_t>::max() - 9) / 10) {
      if (overflow) *overflow = true;
      return std::numeric_limits<int64_t>::max();
    }
    v = v * 10 + (c - '0');
  }
  return v;
}

// Header lines of an answer's header text (status line excluded, up to the empty line).
struct HeaderLine {
  std::string_view name;
  std::string value;  // trimmed
};

// Names are views into `header`, so it must outlive the result. The status line is skipped. A line
// with no colon, or with a colon first, is dropped. Repeated names are kept in order.
std::vector<HeaderLine> ParseHeaderLines(std::string_view header) {
  std::vector<HeaderLine> lines;
  size_t end = header.find("\r\n\r\n");
  std::string_view block = header.substr(0, end == std::string_view::npos ? header.size() : end);
  size_t pos = block.find(kCRLF);
  while (pos != std::string_view::npos) {
    pos += 2;
    size_t next = block.find(kCRLF, pos);
    std::string_view line = block.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
    size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) {
      lines.push_back({line.substr(0, colon), TrimBlanks(line.substr(colon + 1))});
    }
    pos = next;
  }
  return lines;
}

// An exact-length match without regard to ASCII case, so "content-length2" is no "content-length".
bool NameIs(std::string_view name, std::string_view want) {
  return name.size() == want.size() && StartsWithAsciiCI(name, want);
}

// Returns the first match only. The pointer is valid only while `lines` lives.
const std::string* FindHeader(const std::vector<HeaderLine>& lines, std::string_view name) {
  for (const auto& l : lines) {
    if (NameIs(l.name, name)) return &l.value;
  }
  return nullptr;
}

// Only the last listed coding decides: "gzip, Chunked" is chunked.
bool IsChunkedCoding(std::string_view value) {
  size_t comma = value.rfind(',');
  std::string last = TrimBlanks(comma == std::string_view::npos ? value : value.substr(comma + 1));
  return last.size() == 7 && StartsWithAsciiCI(last, "chunked");
}

// A CR not followed by LF or an LF not preceded by CR.
bool HasBareLineBreak(std::string_view block) {
  // Example: "a\nb" and a CR as the last byte both count; "a\r\nb" does not.
  for (size_t i = 0; i < block.size(); ++i) {
    if (block[i] == '\n' && (i == 0 || block[i - 1] != '\r')) return true;
    if (block[i] == '\r' && (i + 1 >= block.size() || block[i + 1] != '\n')) return true;
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes at which an address written in running text ends.
bool IsAddressStop(unsigned char c, bool stopAtQuery) {
  // Blanks, quotes, brackets, commas and every byte above 0x7F end an address. '?' ends it only
  // when stopAtQuery is set.
  switch (c) {
    case ' ': case '\r': case '\n': case '\t': case 0x0B: case 0x17: case '"': case '\'':
    case '<': case '>': case '(': case ')': case ',':
      return true;
    case '?':
      return stopAtQuery;
    default:
      return c > 0x7F;
  }
}

// An address whose authority is followed by nothing or by a query asks for the root: "/"
// is put in, so that the authority ends at the first "/" as the start of a fetch reads it.
std::string WithPath(std::string address) {
  const size_t sep = address.find("://");
  if (sep == std::string::npos) return address;
  const size_t end = address.find_first_of("/?", sep + 3);
  if (end == std::string::npos) address += '/';
  else if (address[end] == '?') address.insert(end, "/");
  return address;
}

std::string AddressFrom(std::string_view text, size_t start, bool stopAtQuery) {
  size_t end = start + 7;  // past "http://"
  while (end < text.size() && !IsAddressStop(static_cast<unsigned char>(text[end]), stopAtQuery)) ++end;
  return std::string(text.substr(start, end - start));
}

}  // namespace

InfoDownloadCore::InfoDownloadCore() = default;
InfoDownloadCore::~InfoDownloadCore() = default;

void InfoDownloadCore::ShowMessage(const std::string& text) { Services().MsgBox(text); }

// ---------------------------------------------------------------------------------------
// Reset and failure

void InfoDownloadCore::MP_Initialize() {
  // The transport is closed before generation_ is raised, so methods further up the stack that
  // kept the old value stop. Settings such as UserAgent, HTTP11Check and p_ContentsCheck are
  // cleared too, so the owner sets them after each MP_Initialize. Swapping with empty strings
  // frees the buffers' capacity.
  TransportClose();
  ++generation_;
  DownloadFolder.clear();
  modifiedDate_ = QDateTime();
  SetCookie.clear();
  Cookie.clear();
  downloadCheck_ = DirectorySaveCheck = ResumeCheck = ConnectionCheck = proxyCheck_ = false;
  HTTP11Check = HTTP11ZeroResume = soceEventCheck_ = p_ContentsCheck = p_ActiveCheck = false;
  HeaderCheck = SSLcheck = false;
  KakuchoshiCheck = KakuchoshiHogo = chunkCheck_ = chunkFirstCheck_ = false;
  proxy_.clear();
  getUrl_.clear();
  host_.clear();
  fileName_.clear();
  referer_.clear();
  trueHost_.clear();
  connectHost_.clear();
  UserAgent.clear();
  headerSoce_.clear();
  AuthorizationID.clear();
  AuthorizationPass.clear();
  FormSendText.clear();
  newCookie_.clear();
  authorizationCount_ = truePort_ = proxyPort_ = 0;
  totalFileSize_ = ResumeFileSize = DownloadRestriction = 0;
  RedirectKinsi = redirectCount_ = AuthorizationOption = 0;
  chunkSize_ = 0;
  std::string().swap(buffer_);
  SaveFileName.clear();
  kakuchoshi.clear();
  redirectSoce_.clear();
  std::string().swap(ChunkBuffer);
  CustomHeaderCheck = false;
  CustomHeader.fill(std::string());
  CustomHeaderUse.fill(false);
  crlf_ = "\r\n";

  answerDue_ = false;
  std::string().swap(pending_);
  answerStart_ = 0;
  chunkDataEnd_ = false;
  chunkEnded_ = false;
  finalStatus_ = 0;
  // -1 means no final (non-redirect, non-401) answer has been seen.
  finalBodyStart_ = -1;
  firstUrl_.clear();
  ownerCookiesBegin_ = ownerCookiesEnd_ = 0;
}

// Text collected so far reaches Soce only if it has not gone out yet. Name, address and header are
// copied before MP_Initialize clears them. The address is reported without user information.
void InfoDownloadCore::MP_Error(int64_t code, int64_t status) {
  // The collected text of a chunked answer is already the earlier answers' headers and the
  // body decoded so far; undecoded bytes are not part of it.
  if (!soceEventCheck_) {
    soceEventCheck_ = true;
    RaiseSoce(buffer_);
  }
  std::string fileName = fileName_;
  std::string url = urlref::StripUserInfo(originalUrl_);
  std::string header = headerSoce_;
  MP_Initialize();
  RaiseDownloadError(code, fileName, url, header, MG_ErrorCode(status));
}

// A malformed answer fails with 17, the code used for connection failures.
void InfoDownloadCore::ProtocolFailure() { MP_Error(17, 0); }

// The owner's Error handler runs first and may reset. A close by the peer hands over any collected
// text not yet given and resets without DownloadError. Every other error ends with code 17.
void InfoDownloadCore::Event_Error(int code) {
  const uint64_t gen = generation_;
  RaiseError();
  if (gen != generation_) return;
  if (code == kClosedByPeer) {
    if (!soceEventCheck_ && !buffer_.empty()) {
      soceEventCheck_ = true;
      RaiseSoce(buffer_);
    }
    // The Soce handler may already have reset or restarted the fetch.
    if (gen == generation_) MP_Initialize();
    return;
  }
  MP_Error(17, 0);
}

// ---------------------------------------------------------------------------------------
// Starting a fetch

void InfoDownloadCore::MP_DownloadStart(const std::string& url, const std::string& folder,
                                        const std::string& proxy, int64_t proxyPort,
                                        const std::string& referer) {
  // originalUrl_ keeps any user information. The 401 retry restarts from it, and redirects resolve
  // against it with the user information stripped.
  originalUrl_ = url;
  proxy_ = proxy;
  proxyPort_ = proxyPort;
  referer_ = referer;

  std::string address = url;
  // The scheme test ignores case. Any scheme other than http or https fails with 2.
  if (StartsWithAsciiCI(address, "http://")) {
    SSLcheck = false;
  } else if (StartsWithAsciiCI(address, "https://")) {
    SSLcheck = true;
  } else {
    MP_Error(2, 0);
    return;
  }

  // Host, port and user information are read as the cookie jar and the origin checks
  // read them.
  const std::optional<Authority> auth = ParseAuthority(address);
  // "user:pw@" gives ID "user" and password "pw"; "user@" gives an empty password. With option 1
  // credentials go with the first request. An empty "@" only drops the user information. The
  // address is rebuilt without it.
  if (auth && auth->hasUserInfo) {
    if (!auth->userInfo.empty()) {
      const std::string& userInfo = auth->userInfo;
      size_t colon = userInfo.find(':');
      AuthorizationID = userInfo.substr(0, colon);
      AuthorizationPass = colon == std::string::npos ? std::string() : userInfo.substr(colon + 1);
      AuthorizationOption = 1;
    }
    address = std::string(SSLcheck ? "https://" : "http://") + address.substr(auth->span.hostBegin);
  }

  // A proxy needs both a host and a positive port. Giving only one of them fails with 10, before
  // the address is checked.
  if (!proxy_.empty() && proxyPort_ > 0) {
    proxyCheck_ = true;
    host_ = proxy_;
  } else if (!proxy_.empty() || proxyPort_ > 0) {
    MP_Error(10, 0);
    return;
  }
  if (!auth) {
    MP_Error(2, 0);
    return;
  }
  if (!proxyCheck_) host_ = auth->headerHost;
  trueHost_ = auth->headerHost;
  connectHost_ = auth->connectHost;
  truePort_ = auth->port;
  const std::string& hostPart = auth->hostPort;
  // `url` still equals the address that was parsed, so span.end applies to it.
  const std::string afterHost = url.substr(auth->span.end);

  // The address must name something after its host, a path or at least a port; a query or
  // a fragment straight after the host would leave the request without a target.
  const bool hasPort = hostPart.size() > auth->headerHost.size();
  if ((afterHost.empty() && !hasPort) || (!afterHost.empty() && afterHost[0] != '/') ||
      (proxyCheck_ && proxyPort_ > 65535)) {
    MP_Error(2, 0);
    return;
  }

  // Plain http through a proxy puts the full address in the request line. TLS through the tunnel
  // and direct fetches send only the path.
  if (proxyCheck_ && !SSLcheck) {
    getUrl_ = address;
  } else {
    // Through a CONNECT tunnel the request inside is the same as without a proxy.
    getUrl_ = afterHost;
  }

  if (!SaveFileName.empty()) {
    fileName_ = SaveFileName;
  } else {
    fileName_ = MP_FileNameGuess(MG_nthField(getUrl_, "/", MG_countFields(getUrl_, "/")));
    // A target ending in "/" with no guessed name is saved as index.html.
    if (fileName_.empty() && !getUrl_.empty() && getUrl_.back() == '/') fileName_ = "index.html";
  }
  // Cookies the owner gives go to the first origin of the fetch, whatever the path.
  if (firstUrl_.empty()) firstUrl_ = std::string(SSLcheck ? "https://" : "http://") + hostPart + "/";

  MP_DownloadStart2(folder);
}

// The port is the proxy's, else the address's own, else 443 for https (also stored in truePort_)
// or 80. With TLS through a proxy, the connection goes to the proxy and the tunnel leads to the
// real host. `folder` is unused.
void InfoDownloadCore::MP_DownloadStart2(const std::string& folder) {
  (void)folder;
  InfoConnectTarget target;
  int64_t port;
  if (proxyCheck_) {
    port = proxyPort_;
  } else if (truePort_ > 0) {
    port = truePort_;
  } else if (SSLcheck) {
    port = 443;
    truePort_ = 443;
  } else {
    port = 80;
  }
  target.host = proxyCheck_ ? proxy_ : connectHost_;
  target.port = static_cast<int>(port);
  target.tls = SSLcheck;
  if (proxyCheck_ && SSLcheck) {
    target.tunnelHost = connectHost_;
    target.tunnelPort = static_cast<int>(truePort_ > 0 ? truePort_ : 443);
  }
  p_ConnectTime += 1;
  // Bytes from an earlier connection must not be read as the new answer, and the old transport is
  // closed before the new one opens.
  answerDue_ = false;
  pending_.clear();
  TransportClose();
  TransportConnect(target);
}

void InfoDownloadCore::Event_Connected() {
  const uint64_t gen = generation_;
  RaiseConnected();
  if (gen != generation_) return;
  crlf_ = "\r\n";
  ConnectionCheck = true;
  p_ActiveCheck = true;
  answerDue_ = true;
  pending_.clear();
  // answerStart_ marks where this answer's bytes begin in buffer_, so the body start can be found
  // later. After a 401, authorizationCount_ makes this a retry.
  answerStart_ = buffer_.size();
  MP_GET(authorizationCount_ > 0);
}

// ---------------------------------------------------------------------------------------
// Request text

std::string InfoDownloadCore::HostHeaderValue() const {
  if (proxyCheck_ && !SSLcheck) return host_;
  std::string value = proxyCheck_ ? trueHost_ : host_;
  // The port is added only when it is not the scheme's default: https on 8443 gives "h:8443", on
  // 443 just "h".
  const int64_t defaultPort = SSLcheck ? 443 : 80;
  if (truePort_ > 0 && truePort_ != defaultPort) value += ":" + std::to_string(truePort_);
  return value;
}

void InfoDownloadCore::MP_GET(bool retry) {
  const uint64_t gen = generation_;
  const std::string target = Clean(MG_URLEncode(getUrl_, 0));
  const std::string method = FormSendText.empty() ? "GET" : "POST";
  std::string r;
  // The form of the request goes in this order: resume (GET with Range), HEAD over 1.1, HEAD over
  // 1.0, then GET or POST over 1.1 or 1.0. POST is used only when FormSendText is set. Example:
  // ResumeFileSize 1234.7 gives "Range: bytes=1234-", and a negative size gives 0.
  if (ResumeCheck) {
    r = "GET " + target + " HTTP/1.1\r\n";
    const double offset = ResumeFileSize < 0 ? 0 : std::trunc(ResumeFileSize);
    r += "Range: bytes=" + std::to_string(ClampToInt64(offset)) + "-\r\n";
  } else if (HeaderCheck && HTTP11Check) {
    r = "HEAD " + target + " HTTP/1.1\r\n";
    if (HTTP11ZeroResume) r += "Range: bytes=0-\r\n";
    r += "Connection: Close\r\n";
  } else if (HeaderCheck) {
    r = "HEAD " + target + " HTTP/1.0\r\n";
  } else if (HTTP11Check) {
    r = method + " " + target + " HTTP/1.1\r\n";
    if (HTTP11ZeroResume) r += "Range: bytes=0-\r\n";
    r += "Connection: Close\r\n";
  } else {
    r = method + " " + target + " HTTP/1.0\r\n";
  }

  // With custom headers, slot 0 allows User-Agent and slot 1 allows Referer. Slots 3, 2, 4, 5, 6
  // and 7 are written as whole lines in that order, in place of Accept-Language.
  const bool custom = CustomHeaderCheck;
  r += "Host: " + Clean(HostHeaderValue()) + "\r\n";
  if (!UserAgent.empty() && (!custom || CustomHeaderUse[0])) r += "User-Agent: " + Clean(UserAgent) + "\r\n";
  if (!custom) {
    r += "Accept-Language: ja,en-us\r\n";
  } else {
    for (int slot : {3, 2, 4, 5, 6, 7}) {
      if (CustomHeaderUse[slot]) r += Clean(CustomHeader[slot]) + "\r\n";
    }
  }
  if (!referer_.empty() && (!custom || CustomHeaderUse[1])) r += "Referer: " + Clean(referer_) + "\r\n";
  if (!SetCookie.empty()) {
    r += "Cookie: ";
    // Each owner cookie is cut at its first ';'. They are joined by "; ", which also follows the
    // last one.
    for (const std::string& c : SetCookie) r += Clean(c.substr(0, c.find(';'))) + "; ";
    r += "\r\n";
  }
  // Option 1 sends Basic credentials on every request. Option 0 sends them only on the retry after
  // a 401.
  if (!AuthorizationPass.empty() && ((AuthorizationOption == 0 && retry) || AuthorizationOption == 1)) {
    QByteArray pair = QByteArray::fromStdString(AuthorizationID + ":" + AuthorizationPass);
    r += "Authorization: Basic " + pair.toBase64().toStdString() + "\r\n";
  }
  const bool form = !FormSendText.empty();
  if (form) {
    r += "Content-Type: application/x-www-form-urlencoded\r\n";
    r += "Content-Length: " + std::to_string(FormSendText.size()) + "\r\n";
  }
  r += "\r\n";
  // The form body goes out once. Any later request of this fetch is a GET.
  if (form) {
    r += FormSendText;
    FormSendText.clear();
  }
  // The owner sees the request before it is written and may reset in its handler.
  RaiseGet(r);
  if (gen != generation_) return;
  TransportWrite(r);
}

// ---------------------------------------------------------------------------------------
// Receiving

void InfoDownloadCore::Event_DataAvailable(std::string_view read) {
  // With p_ContentsCheck, bytes are saved (or chunk-decoded) before the header is parsed, so
  // buffer_ holds headers as well as body.
  const uint64_t gen = generation_;
  if (p_ContentsCheck) {
    MP_SoceSave(read);
    if (gen != generation_) return;
  }
  RaiseGotData(std::string(read));
  if (gen != generation_) return;

  bool goOn = true;  // the read is not ended by a 401 retry or a failure
  if (answerDue_) {
    // Until the header block ends, bytes collect in pending_. Their first bytes are compared with
    // "HTTP" as they arrive: "HT" alone waits, while "<htm" gives up on a status line.
    pending_.append(read);
    static constexpr std::string_view kHttp = "HTTP";
    const size_t n = std::min(pending_.size(), kHttp.size());
    if (!StartsWithAsciiCI(kHttp.substr(0, n), std::string_view(pending_).substr(0, n))) {
      // Not an answer: the bytes are kept as plain data and no status line is looked for.
      answerDue_ = false;
      pending_.clear();
    } else if (n == kHttp.size()) {
      // The header block ends at the first empty line; a bare LF line end is refused.
      const size_t lflf = pending_.find("\n\n");
      // The earliest blank line must be CR LF CR LF. In "OK\r\n\r\n", lfcrlf lands on the first
      // LF, whose previous byte is CR. An earlier "\n\n", a bare break or a block over the cap
      // fails the fetch.
      const size_t lfcrlf = pending_.find("\n\r\n");
      const size_t blank = std::min(lflf, lfcrlf);
      if (blank == std::string::npos) {
        // Without a blank line yet, the cap bounds how much header text is held.
        if (pending_.size() > kHeaderBlockCap) {
          ProtocolFailure();
          return;
        }
      } else if (blank != lfcrlf || pending_[blank - 1] != '\r' || blank + 3 > kHeaderBlockCap ||
                 HasBareLineBreak(std::string_view(pending_).substr(0, blank + 3))) {
        ProtocolFailure();
        return;
      } else {
        // The rest of this read (the body bytes) was already saved above, so nothing of it is lost
        // when the header is handled.
        goOn = HandleAnswerHeader();
        if (gen != generation_) return;
      }
    }
  }
  if (!goOn) return;

  if (p_ContentsCheck) {
    // Counts body bytes from finalBodyStart_. Example: body start 120 and Content-Length 500
    // complete the fetch once buffer_ reaches 620 bytes. Chunked answers complete in DecodeChunks.
    if (!chunkCheck_ && !soceEventCheck_) {
      const bool lengthReached =
          totalFileSize_ != 0 && finalBodyStart_ >= 0 &&
          static_cast<double>(buffer_.size() - static_cast<size_t>(finalBodyStart_)) >= totalFileSize_;
      if (lengthReached || buffer_.size() > kSourceCap) CompleteFetch();
    }
  } else if (!answerDue_) {
    // Without p_ContentsCheck the connection closes as soon as the header is handled, since only
    // header information is wanted.
    TransportClose();
  }
}

// pending_, which may also hold body bytes, becomes the header text. The result is false when the
// read must go no further: after a 401, a failure or a reset.
bool InfoDownloadCore::HandleAnswerHeader() {
  const uint64_t gen = generation_;
  const size_t headerEnd = pending_.find("\r\n\r\n") + 4;
  std::string header;
  header.swap(pending_);
  answerDue_ = false;
  headerSoce_ = header;

  // The status line is read by position: in "HTTP/1.1 200 OK" byte 7 is the minor version and
  // bytes 9 to 11 are "200". A short or odd line gives 0, which fails with code 5.
  const int64_t minor = header.size() >= 8 ? ValInt(header.substr(7, 1)) : 0;
  const int64_t status = header.size() >= 10 ? ValInt(header.substr(9, 3)) : 0;
  // Redirects and 401s leave finalStatus_ and finalBodyStart_ alone. The body start is an offset
  // into buffer_.
  const bool redirect = status >= 300 && status <= 309;
  if (!redirect && status != 401) {
    finalStatus_ = status;
    finalBodyStart_ = static_cast<int64_t>(answerStart_ + headerEnd);
  }

  if (status == 200 || status == 206) {
    MP_Header200(header, minor, status);
    if (gen != generation_) return false;
    // An empty save triggers the move of body bytes already in buffer_ into ChunkBuffer, so
    // decoding starts at once.
    if (chunkCheck_ && chunkFirstCheck_ && p_ContentsCheck) {
      MP_SoceSave("");
      if (gen != generation_) return false;
    }
    return true;
  }
  if (redirect) {
    MP_Header30X(header);
    return gen == generation_;
  }
  if (status == 401) {
    MP_Header401(header);
    return false;
  }
  // 400 maps to 7, 403 to 8, 404 to 9 and 416 to 6. Every other status maps to 5.
  int64_t code = 5;
  if (status == 400) code = 7;
  else if (status == 403) code = 8;
  else if (status == 404) code = 9;
  else if (status == 416) code = 6;
  MP_Error(code, status);
  return false;
}

// Soce is marked as sent before it is raised, so no later path raises it again.
void InfoDownloadCore::CompleteFetch() {
  const uint64_t gen = generation_;
  soceEventCheck_ = true;
  RaiseSoce(buffer_);
  if (gen == generation_) TransportClose();
}

// Plain answers just append. On the first chunked call, the bytes after finalBodyStart_ move from
// buffer_ to ChunkBuffer, so buffer_ keeps only headers and decoded body. After the last chunk,
// further bytes are ignored. An exception shows a message and does not propagate.
void InfoDownloadCore::MP_SoceSave(std::string_view data) {
  try {
    if (!chunkCheck_) {
      buffer_.append(data);
      return;
    }
    if (chunkEnded_) return;
    ChunkBuffer.append(data);
    if (chunkFirstCheck_) {
      chunkFirstCheck_ = false;
      const size_t bodyStart = std::min(buffer_.size(), static_cast<size_t>(std::max<int64_t>(finalBodyStart_, 0)));
      ChunkBuffer.insert(0, buffer_, bodyStart, std::string::npos);
      buffer_.resize(bodyStart);
      chunkSize_ = -1;
      chunkDataEnd_ = false;
    }
    DecodeChunks();
  } catch (const std::exception&) {
    ShowMessage("InfoDownloadSocket Error<MP_FileSave>");
  }
}

// chunkSize_ -1 expects a size line. A positive value counts data bytes still due. chunkDataEnd_
// expects the CR LF after the data. Consumed bytes are erased at the end, and a partial line waits
// for the next read. Example: "5\r\nhello\r\n0\r\n\r\n" decodes "hello" and ends at the "0" line.
void InfoDownloadCore::DecodeChunks() {
  std::string decoded;
  bool ended = false, broken = false;
  size_t pos = 0;  // bytes of ChunkBuffer consumed
  while (true) {
    const size_t avail = ChunkBuffer.size() - pos;
    if (chunkDataEnd_) {
      if (avail < 2) break;
      if (ChunkBuffer.compare(pos, 2, "\r\n") != 0) {
        broken = true;
        break;
      }
      pos += 2;
      chunkDataEnd_ = false;
      chunkSize_ = -1;
    } else if (chunkSize_ < 0) {
      const size_t eol = ChunkBuffer.find("\r\n", pos);
      if (eol == std::string::npos) {
        // A size line that stays unfinished past the cap is refused rather than buffered.
        if (avail > kChunkLineCap) broken = true;
        break;
      }
      if (eol - pos > kChunkLineCap) {
        broken = true;
        break;
      }
      int64_t size = 0;
      size_t i = pos, digits = 0;
      // Hex digits are read up to the first other byte, so an extension such as ";x=y" is ignored.
      // Before each shift the size is checked against max>>4.
      while (i < eol && HexDigit(ChunkBuffer[i]) >= 0) {
        if (size > (std::numeric_limits<int64_t>::max() >> 4)) {
          broken = true;
          break;
        }
        size = size * 16 + HexDigit(ChunkBuffer[i]);
        ++i;
        ++digits;
      }
      if (broken || digits == 0) {
        broken = true;
        break;
      }
      pos = eol + 2;
      // A zero-size chunk ends the body. Trailer lines are not read.
      if (size == 0) {
        ended = true;
        break;
      }
      chunkSize_ = size;
    } else {
      if (avail == 0) break;
      // A chunk may span reads, so this takes whichever is smaller: the bytes still due or the
      // bytes available.
      const size_t take = static_cast<size_t>(std::min<int64_t>(chunkSize_, static_cast<int64_t>(avail)));
      decoded.append(ChunkBuffer, pos, take);
      pos += take;
      chunkSize_ -= static_cast<int64_t>(take);
      if (chunkSize_ == 0) chunkDataEnd_ = true;
    }
  }
  ChunkBuffer.erase(0, pos);
  // Data decoded before a fault is kept, so the Soce raised by the failure includes it.
  buffer_ += decoded;

  if (broken) {
    ProtocolFailure();
    return;
  }
  if (ended) {
    chunkEnded_ = true;
    std::string().swap(ChunkBuffer);
    // When Soce already went out (the cap was reached earlier), the connection just closes.
    if (!soceEventCheck_) CompleteFetch();
    else TransportClose();
    return;
  }
  // The cap bounds a chunked page as well.
  if (buffer_.size() > kSourceCap && !soceEventCheck_) CompleteFetch();
}

// Only one retry, and only with a password: the first 401 reconnects through MP_DownloadStart, and
// authorizationCount_ then adds credentials. A second 401, or none to send, fails with 14.
void InfoDownloadCore::MP_Header401(const std::string& header) {
  (void)header;
  ++authorizationCount_;
  if (!AuthorizationPass.empty() && authorizationCount_ <= 1) {
    TransportClose();
    MP_DownloadStart(originalUrl_, DownloadFolder, proxy_, proxyPort_, referer_);
  } else {
    MP_Error(14, 0);
  }
}

// ---------------------------------------------------------------------------------------
// Success headers

void InfoDownloadCore::MP_Header200(const std::string& header, int64_t minorVersion, int64_t status) {
  (void)minorVersion;
  const uint64_t gen = generation_;
  const std::vector<HeaderLine> lines = ParseHeaderLines(header);
  const std::string origin = urlref::StripUserInfo(originalUrl_);

  // Each cookie is stored with the origin that set it in front, joined by kCookieOriginSeparator.
  for (const auto& l : lines) {
    if (NameIs(l.name, "set-cookie")) Cookie.push_back(origin + kCookieOriginSeparator + l.value);
  }

  // The name and extension are worked out only for 200, not for a partial 206 answer.
  if (status == 200) {
    if (const std::string* cd = FindHeader(lines, "content-disposition")) {
      // Only the first 256 bytes are read. The name runs from "filename=" to any second
      // "filename=", loses quotes, is cut at ';' and trimmed. Example: `attachment; filename="a
      // b.txt"; size=3` gives `a b.txt`. With no "filename=" the name becomes empty unless
      // SaveFileName is set.
      std::string value = cd->substr(0, 256);
      std::string name;
      size_t f = FindAsciiCI(value, "filename=");
      if (f != std::string::npos) {
        size_t start = f + 9;
        size_t next = FindAsciiCI(value, "filename=", start);
        name = value.substr(start, next == std::string::npos ? std::string::npos : next - start);
        name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
        name = TrimBlanks(name.substr(0, name.find(';')));
      }
      if (SaveFileName.empty()) fileName_ = name;
    }

    // The extension is first sniffed from the body bytes that arrived together with the header.
    const std::string firstBody = MG_nthField(header, "\r\n\r\n", 2);
    const std::string sniffed = MG_KakuchoshiHanbetu(firstBody);
    kakuchoshi = sniffed.empty() ? std::string() : "." + sniffed;

    if (kakuchoshi.empty()) {
      if (const std::string* ct = FindHeader(lines, "content-type")) {
        const std::string e = MG_ContentType(TrimBlanks(ct->substr(0, 256)));
        if (!e.empty()) {
          // The fallback is Content-Type. When the part after '.' in the last five bytes of the
          // target is three bytes long, it is used instead of the mapped type.
          const std::string last5 = getUrl_.size() > 5 ? getUrl_.substr(getUrl_.size() - 5) : getUrl_;
          const std::string own = MG_nthField(last5, ".", 2);
          kakuchoshi = "." + (own.size() == 3 ? own : e);
        }
      }
    }

    // A name with no '.' in its last five bytes gets the extension appended ("report" becomes
    // "report.pdf"). Otherwise the old extension is replaced, unless KakuchoshiHogo is set.
    if (KakuchoshiCheck && !kakuchoshi.empty()) {
      const std::string last5 = fileName_.size() > 5 ? fileName_.substr(fileName_.size() - 5) : fileName_;
      if (last5.find('.') == std::string::npos) {
        fileName_ += kakuchoshi;
      } else if (!KakuchoshiHogo) {
        fileName_ = fileName_.substr(0, fileName_.rfind('.')) + kakuchoshi;
      }
    }
  }

  MP_GMT(header);

  const std::string* length = FindHeader(lines, "content-length");
  bool chunked = false;
  for (const auto& l : lines) {
    if (NameIs(l.name, "transfer-encoding") && IsChunkedCoding(l.value)) chunked = true;
  }
  if (chunked) {
    chunkCheck_ = true;
    chunkFirstCheck_ = true;
  }
  // Without a length or chunking, the size is reported as -1 and the restriction check is skipped.
  if (!chunked && !length) {
    RaiseDownloadInfo(-1, fileName_, 0, origin, redirectSoce_ + headerSoce_, modifiedDate_);
    return;
  }
  if (chunked) {
    totalFileSize_ = -1;
  } else {
    // Only the leading digits count: "12x" gives 12.
    totalFileSize_ = static_cast<double>(LeadingDigits(*length));
  }
  const int64_t http11 = StartsWithAsciiCI(header, "HTTP/1.1") ? 1 : 0;
  // Example: a restriction of 1000 and a Content-Length of 800 end the fetch with 12.
  if (DownloadRestriction > 0 && DownloadRestriction >= totalFileSize_) {
    MP_Error(12, 0);
    return;
  }
  if (gen != generation_) return;
  RaiseDownloadInfo(totalFileSize_, fileName_, http11, origin, redirectSoce_ + headerSoce_, modifiedDate_);
}

// Reads the first 128 bytes of Last-Modified. A date outside the checked ranges leaves
// modifiedDate_ unchanged.
void InfoDownloadCore::MP_GMT(const std::string& header) {
  const std::vector<HeaderLine> lines = ParseHeaderLines(header);
  const std::string* value = FindHeader(lines, "last-modified");
  if (!value) return;
  const HttpDate d = MG_GetGMT_Date(TrimBlanks(value->substr(0, 128)));
  // Only a date a calendar can hold becomes the modification date.
  if (d.year < 1 || d.year > 9999 || d.month < 0 || d.month > 12 || d.day < 0 || d.day > 31 ||
      d.hour < 0 || d.hour > 99 || d.minute < 0 || d.minute > 99 || d.second < 0 || d.second > 99)
    return;
  modifiedDate_ = QDateTime::fromSecsSinceEpoch(d.SecondsSinceEpoch(), Qt::UTC);
}

// ---------------------------------------------------------------------------------------
// Redirects

std::string InfoDownloadCore::ResolveAgainstCurrent(const std::string& target) const {
  return urlref::Resolve(urlref::StripUserInfo(originalUrl_), target);
}

void InfoDownloadCore::MP_Header30X(const std::string& header) {
  const uint64_t gen = generation_;
  // Every redirect header is kept, so DownloadInfo reports the whole chain.
  redirectSoce_ += header;
  if (RedirectKinsi > 0) {
    MP_Error(13, 0);
    return;
  }
  // The check runs before the count is raised: with kRedirectLimit at L, L+1 redirects are
  // followed and the next fails with 16.
  if (redirectCount_ > kRedirectLimit) {
    MP_Error(16, 0);
    return;
  }
  const std::vector<HeaderLine> lines = ParseHeaderLines(header);
  const std::string* location = FindHeader(lines, "location");
  if (!location) {
    MP_Error(2, 0);
    return;
  }
  // The Location value is cut at its first space.
  const std::string target = location->substr(0, location->find(' '));
  // A control byte would end up in the request line or the host name.
  if (target.empty() || std::any_of(target.begin(), target.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
      })) {
    MP_Error(2, 0);
    return;
  }
  const std::string current = urlref::StripUserInfo(originalUrl_);
  std::string next = ResolveAgainstCurrent(target);
  const std::string scheme = urlref::SchemeOf(next);
  // Only http and https targets get a path and the authority check. ftp and other schemes are
  // dealt with below.
  if (scheme == "http" || scheme == "https") {
    next = WithPath(std::move(next));
    // A host that the start, the jar and the origin checks could not all read alike (or
    // not at all) is never connected to.
    if (!ParseAuthority(next)) {
      MP_Error(2, 0);
      return;
    }
  }

  // The redirecting answer's cookies are added to the jar under the current origin before the jar
  // is filtered.
  for (const auto& l : lines) {
    if (NameIs(l.name, "set-cookie")) Cookie.push_back(current + kCookieOriginSeparator + l.value);
  }

  ++redirectCount_;
  TransportClose();

  // Cookies the owner gave belong to the first origin of the fetch only.
  if (redirectCount_ == 1) {
    // On the first redirect, the owner's cookies join the jar under firstUrl_, and their index
    // range is kept so they can be told apart from site cookies later.
    ownerCookiesBegin_ = Cookie.size();
    for (const std::string& c : SetCookie) Cookie.push_back(firstUrl_ + kCookieOriginSeparator + c);
    ownerCookiesEnd_ = Cookie.size();
  }
  SetCookie.clear();
  // SetCookie is rebuilt for the next address. The owner's cookies go only to firstUrl_'s origin,
  // while site cookies must pass MG_Cookie and SiteCookieMayGo. The value lies between the first
  // separator and any next one.
  for (size_t i = 0; i < Cookie.size(); ++i) {
    const std::string& entry = Cookie[i];
    const size_t mark = entry.find(kCookieOriginSeparator);
    const bool owners = i >= ownerCookiesBegin_ && i < ownerCookiesEnd_;
    const bool goes = owners ? urlref::SameOrigin(firstUrl_, next)
                             : MG_Cookie(next, entry) && SiteCookieMayGo(entry.substr(0, mark), next);
    if (goes) {
      const std::string value = entry.substr(mark + 1);
      SetCookie.push_back(value.substr(0, value.find(kCookieOriginSeparator)));
    }
  }

  // An ftp target is not followed. It is reported as information, with the name after its last
  // '/', and the fetch resets.
  if (scheme == "ftp") {
    const std::string reported = urlref::StripUserInfo(next);
    const std::string name = reported.substr(reported.rfind('/') + 1);
    RaiseDownloadInfo(-1, name, 0, reported, headerSoce_, modifiedDate_);
    if (gen == generation_) MP_Initialize();
    return;
  }
  if (scheme != "http" && scheme != "https") {
    MP_Error(2, 0);
    return;
  }
  // Credentials go only to the origin they were given for.
  if (!urlref::SameOrigin(current, next)) {
    // Credentials are dropped when the next address has another origin.
    AuthorizationID.clear();
    AuthorizationPass.clear();
    AuthorizationOption = 0;
  }
  // The next request goes out without a Referer. Cookies and redirectCount_ carry over, since
  // nothing resets here.
  MP_DownloadStart(next, DownloadFolder, proxy_, proxyPort_, "");
}

// ---------------------------------------------------------------------------------------
// Text helpers

std::string InfoDownloadCore::MP_URLListup(std::string_view text) const {
  const size_t at = text.find("http://");
  if (at == std::string_view::npos) return {};
  return AddressFrom(text, at, false);
}

std::string InfoDownloadCore::MP_URLListup2(std::string_view text) const {
  if (StartsWithAsciiCI(text, "http://") || StartsWithAsciiCI(text, "https://")) return std::string(text);
  const size_t at = text.find("http://");
  if (at == std::string_view::npos) return {};
  return AddressFrom(text, at, true);
}

std::string InfoDownloadCore::MP_URLListupMeta(std::string_view page) const {
  const std::string text = MP_RegEX_http(MP_RegEX_META(page));
  std::string work;
  const size_t meta = text.find("<meta ");
  if (meta != std::string::npos) work = text.substr(meta + 6);
  else work = text.size() > 5 ? text.substr(5) : std::string();
  if (const size_t eq = work.find('='); eq != std::string::npos) work = work.substr(eq + 1);
  std::string found;
  if (const size_t h = work.find("http://"); h != std::string::npos) {
    found = AddressFrom(work, h, false);
  } else {
    std::string lowered = LowerEvery(work, "url=");
    const size_t u = lowered.find("url=");
    work = u == std::string::npos ? lowered : lowered.substr(u + 4);
    size_t end = 0;
    while (end < work.size() && !IsAddressStop(static_cast<unsigned char>(work[end]), false)) ++end;
    found = work.substr(0, end);
  }
  if (found.empty()) return {};
  return ResolveAgainstCurrent(found);
}

std::string InfoDownloadCore::MP_FileNameGuess(std::string_view name) const {
  std::string r(name);
  if (GuessFileNameSetting != 1) return r;
  // Only with setting 1, each listed byte sequence, the two-byte one included, becomes a space.
  for (std::string_view c : {"=", ":", "<", ">", "/", "\xC2\xA5", "*", "?", "\""}) r = ReplaceAllB(r, c, " ");
  return r;
}

// Each of these helpers lowers every case variant of one fixed token and leaves all other bytes
// and the length unchanged, so positions found in the result apply to the input.
std::string InfoDownloadCore::MP_RegEX_META(std::string_view s) { return LowerEvery(s, "<meta "); }
std::string InfoDownloadCore::MP_RegEX_http(std::string_view s) { return LowerEvery(s, "http://"); }
std::string InfoDownloadCore::MP_RegEX_contentlength(std::string_view s) { return LowerEvery(s, "content-length:"); }
std::string InfoDownloadCore::MP_RegEX_contentrange(std::string_view s) { return LowerEvery(s, "content-range:"); }
std::string InfoDownloadCore::MP_RegEX_Refresh(std::string_view s) { return LowerEvery(s, "refresh"); }
std::string InfoDownloadCore::MP_RegEX_Content_Disposition(std::string_view s) {
  return LowerEvery(s, "content-disposition:");
}
std::string InfoDownloadCore::MP_RegEX_SetCookie(std::string_view s) { return LowerEvery(s, "set-cookie:"); }
std::string InfoDownloadCore::MP_RegEX_TransferEncoding(std::string_view s) {
  return LowerEvery(s, "transfer-encoding: chunked");
}
std::string InfoDownloadCore::MP_RegEX_ContentType(std::string_view s) const {
  return LowerEvery(s, "content-type:");
}

}  // namespace yomi
