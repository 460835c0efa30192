#include "platform/http_connection.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/curl_init.h"
#include "platform/hosts.h"
#include "platform/safe_path.h"

namespace yomi {

// The curl handles of one connection, kept between its requests: the easy handle keeps the
// TLS sessions, the multi handle it runs in keeps the open connections, the certificate
// store and the resolved names. Shared by the connection and its workers; a request that
// finds the pair in use (an abandoned one still winding down) runs on a fresh pair.
struct HttpHandleSlot {
  struct Pair {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
  };

  ~HttpHandleSlot() { Free(idle); }

  Pair Take() {
    {
      std::lock_guard<std::mutex> lock(mu);
      if (idle.easy) {
        Pair p = idle;
        idle = {};
        return p;
      }
    }
    Pair p{curl_multi_init(), curl_easy_init()};
    if (!p.multi || !p.easy) {
      Free(p);
      return {};
    }
    return p;
  }

  // Keeps the pair for the next request while the connection lives and none is kept yet.
  void Give(Pair p) {
    {
      std::lock_guard<std::mutex> lock(mu);
      if (open && !idle.easy) {
        idle = p;
        return;
      }
    }
    Free(p);
  }

  // The connection is gone: nothing is kept any more.
  void Close() {
    Pair p;
    {
      std::lock_guard<std::mutex> lock(mu);
      open = false;
      p = idle;
      idle = {};
    }
    Free(p);
  }

  static void Free(Pair p) {
    if (p.easy) curl_easy_cleanup(p.easy);
    if (p.multi) curl_multi_cleanup(p.multi);  // closes the kept connections
  }

  std::mutex mu;
  Pair idle;
  bool open = true;
};

// What a connection holds of its running asynchronous request: abandoning it wakes the
// worker at once instead of at its next poll.
struct HttpTransferControl {
  std::atomic<bool> cancel{false};
  std::mutex mu;
  CURLM* multi = nullptr;  // while the worker runs the request

  void Cancel() {
    cancel.store(true);
    std::lock_guard<std::mutex> lock(mu);
    if (multi) curl_multi_wakeup(multi);
  }
};

namespace {

using Clock = std::chrono::steady_clock;

// The process-wide state of a quit: the one deadline every destroyed connection waits until
// (none before BeginQuit), and whether a worker was left running past its bound.
struct QuitState {
  std::mutex mu;
  std::optional<Clock::time_point> deadline;
  std::atomic<bool> workerLeft{false};
};

QuitState& Quit() {
  static QuitState* state = new QuitState;  // never destroyed: a left worker may outlive exit's destructors
  return *state;
}

}  // namespace

// The worker threads of a connection's asynchronous requests. The connection waits for them
// when it goes, so that once every connection is gone no thread of ours touches curl or
// OpenSSL: the process may then end at once while the library cleans up at exit. A worker
// counts as finished only after it has let go of everything it held (handles, TLS state).
class HttpWorkers {
 public:
  // An abandoned request winds down in milliseconds; the wait only bounds a worker caught
  // in something slower, so that a quit never hangs. During a quit the shared deadline
  // bounds it instead.
  ~HttpWorkers() {
    Clock::time_point deadline = Clock::now() + HttpConnection::kQuitWait;
    {
      std::lock_guard<std::mutex> lock(Quit().mu);
      if (Quit().deadline) deadline = std::min(deadline, *Quit().deadline);
    }
    JoinAll(deadline);
  }

  void Start(std::function<void()> body) {
    JoinFinished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([finished = finished_, done, body = std::move(body)]() mutable {
      body();
      body = nullptr;  // the request's last references go here, before it counts as done
      std::lock_guard<std::mutex> lock(finished->mu);
      done->store(true);
      finished->cv.notify_all();
    });
    workers_.push_back({std::move(thread), std::move(done)});
  }

 private:
  // Signalled each time a worker finishes; shared with the workers, which may outlive this.
  struct Finished {
    std::mutex mu;
    std::condition_variable cv;
  };
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  // Waits until `deadline` at most for every worker to finish and joins them; one still
  // running then is left to end on its own, and the quit is told.
  void JoinAll(Clock::time_point deadline) {
    {
      std::unique_lock<std::mutex> lock(finished_->mu);
      finished_->cv.wait_until(lock, deadline, [this] {
        return std::all_of(workers_.begin(), workers_.end(), [](const Worker& w) { return w.done->load(); });
      });
    }
    for (auto& w : workers_) {
      if (w.done->load()) {
        w.thread.join();
      } else {
        w.thread.detach();
        Quit().workerLeft.store(true);
      }
    }
    workers_.clear();
  }

  void JoinFinished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::shared_ptr<Finished> finished_ = std::make_shared<Finished>();
  std::vector<Worker> workers_;
};

void HttpConnection::BeginQuit(std::chrono::milliseconds wait) {
  std::lock_guard<std::mutex> lock(Quit().mu);
  if (!Quit().deadline) Quit().deadline = Clock::now() + wait;
}

bool HttpConnection::WorkerLeftRunning() { return Quit().workerLeft.load(); }

HttpConnection::Limits HttpConnection::AsynchronousLimits(int timeoutSeconds) {
  const std::chrono::milliseconds t(1000LL * (timeoutSeconds > 0 ? timeoutSeconds : kDefaultTimeoutSeconds));
  return {t, t, t};
}

HttpConnection::Limits HttpConnection::SynchronousLimits(int timeoutSeconds, int wholeTimes) {
  const std::chrono::milliseconds t(1000LL * (timeoutSeconds > 0 ? timeoutSeconds : kDefaultTimeoutSeconds));
  return {t, t, t * std::max(wholeTimes, 1)};
}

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

std::string SizeText(int64_t bytes) {
  constexpr int64_t kMiB = 1024 * 1024;
  if (bytes >= 1024 * kMiB && bytes % (1024 * kMiB) == 0) return std::to_string(bytes / (1024 * kMiB)) + " GiB";
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// ---- trusted roots ----
//
// The certificate store is built from one PEM file, so that a kept handle builds it once
// and keeps it for every later connection (curl caches a store only when it comes from a
// CA file alone, without a CA folder).

// The system bundle curl was built with; "" when there is none as a file.
const std::string& SystemBundle() {
  static const std::string path = [] {
    std::string found;
    if (CURL* probe = curl_easy_init()) {
      char* p = nullptr;
      if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &p) == CURLE_OK && p) found = p;
      curl_easy_cleanup(probe);
    }
    std::vector<std::string> candidates{found, "/etc/ssl/certs/ca-certificates.crt",
                                        "/etc/pki/tls/certs/ca-bundle.crt"};
    for (const auto& c : candidates)
      if (!c.empty() && ::access(c.c_str(), R_OK) == 0) return c;
    return std::string();
  }();
  return path;
}

// The system bundle plus the test CAs, written once per set of test CAs to a private
// temporary file that goes away with the process. Never destroyed: a worker may still ask
// while the process ends.
class TestBundles {
 public:
  static TestBundles& Get() {
    static TestBundles* bundles = [] {
      auto* b = new TestBundles;
      std::atexit([] { Get().RemoveFiles(); });
      return b;
    }();
    return *bundles;
  }
  void RemoveFiles() {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& [key, path] : files_) ::unlink(path.c_str());
  }
  std::string For(const std::vector<std::string>& cas) {
    std::string key;
    for (const auto& f : cas) key += f + '\n';
    std::lock_guard<std::mutex> lock(mu_);
    auto it = files_.find(key);
    if (it != files_.end()) return it->second;
    std::string pem = SystemBundle().empty() ? std::string() : ReadWhole(SystemBundle());
    for (const auto& f : cas) {
      if (!pem.empty() && pem.back() != '\n') pem += '\n';
      pem += ReadWhole(f);
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/yomi-ca-XXXXXX";
    int fd = ::mkstemp(path.data());
    if (fd < 0) return {};
    size_t done = 0;
    while (done < pem.size()) {
      ssize_t w = ::write(fd, pem.data() + done, pem.size() - done);
      if (w <= 0) break;
      done += static_cast<size_t>(w);
    }
    ::close(fd);
    if (done != pem.size()) {
      ::unlink(path.c_str());
      return {};
    }
    files_.emplace(key, path);
    return path;
  }

 private:
  std::mutex mu_;
  std::map<std::string, std::string> files_;
};

void SetTrustedRoots(CURL* easy) {
  const std::vector<std::string> cas = netroute::TestCaFiles();
  const std::string file = cas.empty() ? SystemBundle() : TestBundles::Get().For(cas);
  if (file.empty()) return;  // curl's own defaults
  curl_easy_setopt(easy, CURLOPT_CAINFO, file.c_str());
  curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr));
}

struct Request {
  HttpConnection::Kind kind = HttpConnection::Kind::Synchronous;
  std::string method;
  std::string url;
  Headers headers;
  HttpConnection::HeaderPolicy policy;
  HttpConnection::Limits limits;
  std::string filePath;                          // empty: keep the body in memory
  int64_t maxFileBytes = HttpConnection::kMaxBodyBytes;
  std::shared_ptr<HttpTransferControl> control;  // asynchronous requests only
};

struct Transfer {
  const Request* req = nullptr;
  std::string body;
  Headers headers;
  long status = 0;
  bool tooLarge = false;
  int fd = -1;
  // Bytes of the body in the file. Only the final answer of a request writes (the body of a
  // redirect answer is discarded, and a failed hop ends the request), so this counts the
  // final answer's body alone and needs no reset between hops.
  int64_t written = 0;
  bool fileError = false;
  bool discard = false;                     // body of a redirect answer
  bool sent = false;                        // the request went out on a connection
  Clock::time_point lastByte;               // of the answer, or when the request went out
};

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->lastByte = Clock::now();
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
  t->lastByte = Clock::now();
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
    if (t->written + static_cast<int64_t>(len) > t->req->maxFileBytes) {
      t->tooLarge = true;
      return 0;
    }
    t->written += static_cast<int64_t>(len);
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

// Called once the connection stands (new or kept), right before the request is sent: from
// here on the inactivity limit counts.
int OnRequestReady(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  t->sent = true;
  t->lastByte = Clock::now();
  return CURL_PREREQFUNC_OK;
}

Request NewRequest(HttpConnection::Kind kind, const std::string& method, const std::string& url,
                   const std::vector<std::pair<std::string, std::string>>& headers,
                   const HttpConnection::HeaderPolicy& policy, const HttpConnection::Limits& limits,
                   const HttpConnection::Limits& testLimits) {
  Request req;
  req.kind = kind;
  req.method = method;
  req.url = url;
  req.headers = headers;
  req.policy = policy;
  req.limits = limits;
  if (testLimits.connect.count() > 0) req.limits.connect = testLimits.connect;
  if (testLimits.nextByte.count() > 0) req.limits.nextByte = testLimits.nextByte;
  if (testLimits.whole.count() > 0) req.limits.whole = testLimits.whole;
  return req;
}

using std::chrono::milliseconds;

// Runs the added easy handle to its end. Returns its result, CURLE_OPERATION_TIMEDOUT when
// no byte came within `nextByteLimit` or the answer was not complete at `deadline`, and
// CURLE_ABORTED_BY_CALLBACK when the request was abandoned.
CURLcode RunTransfer(CURLM* multi, Transfer& t, milliseconds nextByteLimit, Clock::time_point deadline) {
  const auto* control = t.req->control.get();
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    if (!running) break;
    if (control && control->cancel.load()) return CURLE_ABORTED_BY_CALLBACK;
    const auto now = Clock::now();
    if (now >= deadline) return CURLE_OPERATION_TIMEDOUT;
    auto wait = std::min(milliseconds(1000), std::chrono::ceil<milliseconds>(deadline - now));
    if (t.sent) {
      const auto idle = std::chrono::duration_cast<milliseconds>(now - t.lastByte);
      if (idle >= nextByteLimit) return CURLE_OPERATION_TIMEDOUT;
      wait = std::min(wait, nextByteLimit - idle);
    }
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()) + 1, nullptr);
    if (control && control->cancel.load()) return CURLE_ABORTED_BY_CALLBACK;
  }
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(multi, &left))
    if (m->msg == CURLMSG_DONE) return m->data.result;
  return CURLE_OK;
}

HttpConnection::Result Perform(const Request& req, HttpHandleSlot& slot) {
  GlobalCurlInit();
  HttpConnection::Result result;
  const bool async = req.kind == HttpConnection::Kind::Asynchronous;
  // However steadily its bytes trickle in, the answer must be complete by then.
  const Clock::time_point deadline = Clock::now() + req.limits.whole;
  const UrlParts first = ParseUrl(req.url);
  std::string url = req.url;
  std::string method = req.method.empty() ? "GET" : req.method;
  Transfer t;
  t.req = &req;

  HttpHandleSlot::Pair handle = slot.Take();
  if (!handle.easy) {
    result.error = "out of memory";
    return result;
  }
  if (req.control) {
    std::lock_guard<std::mutex> lock(req.control->mu);
    req.control->multi = handle.multi;
  }
  CURL* easy = handle.easy;

  for (int hop = 0; hop <= HttpConnection::kMaxRedirects; ++hop) {
    const UrlParts parts = hop == 0 ? first : ParseUrl(url);
    if (!parts.ok) {
      result.error = "unsupported or malformed URL";
      break;
    }
    // A reset keeps the handle's connections, TLS sessions and certificate store.
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.limits.connect.count()));
    // An abandoned request never waits for a name still being resolved.
    if (async) curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    SetTrustedRoots(easy);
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
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnRequestReady);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &t);

    t.body.clear();
    t.headers.clear();
    t.status = 0;
    t.discard = false;
    t.sent = false;
    t.lastByte = Clock::now();
    CURLcode rc = CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(handle.multi, easy) == CURLM_OK) {
      rc = RunTransfer(handle.multi, t, req.limits.nextByte, deadline);
      // Removing a handle whose answer is incomplete closes its connection; a finished one
      // stays in the cache for the next request.
      curl_multi_remove_handle(handle.multi, easy);
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    std::string next;
    if (rc == CURLE_OK && status >= 300 && status < 400) {
      char* redirect = nullptr;
      if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
        next = redirect;
    }
    // The lists are only read while the request runs.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    curl_easy_setopt(easy, CURLOPT_CONNECT_TO, static_cast<curl_slist*>(nullptr));
    curl_slist_free_all(headerList);
    curl_slist_free_all(connectTo);

    result.url = url;
    result.status = status;
    if (rc != CURLE_OK) {
      if (t.tooLarge)
        result.error = "response body larger than " +
                       SizeText(req.filePath.empty() ? HttpConnection::kMaxBodyBytes : req.maxFileBytes);
      else if (t.fileError)
        result.error = "cannot write the file";
      else if (rc == CURLE_ABORTED_BY_CALLBACK)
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
  if (req.control) {
    std::lock_guard<std::mutex> lock(req.control->mu);
    req.control->multi = nullptr;
  }
  slot.Give(handle);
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
    : QObject(parent),
      generation_(std::make_shared<std::atomic<uint64_t>>(0)),
      slot_(std::make_shared<HttpHandleSlot>()),
      workers_(std::make_unique<HttpWorkers>()) {
  relay_ = std::make_shared<HttpConnectionRelay>();
  relay_->conn = this;
}

HttpConnection::~HttpConnection() {
  {
    std::lock_guard<std::mutex> lock(relay_->mu);
    relay_->conn = nullptr;
  }
  if (control_) control_->Cancel();
  slot_->Close();
  workers_.reset();  // waits for the workers, abandoned ones included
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
  if (control_) control_->Cancel();
  control_.reset();
  busy_ = false;
}

void HttpConnection::Send(const std::string& method, const std::string& url, int timeoutSeconds) {
  Disconnect();
  GlobalCurlInit();
  auto req = std::make_shared<Request>(NewRequest(Kind::Asynchronous, method, url, headers_, policy_,
                                                  AsynchronousLimits(timeoutSeconds), testLimits_));
  control_ = std::make_shared<HttpTransferControl>();
  req->control = control_;
  const uint64_t gen = generation_->load();
  busy_ = true;
  std::shared_ptr<HttpConnectionRelay> relay = relay_;
  std::shared_ptr<HttpHandleSlot> slot = slot_;
  workers_->Start([req, relay, slot, gen]() {
    Result r = Perform(*req, *slot);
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
  });
}

void HttpConnection::Record(const Result& r) {
  status_ = r.status;
  responseHeaders_ = r.headers;
  lastUrl_ = r.url;
  lastError_ = r.error;
}

void HttpConnection::Finish(const Result& r) {
  busy_ = false;
  control_.reset();
  Record(r);
  if (!r.error.empty()) {
    emit Error(r.error);
    return;
  }
  emit ContentReceived(r.url, r.status, r.body);
}

std::string HttpConnection::SendSync(const std::string& method, const std::string& url,
                                     const Limits& limits) {
  Result r = Perform(NewRequest(Kind::Synchronous, method, url, headers_, policy_, limits, testLimits_), *slot_);
  Record(r);
  if (!r.error.empty()) {
    emit Error(r.error);
    return {};
  }
  return r.body;
}

bool HttpConnection::SendSync(const std::string& method, const std::string& url,
                              const std::string& filePath, const Limits& limits, int64_t maxBytes) {
  Request req = NewRequest(Kind::Synchronous, method, url, headers_, policy_, limits, testLimits_);
  req.filePath = filePath;
  req.maxFileBytes = maxBytes;
  if (filePath.empty()) {
    lastError_ = "no file";
    emit Error(lastError_);
    return false;
  }
  Result r = Perform(req, *slot_);
  Record(r);
  if (!r.error.empty()) {
    emit Error(r.error);
    return false;
  }
  emit FileReceived(r.url, r.status, filePath);
  return true;
}

}  // namespace yomi
