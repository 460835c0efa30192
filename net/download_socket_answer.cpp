// The file-download socket's reading of answers: routing of every read, the status line,
// the success headers, redirects and the retry with credentials.
#include <cctype>

#include "net/cookie_scope.h"
#include "net/download_file.h"
#include "net/download_socket.h"
#include "net/download_socket_private.h"
#include "net/url_ref.h"
#include "platform/str.h"
#include "text/authority.h"
#include "text/content_type.h"
#include "text/cookie.h"
#include "text/fields.h"
#include "text/file_sniff.h"
#include "text/http_date.h"

using namespace yomi;

namespace {

void Rearm(SocketTimeOutTimer* timer) {
  if (timer == nullptr) return;
  timer->TimeOutCheck = true;
  timer->setSingleShot(true);
  timer->start();
}

// A decimal number that fills the whole text; nothing for anything else.
std::optional<double> WholeNumber(std::string_view s) {
  if (s.empty() || s.size() > 18) return std::nullopt;
  double v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The scheme and authority of an address, followed by "/".
std::string OriginRoot(std::string_view url) {
  const std::optional<AuthoritySpan> span = FindAuthority(url);
  if (!span) return std::string(url);
  return std::string(url.substr(0, span->end)) + "/";
}

}  // namespace

void DownloadSocket::TransportDataAvailable() { Event_DataAvailable(); }

void DownloadSocket::Event_DataAvailable() {
  if (DownloadCheck) {
    // The buffer is taken out while in use, so a nested read cannot overwrite it.
    std::string data = std::move(d->readBuffer);
    p_Net->ReadAllInto(data);
    if (!data.empty()) {
      Rearm(TimeOutTimer);
      MP_FileSave(data);
    }
    data.clear();
    d->readBuffer = std::move(data);
    return;
  }
  if (TrueDownloadCheck) {
    // The target is being prepared: reads are held until the hand-back. Past a bound they
    // stay in the connection instead, so a fast peer cannot grow the held bytes.
    if (SecondBuffer.size() < dl::kHoldCap) SecondBuffer += p_Net->ReadAll();
    return;
  }
  std::string data = p_Net->ReadAll();
  if (data.empty()) return;
  d->head += data;
  std::string& head = d->head;
  if (head.size() >= 4 && AsciiLower(head.substr(0, 4)) != "http") {
    MP_Error(kDlUnexpectedAnswer, 0);
    return;
  }
  size_t end = head.find("\r\n\r\n");
  if (end == std::string::npos) {
    if (head.size() > dl::kHeaderCap) MP_Error(kDlUnexpectedAnswer, 0);
    return;
  }
  if (end > dl::kHeaderCap) {
    MP_Error(kDlUnexpectedAnswer, 0);
    return;
  }
  std::string header;
  header.swap(head);
  int64_t status = 0;
  if (header.size() >= 12) {
    if (auto n = WholeNumber(std::string_view(header).substr(9, 3))) status = static_cast<int64_t>(*n);
  }
  if (status == 200) {
    MP_Header200(header);
  } else if (status == 206) {
    MP_Header206(header);
  } else if (status >= 300 && status <= 309) {
    MP_Header30X(header);
  } else if (status == 400) {
    MP_Error(kDlBadRequest, 400);
  } else if (status == 401) {
    MP_Header401(header);
  } else if (status == 403) {
    MP_Error(kDlForbidden, 403);
  } else if (status == 404) {
    MP_Error(kDlNotFound, 404);
  } else if (status == 416) {
    MP_Error(kDlSameFile, 416);
  } else {
    MP_Error(kDlUnexpectedAnswer, status);
  }
}

void DownloadSocket::MP_Header200(const std::string& header) {
  const uint64_t transfer = p_Transfer;
  FirstBuffer = header;
  Rearm(TimeOutTimer);
  std::string_view block = dl::HeaderBlock(header);
  // A request that continues a file has its target already: the answer does not rename it.
  const std::string chosenName = FileName;

  if (auto cd = dl::HeaderValue(block, "content-disposition")) {
    std::string v = cd->substr(0, 256);
    std::string name;
    std::string lower = AsciiLower(v);
    size_t at = lower.find("filename=");
    if (at != std::string::npos) name = v.substr(at + 9);
    name = ReplaceAllB(name, "\"", "");
    name = MG_nthField(name, ";", 1);
    name = Trim(name);
    if (!name.empty()) {
      FileName = SaveFilename.empty() ? name : MP_FileName(name, SaveFilename, SaveFileNameType);
    }
  }

  {
    std::string b = MG_nthField(header, "\r\n\r\n", 2);
    std::string ext = MG_KakuchoshiHanbetu(b);
    kakuchoshi = ext.empty() ? std::string() : "." + ext;
  }
  if (kakuchoshi.empty()) {
    if (auto ct = dl::HeaderValue(block, "content-type")) {
      std::string t = MG_ContentType(Trim(ct->substr(0, 256)));
      if (!t.empty()) {
        std::string tail = GETurl.size() > 5 ? GETurl.substr(GETurl.size() - 5) : GETurl;
        std::string u = MG_nthField(tail, ".", 2);
        kakuchoshi = "." + (u.empty() ? t : u);
      }
    }
  }
  if (KakuchoshiCheck && !kakuchoshi.empty()) {
    std::string tail = FileName.size() > 5 ? FileName.substr(FileName.size() - 5) : FileName;
    if (tail.find('.') == std::string::npos) {
      FileName += kakuchoshi;
    } else if (!KakuchoshiHogo) {
      int64_t n = MG_countFields(FileName, ".");
      std::string stem;
      for (int64_t i = 1; i <= n - 1; ++i) {
        if (i > 1) stem += ".";
        stem += MG_nthField(FileName, ".", i);
      }
      FileName = stem + kakuchoshi;
    }
  }
  if (!DownloadItem.empty()) FileName = chosenName;
  if (auto ce = dl::HeaderValue(block, "content-encoding")) {
    GzipCheck = AsciiLower(Trim(ce->substr(0, 10))) == "gzip";
  }
  MP_GMT(header);

  auto cl = dl::HeaderValue(block, "content-length");
  auto te = dl::HeaderValue(block, "transfer-encoding");
  bool chunked = te && dl::IsChunked(*te);
  if (chunked) {
    ChunkCheck = true;
    ChunkFirstCheck = true;
    ChunkSize = -1;
    d->chunkState = Private::Chunk::SizeLine;
    d->chunkLine.clear();
  }
  if (ResumeCheck) {
    // The request asked for the rest of a file and the server sent the whole body: the
    // file is written again from its first byte rather than appended to.
    d->restartFromZero = true;
    ResumeFileSize = 0;
  }
  if (!cl && !chunked) {
    if (DownloadItem.empty()) {
      TrueDownloadCheck = true;
      MP_DirectoryCreate(DownloadFolder, OriginalURL);
      return;
    }
    DownloadStream = std::make_unique<DownloadFile>(DownloadItem, DownloadFile::Mode::Create);
    if (!DownloadStream->Ok()) {
      DownloadStream.reset();
      MP_Error(kDlFileMissing, 0);
      return;
    }
    DownloadCheck = true;
    TotalFileSize = -1;
    emit I_DownloadStart(-1, 0, FileName);
    if (transfer != p_Transfer) return;
    std::string body(dl::BodyAfterHeader(header));
    FirstBuffer.clear();
    if (!body.empty()) MP_FileSave(body);
    return;
  }
  if (chunked) {
    TotalFileSize = -1;
  } else {
    // The number after the colon; a value that is not a plain number announces nothing.
    auto n = WholeNumber(*cl);
    TotalFileSize = n ? *n : 0;
  }
  if (DownloadRestriction > 0 && DownloadRestriction >= TotalFileSize) {
    MP_Error(kDlSizeRule, 0);
    return;
  }
  TrueDownloadCheck = true;
  MP_DirectoryCreate(DownloadFolder, OriginalURL);
}

void DownloadSocket::MP_Header206(const std::string& header) {
  std::string_view block = dl::HeaderBlock(header);
  auto cl = dl::HeaderValue(block, "content-length");
  if (!cl) {
    MP_Error(kDlContentLengthMissing, 0);
    return;
  }
  // "bytes START-END/TOTAL", read whole. The part must start where the file ends.
  auto cr = dl::HeaderValue(block, "content-range");
  double start = -1, total = 0;
  if (cr) {
    std::string v = *cr;
    if (AsciiLower(v.substr(0, 6)) == "bytes ") {
      std::string range = Trim(v.substr(6));
      std::string first = MG_nthField(MG_nthField(range, "/", 1), "-", 1);
      std::string last = MG_nthField(range, "/", 2);
      if (auto s = WholeNumber(Trim(first))) start = *s;
      if (auto t = WholeNumber(Trim(last))) total = *t;
    }
  }
  double expected = ResumeCheck ? ResumeFileSize : 0;
  if (start < 0 || start != expected) {
    MP_Error(kDlUnexpectedAnswer, 206);
    return;
  }
  d->restartFromZero = false;
  TotalFileSize = total;
  // With a total of "*" only the part's own length tells where it ends.
  d->partEnd = 0;
  if (total <= 0)
    if (auto len = WholeNumber(Trim(*cl))) d->partEnd = start + *len;
  TrueDownloadCheck = true;
  FirstBuffer = header;
  MP_DirectoryCreate(DownloadFolder, OriginalURL);
}

void DownloadSocket::MP_GMT(const std::string& header) {
  auto lm = dl::HeaderValue(dl::HeaderBlock(header), "last-modified");
  if (!lm) return;
  HttpDate date = MG_GetGMT_Date(Trim(lm->substr(0, 128)));
  ModifiedDate = QDateTime::fromSecsSinceEpoch(date.SecondsSinceEpoch(), Qt::UTC);
}

void DownloadSocket::MP_Header30X(const std::string& header) {
  if (RedirectKinsi > 0) {
    MP_Error(kDlRedirectForbidden, 0);
    return;
  }
  if (RedirectCount > 5) {
    MP_Error(kDlTooManyStarts, 0);
    return;
  }
  std::string_view block = dl::HeaderBlock(header);
  auto loc = dl::HeaderValue(block, "location");
  if (!loc) {
    MP_Error(kDlBadUrl, 0);
    return;
  }
  std::string target = loc->substr(0, 1024);
  target = MG_nthField(target, " ", 1);
  if (target.empty()) {
    MP_Error(kDlBadUrl, 0);
    return;
  }
  for (char c : target) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      MP_Error(kDlBadUrl, 0);
      return;
    }
  }
  const std::string origin = dl::StripUserInfo(OriginalURL);
  std::string next = dl::ResolveReference(origin, target);
  if (next.empty()) {
    // Only http and https are followed (ftp, file and every other scheme end here).
    MP_Error(kDlBadUrl, 0);
    return;
  }
  // Cookies set by the redirect answer join the jar with the address that set them.
  for (const std::string& line : Split(std::string(block), "\r\n")) {
    if (line.size() >= 11 && AsciiLower(line.substr(0, 11)) == "set-cookie:") {
      Cookie.push_back(origin + kCookieOriginSeparator + Trim(line.substr(11)));
    }
  }
  ++RedirectCount;
  p_Net->Close();
  if (RedirectCount == 1) {
    // The owner's cookies belong to the origin of the first request only, on every path of
    // it: their origin is that origin's root.
    const std::string ownerOrigin = OriginRoot(origin);
    d->ownerCookiesBegin = Cookie.size();
    for (const std::string& c : SetCookie) Cookie.push_back(ownerOrigin + kCookieOriginSeparator + c);
    d->ownerCookiesEnd = Cookie.size();
  }
  SetCookie.clear();
  for (size_t i = 0; i < Cookie.size(); ++i) {
    const std::string& entry = Cookie[i];
    const size_t sep = entry.find(kCookieOriginSeparator);
    const std::string setter = entry.substr(0, sep);
    const bool owners = i >= d->ownerCookiesBegin && i < d->ownerCookiesEnd;
    const bool goes = owners ? urlref::SameOrigin(next, setter)
                             : MG_Cookie(next, entry) && SiteCookieMayGo(setter, next);
    if (goes) SetCookie.push_back(sep == std::string::npos ? std::string() : entry.substr(sep + 1));
  }
  // Credentials stay with the origin they were given for.
  if (!urlref::SameOrigin(next, origin)) {
    AuthorizationID.clear();
    AuthorizationPass.clear();
    AuthorizationOption = -1;
  }
  MP_DownloadStart(next, DownloadFolder, Proxy, ProxyPort, "");
}

void DownloadSocket::MP_Header401(const std::string& /*header*/) {
  ++AuthorizationCount;
  if (AuthorizationPass.empty() || AuthorizationCount > 1) {
    MP_Error(kDlAuthFailed, 0);
    return;
  }
  p_Net->Close();
  MP_DownloadStart(OriginalURL, DownloadFolder, Proxy, ProxyPort, Referer);
}
