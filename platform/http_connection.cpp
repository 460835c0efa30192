#include "platform/http_connection.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <QMetaObject>
#include <QPointer>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/curl_init.h"
#include "platform/hosts.h"
#include "platform/safe_path.h"

namespace yomi {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Clean(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\r' && c != '\n' && c != '\0') out += c;
  return out;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

struct UrlParts {
  std::string scheme, host, port;
  bool ok = false;
};

UrlParts ParseUrl(const std::string& url) {
  UrlParts p;
  CURLU* h = curl_url();
  if (!h) return p;
  if (curl_url_set(h, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* v = nullptr;
    if (curl_url_get(h, CURLUPART_SCHEME, &v, 0) == CURLUE_OK) {
      p.scheme = Lower(v);
      curl_free(v);
    }
    v = nullptr;
    if (curl_url_get(h, CURLUPART_HOST, &v, 0) == CURLUE_OK) {
      p.host = Lower(v);
      curl_free(v);
    }
    v = nullptr;
    if (curl_url_get(h, CURLUPART_PORT, &v, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      p.port = v;
      curl_free(v);
    }
    p.ok = !p.host.empty() && (p.scheme == "http" || p.scheme == "https");
  }
  curl_url_cleanup(h);
  return p;
}

bool SameOrigin(const UrlParts& a, const UrlParts& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The trusted roots when tests added their own CA: the system bundle plus the test CAs.
std::string CaBundleWithTestCas() {
  std::vector<std::string> files = netroute::TestCaFiles();
  if (files.empty()) return {};
  std::string pem;
  for (const char* sys : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"}) {
    pem = ReadWhole(sys);
    if (!pem.empty()) break;
  }
  for (const auto& f : files) {
    if (!pem.empty() && pem.back() != '\n') pem += '\n';
    pem += ReadWhole(f);
  }
  return pem;
}

struct Request {
  std::string method;
  std::string url;
  Headers headers;
  HttpConnection::HeaderPolicy policy;
  int timeoutSeconds = HttpConnection::kDefaultTimeoutSeconds;
  std::string filePath;                      // empty: keep the body in memory
  std::shared_ptr<std::atomic<bool>> cancel;
};

struct Transfer {
  const Request* req = nullptr;
  std::string body;
  Headers headers;
  long status = 0;
  bool tooLarge = false;
  int fd = -1;
  bool fileError = false;
  bool discard = false;                     // body of a redirect answer
};

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string line(data, size * n);
  if (line.rfind("HTTP/", 0) == 0) {
    t->headers.clear();
    size_t sp = line.find(' ');
    t->status = sp == std::string::npos ? 0 : std::strtol(line.c_str() + sp + 1, nullptr, 10);
    t->discard = false;
    return size * n;
  }
  size_t colon = line.find(':');
  if (colon != std::string::npos && t->headers.size() < 500)
    t->headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  if (Lower(Trim(line.substr(0, colon == std::string::npos ? 0 : colon))) == "location" &&
      t->status >= 300 && t->status < 400)
    t->discard = true;
  return size * n;
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  if (t->discard) return len;
  if (!t->req->filePath.empty()) {
    if (t->fd < 0) {
      t->fd = OpenNoFollow(t->req->filePath, O_WRONLY | O_CREAT | O_TRUNC);
      if (t->fd < 0) {
        t->fileError = true;
        return 0;
      }
    }
    size_t done = 0;
    while (done < len) {
      ssize_t w = ::write(t->fd, data + done, len - done);
      if (w <= 0) {
        t->fileError = true;
        return 0;
      }
      done += static_cast<size_t>(w);
    }
    return len;
  }
  if (static_cast<int64_t>(t->body.size() + len) > HttpConnection::kMaxBodyBytes) {
    t->tooLarge = true;
    return 0;
  }
  t->body.append(data, len);
  return len;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return (t->req->cancel && t->req->cancel->load()) ? 1 : 0;
}

Request NewRequest(const std::string& method, const std::string& url,
                   const std::vector<std::pair<std::string, std::string>>& headers,
                   const HttpConnection::HeaderPolicy& policy, int timeoutSeconds) {
  Request req;
  req.method = method;
  req.url = url;
  req.headers = headers;
  req.policy = policy;
  req.timeoutSeconds = timeoutSeconds > 0 ? timeoutSeconds : HttpConnection::kDefaultTimeoutSeconds;
  return req;
}

HttpConnection::Result Perform(const Request& req) {
  GlobalCurlInit();
  HttpConnection::Result result;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(req.timeoutSeconds > 0 ? req.timeoutSeconds
                                                                    : HttpConnection::kDefaultTimeoutSeconds);
  const UrlParts first = ParseUrl(req.url);
  const std::string caBundle = CaBundleWithTestCas();
  std::string url = req.url;
  std::string method = req.method.empty() ? "GET" : req.method;
  Transfer t;
  t.req = &req;

  for (int hop = 0; hop <= HttpConnection::kMaxRedirects; ++hop) {
    const UrlParts parts = ParseUrl(url);
    if (!parts.ok) {
      result.error = "unsupported or malformed URL";
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.error = "timed out";
      break;
    }
    CURL* easy = curl_easy_init();
    if (!easy) {
      result.error = "out of memory";
      break;
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(left.count()));
    curl_blob blob{};
    if (!caBundle.empty()) {
      blob.data = const_cast<char*>(caBundle.data());
      blob.len = caBundle.size();
      blob.flags = CURL_BLOB_NOCOPY;
      curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl_slist* connectTo = nullptr;
    if (auto port = netroute::RoutedPort(parts.host)) {
      std::string entry = parts.host + "::127.0.0.1:" + std::to_string(*port);
      connectTo = curl_slist_append(connectTo, entry.c_str());
      curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo);
    }
    if (method == "HEAD") curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    curl_slist* headerList = nullptr;
    for (const auto& [name, value] : req.headers) {
      bool send = true;
      if (hop > 0) {
        if (req.policy) {
          send = req.policy(name, url);
        } else {
          const std::string ln = Lower(name);
          if (ln == "cookie" || ln == "authorization") send = SameOrigin(first, parts);
        }
      }
      if (!send) continue;
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      headerList = curl_slist_append(headerList, line.c_str());
    }
    if (headerList) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);

    t.body.clear();
    t.headers.clear();
    t.status = 0;
    t.discard = false;
    CURLcode rc = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    std::string next;
    if (rc == CURLE_OK && status >= 300 && status < 400) {
      char* redirect = nullptr;
      if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
        next = redirect;
    }
    curl_easy_cleanup(easy);
    curl_slist_free_all(headerList);
    curl_slist_free_all(connectTo);

    result.url = url;
    result.status = status;
    if (rc != CURLE_OK) {
      if (t.tooLarge)
        result.error = "response body larger than 32 MiB";
      else if (t.fileError)
        result.error = "cannot write the file";
      else if (req.cancel && req.cancel->load())
        result.error = "cancelled";
      else
        result.error = curl_easy_strerror(rc);
      break;
    }
    if (!next.empty()) {
      if (hop == HttpConnection::kMaxRedirects) {
        result.error = "too many redirects";
        break;
      }
      if (status == 303 && method != "HEAD") method = "GET";
      url = next;
      continue;
    }
    result.body = std::move(t.body);
    result.headers = std::move(t.headers);
    break;
  }
  if (t.fd >= 0) ::close(t.fd);
  if (!req.filePath.empty() && result.error.empty() && t.fd < 0) {
    // An empty body still gives an (empty) file.
    int fd = OpenNoFollow(req.filePath, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
      result.error = "cannot write the file";
    else
      ::close(fd);
  }
  if (!req.filePath.empty() && !result.error.empty() && t.fd >= 0) std::remove(req.filePath.c_str());
  return result;
}

}  // namespace

// Shared between a connection and its workers: a worker posts its result only while the
// connection is alive.
struct HttpConnectionRelay {
  std::mutex mu;
  HttpConnection* conn = nullptr;
};

HttpConnection::HttpConnection(QObject* parent)
    : QObject(parent), generation_(std::make_shared<std::atomic<uint64_t>>(0)) {
  relay_ = std::make_shared<HttpConnectionRelay>();
  relay_->conn = this;
}

HttpConnection::~HttpConnection() {
  {
    std::lock_guard<std::mutex> lock(relay_->mu);
    relay_->conn = nullptr;
  }
  if (cancel_) cancel_->store(true);
}

void HttpConnection::RequestHeader(const std::string& name, const std::string& value) {
  const std::string n = Clean(name), v = Clean(value);
  if (n.empty()) return;
  for (auto& h : headers_) {
    if (Lower(h.first) == Lower(n)) {
      h.second = v;
      return;
    }
  }
  headers_.emplace_back(n, v);
}

void HttpConnection::ClearRequestHeaders() { headers_.clear(); }

std::string HttpConnection::ResponseHeader(const std::string& name) const {
  const std::string ln = Lower(name);
  for (const auto& h : responseHeaders_)
    if (Lower(h.first) == ln) return h.second;
  return {};
}

void HttpConnection::Disconnect() {
  generation_->fetch_add(1);
  if (cancel_) cancel_->store(true);
  cancel_.reset();
  busy_ = false;
}

void HttpConnection::Send(const std::string& method, const std::string& url, int timeoutSeconds) {
  Disconnect();
  GlobalCurlInit();
  auto req = std::make_shared<Request>(NewRequest(method, url, headers_, policy_, timeoutSeconds));
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  req->cancel = cancel_;
  const uint64_t gen = generation_->load();
  busy_ = true;
  std::shared_ptr<HttpConnectionRelay> relay = relay_;
  std::thread([req, relay, gen]() {
    Result r = Perform(*req);
    std::lock_guard<std::mutex> lock(relay->mu);
    HttpConnection* conn = relay->conn;
    if (!conn) return;
    QMetaObject::invokeMethod(
        conn,
        [conn, r = std::move(r), gen]() {
          if (conn->generation_->load() != gen) return;  // abandoned
          conn->Finish(r);
        },
        Qt::QueuedConnection);
  }).detach();
}

void HttpConnection::Record(const Result& r) {
  status_ = r.status;
  responseHeaders_ = r.headers;
  lastUrl_ = r.url;
  lastError_ = r.error;
}

void HttpConnection::Finish(const Result& r) {
  busy_ = false;
  cancel_.reset();
  Record(r);
  if (!r.error.empty()) {
    emit Error(r.error);
    return;
  }
  emit ContentReceived(r.url, r.status, r.body);
}

std::string HttpConnection::SendSync(const std::string& method, const std::string& url,
                                     int timeoutSeconds) {
  Result r = Perform(NewRequest(method, url, headers_, policy_, timeoutSeconds));
  Record(r);
  if (!r.error.empty()) {
    emit Error(r.error);
    return {};
  }
  return r.body;
}

bool HttpConnection::SendSync(const std::string& method, const std::string& url,
                              const std::string& filePath, int timeoutSeconds) {
  Request req = NewRequest(method, url, headers_, policy_, timeoutSeconds);
  req.filePath = filePath;
  if (filePath.empty()) {
    lastError_ = "no file";
    emit Error(lastError_);
    return false;
  }
  Result r = Perform(req);
  Record(r);
  if (!r.error.empty()) {
    emit Error(r.error);
    return false;
  }
  emit FileReceived(r.url, r.status, filePath);
  return true;
}

}  // namespace yomi
