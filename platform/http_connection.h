// The program's HTTP client connection, on libcurl.
//
// Asynchronous: Send() runs the request on a worker thread and raises ContentReceived (or
// Error) on the thread that owns the connection, through its event loop.
// Synchronous: SendSync() blocks the calling thread until the answer is complete; the
// file form then raises FileReceived before it returns.
//
// A connection keeps its network connections (and their TLS sessions) open between
// requests and sends a later request to the same scheme, host and port on the kept one; the
// trusted certificate store is built once and kept with them. A kept connection the server
// has closed is replaced by a new one, and a request whose kept connection fails before any
// byte of an answer arrives goes out once more on a new connection.
//
// Time limits: `timeoutSeconds` (<= 0: 60) bounds the wait for a connection. An asynchronous
// answer must then be complete `timeoutSeconds` after Send(), however steadily its bytes
// arrive. A synchronous request instead bounds every wait for the next received byte once
// the request is out, and the transfer as a whole has no limit, so a large file on a slow
// but steady link completes.
//
// Quitting: the destructor abandons a running request without waiting for its server and
// waits (briefly, with a bound) for the connection's worker threads. Once every connection
// is destroyed the process may return from main or call exit at once.
//
// Every https request verifies the certificate chain (system store plus the test CAs of
// platform/hosts.h) and the host name; only http and https are requested, redirects
// included (at most 10 of them, followed here so that each hop's headers can be checked).
// A body kept in memory stops at 32 MiB; a file body stops at the caller's limit and is
// written without following links. Past a limit the request fails.
// No Accept-Encoding is sent unless a request header asks for it.
#pragma once
#include <QObject>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace yomi {

struct HttpConnectionRelay;
struct HttpHandleSlot;
struct HttpTransferControl;
class HttpWorkers;

class HttpConnection : public QObject {
  Q_OBJECT
 public:
  static constexpr int64_t kMaxBodyBytes = 32LL * 1024 * 1024;
  static constexpr int kDefaultTimeoutSeconds = 60;
  static constexpr int kMaxRedirects = 10;

  explicit HttpConnection(QObject* parent = nullptr);
  ~HttpConnection() override;

  // Request headers sent with every following request until cleared. Setting a name again
  // replaces its value (names compare case-insensitively). CR, LF and NUL in a name or
  // value are dropped.
  void RequestHeader(const std::string& name, const std::string& value);
  void ClearRequestHeaders();
  const std::vector<std::pair<std::string, std::string>>& RequestHeaders() const { return headers_; }

  // Which request headers go to a redirect target. Called for each header and each hop
  // after the first with the header's name and the hop's absolute URL; false drops the
  // header on that hop. By default Cookie and Authorization go only to the first URL's
  // scheme, host and port; every other header goes everywhere.
  using HeaderPolicy = std::function<bool(const std::string& name, const std::string& url)>;
  void SetRedirectHeaderPolicy(HeaderPolicy policy) { policy_ = std::move(policy); }

  // Asynchronous request ("GET" or "HEAD"). A request still running on this connection is
  // abandoned (its answer is dropped). timeoutSeconds <= 0 means 60 (see above).
  void Send(const std::string& method, const std::string& url,
            int timeoutSeconds = kDefaultTimeoutSeconds);

  // Synchronous request into memory; returns the body ("" on failure, see LastError()).
  // timeoutSeconds <= 0 means 60.
  std::string SendSync(const std::string& method, const std::string& url, int timeoutSeconds);

  // Synchronous request into the file at `filePath` (created or truncated; never through
  // a symbolic link). When the answer is complete, FileReceived is raised and true
  // returned; on failure Error is raised, false returned and the partial file removed.
  // A body of more than `maxBytes` bytes is a failure.
  bool SendSync(const std::string& method, const std::string& url, const std::string& filePath,
                int timeoutSeconds, int64_t maxBytes = kMaxBodyBytes);

  // Abandons a running asynchronous request: no event is raised for it.
  void Disconnect();

  // Tests only: the time limit of requests started afterwards, instead of their
  // timeoutSeconds (0 ms: back to that): the whole answer of an asynchronous request, the
  // wait for each next byte of a synchronous one. The wait for a connection keeps timeoutSeconds.
  void SetTimeLimitForTest(std::chrono::milliseconds limit) { testLimit_ = limit; }
  bool Busy() const { return busy_; }

  // Of the last completed request (the final answer after redirects).
  int64_t HTTPStatusCode() const { return status_; }
  std::string ResponseHeader(const std::string& name) const;  // "" when absent
  const std::string& LastURL() const { return lastUrl_; }
  const std::string& LastError() const { return lastError_; }

  // One finished exchange, as the worker produced it. Public for the implementation.
  struct Result {
    std::string url;                 // final URL after redirects
    int64_t status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // of the final answer
    std::string error;               // empty on success
  };

 signals:
  void ContentReceived(const std::string& url, int64_t httpStatus, const std::string& content);
  void FileReceived(const std::string& url, int64_t httpStatus, const std::string& filePath);
  void Error(const std::string& message);

 private:
  void Record(const Result& r);  // keeps what the accessors above report
  void Finish(const Result& r);
  std::vector<std::pair<std::string, std::string>> headers_;
  HeaderPolicy policy_;
  std::shared_ptr<std::atomic<uint64_t>> generation_;
  std::shared_ptr<HttpTransferControl> control_;   // of the running asynchronous request
  std::shared_ptr<HttpConnectionRelay> relay_;
  std::shared_ptr<HttpHandleSlot> slot_;           // the kept curl handles
  std::unique_ptr<HttpWorkers> workers_;           // threads of the asynchronous requests
  std::chrono::milliseconds testLimit_{0};
  bool busy_ = false;
  int64_t status_ = 0;
  std::vector<std::pair<std::string, std::string>> responseHeaders_;
  std::string lastUrl_;
  std::string lastError_;
};

}  // namespace yomi
