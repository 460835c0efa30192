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
// Time limits (see Limits): each hop must have its connection within `connect`; once the
// request is out, no wait for the next received byte may exceed `nextByte`; and the answer
// must be complete within `whole` of the start, redirects included, however steadily its
// bytes arrive. An asynchronous request bounds the connection and the whole answer by its
// time-out; a synchronous one bounds the connection and each next byte by its time-out and
// the whole answer by what its caller gives. Past a limit the request fails with
// "Timeout was reached".
//
// Quitting: the destructor abandons a running request without waiting for its server and
// waits, with a bound, for the connection's worker threads. BeginQuit() makes that bound one
// deadline for every connection destroyed afterwards; a worker still running at it is left
// to run, and WorkerLeftRunning() then says so: the process must end without the libraries'
// exit clean-up, which that worker could race. Otherwise, once every connection is
// destroyed, the process may return from main or call exit at once.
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
  // How long a quit waits in all for the workers of every connection.
  static constexpr std::chrono::milliseconds kQuitWait{2000};

  enum class Kind { Asynchronous, Synchronous };

  // The time limits of one request (see above).
  struct Limits {
    std::chrono::milliseconds connect{0};   // to have a connection, for each hop
    std::chrono::milliseconds nextByte{0};  // between received bytes once the request is out
    std::chrono::milliseconds whole{0};     // for the whole answer, from the start
  };
  // `timeoutSeconds` (<= 0: 60) to connect and for the whole answer; no shorter wait for the
  // next byte.
  static Limits AsynchronousLimits(int timeoutSeconds);
  // `timeoutSeconds` (<= 0: 60) to connect and for each next byte, and `wholeTimes` times it
  // for the whole answer.
  static Limits SynchronousLimits(int timeoutSeconds, int wholeTimes = 1);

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

  // Asynchronous request ("GET" or "HEAD") with AsynchronousLimits(timeoutSeconds). A
  // request still running on this connection is abandoned (its answer is dropped).
  void Send(const std::string& method, const std::string& url,
            int timeoutSeconds = kDefaultTimeoutSeconds);

  // Synchronous request into memory; returns the body ("" on failure, see LastError()).
  std::string SendSync(const std::string& method, const std::string& url, const Limits& limits);

  // Synchronous request into the file at `filePath` (created or truncated; never through
  // a symbolic link). When the answer is complete, FileReceived is raised and true
  // returned; on failure Error is raised, false returned and the partial file removed.
  // A body of more than `maxBytes` bytes is a failure.
  bool SendSync(const std::string& method, const std::string& url, const std::string& filePath,
                const Limits& limits, int64_t maxBytes = kMaxBodyBytes);

  // Abandons a running asynchronous request: no event is raised for it.
  void Disconnect();

  // Tests only: limits for requests started afterwards that replace their own; a limit of
  // 0 ms keeps the request's own (all 0: back to normal).
  void SetLimitsForTest(const Limits& limits) { testLimits_ = limits; }
  bool Busy() const { return busy_; }

  // From now on, a destroyed connection waits for its workers only until one deadline,
  // `wait` from now, shared by every connection: a quit waits that long in all.
  static void BeginQuit(std::chrono::milliseconds wait = kQuitWait);
  // True once a destroyed connection has left a worker running past its bound.
  static bool WorkerLeftRunning();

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
  Limits testLimits_;
  bool busy_ = false;
  int64_t status_ = 0;
  std::vector<std::pair<std::string, std::string>> responseHeaders_;
  std::string lastUrl_;
  std::string lastError_;
};

}  // namespace yomi
