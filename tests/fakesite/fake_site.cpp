#include "fakesite/fake_site.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <zlib.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/hosts.h"
#include "support/test_ca.h"

#ifndef YOMI_TEST_DATA_DIR
#error "YOMI_TEST_DATA_DIR must name the tests folder"
#endif

namespace yomi::fakesite {
namespace {

// The connections the site has accepted on `port`: the sockets of this process whose own end
// is that port. httplib keeps them to itself; `f` gets each one's descriptor and the port of
// its other end.
void ForEachServedConnection(int port, const std::function<void(int fd, int peerPort)>& f) {
  // Scans this process's open descriptors through /proc; without it the function does nothing.
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return;
  while (const dirent* e = ::readdir(fds)) {
    const int fd = std::atoi(e->d_name);
    // atoi gives 0 for "." and "..", so they are skipped along with the standard streams; the
    // directory's own descriptor is skipped too.
    if (fd <= 2 || fd == ::dirfd(fds)) continue;
    sockaddr_storage own{}, peer{};
    socklen_t ownLen = sizeof own, peerLen = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownLen) != 0 || own.ss_family != AF_INET ||
        ntohs(reinterpret_cast<const sockaddr_in*>(&own)->sin_port) != port)
      continue;
    // The listening socket also has the site's port as its own end but no peer, so getpeername
    // fails and it is never passed to f.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 || peer.ss_family != AF_INET) continue;
    f(fd, ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port));
  }
  ::closedir(fds);
}

// Lower-cases ASCII letters only; bytes of multibyte UTF-8 characters pass unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ContainsCI(std::string_view hay, std::string_view needle) {
  // An empty needle matches everything, so an empty search word hits every work.
  if (needle.empty()) return true;
  return Lower(hay).find(Lower(needle)) != std::string::npos;
}

std::string JsonText(const nlohmann::json& j) {
  // Compact output; invalid UTF-8 is replaced instead of throwing.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Strings come back as their text and other JSON values as their JSON text, so a number 5 gives
// "5"; a missing key or a non-object gives "".
std::string MemberText(const nlohmann::json& rec, const char* key) {
  if (!rec.is_object() || !rec.contains(key)) return "";
  const auto& v = rec[key];
  if (v.is_string()) return v.get<std::string>();
  return JsonText(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------
std::string Request::Header(std::string_view name) const {
  // Names compare case-insensitively and the first match wins; "" is returned both for a missing
  // header and an empty one, which HasHeader tells apart.
  for (const auto& [k, v] : headers)
    if (Lower(k) == Lower(name)) return v;
  return "";
}
bool Request::HasHeader(std::string_view name) const {
  for (const auto& kv : headers)
    if (Lower(kv.first) == Lower(name)) return true;
  return false;
}
std::string Request::Param(std::string_view key) const {
  auto it = params.find(std::string(key));
  return it == params.end() ? std::string() : it->second;
}
bool Request::HasParam(std::string_view key) const { return params.count(std::string(key)) > 0; }

// ---------------------------------------------------------------------------------------
struct FakeSite::Impl {
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;

  mutable std::mutex mu;
  std::condition_variable released;  // wakes held requests when the site stops
  bool stopping = false;
  int64_t nextSeq = 1;
  std::vector<Request> log;
  // Handlers keyed by lower-cased host and case-sensitive path; a later registration replaces an
  // earlier one.
  std::map<std::pair<std::string, std::string>, Handler> exact;
  // Kept in registration order; Dispatch picks the longest matching prefix.
  std::vector<std::tuple<std::string, std::string, Handler>> prefixes;
  std::map<std::pair<std::string, std::string>, Fault> faults;
  std::map<std::pair<std::string, std::string>, std::chrono::milliseconds> delays;
  std::vector<nlohmann::json> generalWorks, adultWorks;
  // Fixed API text per adult flag; when present it replaces the answer built from the registered
  // works.
  std::map<bool, std::string> apiAnswers;
};

std::vector<std::string> FakeSite::Hosts() {
  // The maker's notice host is not among them: it speaks plain HTTP, which a TLS server
  // would only stall.
  return {hosts::kNarouGeneral, hosts::kNarouAdult, hosts::kNarouApi,  hosts::kNarouLogin,
          hosts::kNarouDomain,  "noc.syosetu.com",  hosts::kKakuyomu,  hosts::kPdfService};
}

FakeSite::FakeSite() : impl_(std::make_unique<Impl>()) {
  const test::TestCaMaterial& tls = test::TestCa();
  impl_->server = std::make_unique<httplib::SSLServer>(tls.serverCertPath.c_str(),
                                                       tls.serverKeyPath.c_str());
  if (!impl_->server->is_valid()) throw std::runtime_error("fake site: TLS server not valid");
  auto& srv = *impl_->server;
  // A kept connection stays open as long as the tests wait for anything, so that however
  // slowly a busy machine goes from one request to the next, they share it as they would on
  // a real site. Each kept connection holds a worker: there are enough for every connection
  // a window keeps at once. Stopping the site ends them.
  srv.set_keep_alive_timeout(test::kEventuallyMs / 1000);
  // 64 workers, since every kept connection holds one until it closes.
  srv.new_task_queue = [] { return new httplib::ThreadPool(64); };
  // A client may keep one connection for as many requests as it likes, as the real sites let it.
  srv.set_keep_alive_max_count(100000);
  // On a busy machine a handshake or a request can take seconds: the site waits for a slow
  // client as long as the tests wait for the site, or it would fail a correct program.
  srv.set_read_timeout(test::kEventuallyMs / 1000);
  srv.set_write_timeout(test::kEventuallyMs / 1000);
  // Runs on a server worker for every method registered below: it records the request, asks
  // Dispatch for the reply and writes it back.
  auto entry = [this](const httplib::Request& hreq, httplib::Response& hres) {
    Request req;
    req.at = std::chrono::steady_clock::now();
    req.method = hreq.method;
    // Strips a port from Host, except when a ']' shows an IPv6 literal whose colons are part of
    // the address; "Example.COM:443" becomes "example.com".
    std::string host = Lower(hreq.get_header_value("Host"));
    if (auto colon = host.rfind(':'); colon != std::string::npos && host.find(']') == std::string::npos)
      host.resize(colon);
    req.host = host;
    req.target = hreq.target;
    req.path = hreq.path;
    req.body = hreq.body;
    req.clientPort = hreq.remote_port;
    for (const auto& [k, v] : hreq.headers) req.headers.emplace_back(k, v);
    for (const auto& [k, v] : hreq.params) req.params.emplace(k, v);
    {
      // The request is logged before it is answered, so a held or delayed request is already
      // counted by RequestCount and WaitForRequests.
      std::lock_guard<std::mutex> lock(impl_->mu);
      req.seq = impl_->nextSeq++;
      impl_->log.push_back(req);
    }
    Reply reply = Dispatch(req);
    hres.status = reply.status;
    for (const auto& [k, v] : reply.headers) hres.set_header(k, v);
    // A client that asks for the connection to close ("Connection: Close") gets it closed
    // once it has its answer, as from any server: httplib only honours the request in lower
    // case and would keep the connection, and a client that reads to the close would wait.
    // The answer's releaser runs once httplib has written it.
    if (Lower(hreq.get_header_value("Connection")) == "close") {
      hres.set_header("Connection", "close");
      // Shuts down only the connection whose peer port is the requesting client's.
      auto close = [port = port_, peer = hreq.remote_port](bool) {
        ForEachServedConnection(port, [peer](int fd, int peerPort) {
          if (peerPort == peer) ::shutdown(fd, SHUT_RDWR);
        });
      };
      // The provider runs after this lambda returns, so the body is owned by a shared pointer the
      // provider keeps.
      auto body = std::make_shared<std::string>(std::move(reply.body));
      if (body->empty()) {
        // httplib cannot provide an empty body of a stated length: it goes as no chunks.
        hres.set_chunked_content_provider(
            reply.contentType,
            [](size_t, httplib::DataSink& sink) {
              sink.done();
              return true;
            },
            close);
      } else {
        hres.set_content_provider(
            body->size(), reply.contentType,
            [body](size_t offset, size_t length, httplib::DataSink& sink) {
              return sink.write(body->data() + offset, length);
            },
            close);
      }
    } else {
      hres.set_content(reply.body, reply.contentType);
    }
  };
  srv.Get(".*", entry);
  srv.Post(".*", entry);
  srv.Put(".*", entry);
  srv.Delete(".*", entry);
  // The port is chosen by the system; it is also what the routes and the close lambda use.
  port_ = srv.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake site: cannot bind");
  impl_->thread = std::thread([this] { impl_->server->listen_after_bind(); });
  // stop() only reaches a server that is already listening: wait for it.
  for (int i = 0; !impl_->server->is_running(); ++i) {
    // Counts about one millisecond per loop, so it gives up after roughly kEventuallyMs.
    if (i > test::kEventuallyMs) throw std::runtime_error("fake site: server did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (const auto& h : Hosts()) netroute::Route(h, port_);
  auto cas = netroute::TestCaFiles();
  // The test CA is added once per process, however many sites are created.
  if (std::find(cas.begin(), cas.end(), tls.caPemPath) == cas.end())
    netroute::AddTestCaFile(tls.caPemPath);
}

FakeSite::~FakeSite() {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    // Set under the lock so a waiter cannot miss it between its check and its wait.
    impl_->stopping = true;
  }
  // Frees requests waiting in Hold or in a delay, so their workers can finish before the server
  // stops.
  impl_->released.notify_all();
  impl_->server->stop();
  // Kept connections would hold the workers until the end of their keep-alive time.
  ForEachServedConnection(port_, [](int fd, int) { ::shutdown(fd, SHUT_RDWR); });
  if (impl_->thread.joinable()) impl_->thread.join();
  netroute::ClearRoutes();
}

void FakeSite::Hold() {
  std::unique_lock<std::mutex> lock(impl_->mu);
  // Blocks the calling worker until the site stops, or for 120 seconds at most.
  impl_->released.wait_for(lock, std::chrono::seconds(120), [this] { return impl_->stopping; });
}

void FakeSite::Handle(const std::string& host, const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->exact[{Lower(host), path}] = std::move(handler);
}

void FakeSite::HandlePrefix(const std::string& host, const std::string& prefix, Handler handler) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Equal prefixes are all kept; with the >= test in Dispatch, the one registered last wins.
  impl_->prefixes.emplace_back(Lower(host), prefix, std::move(handler));
}

void FakeSite::Serve(const std::string& host, const std::string& path, Reply reply) {
  // The reply is captured by value, so every request gets its own copy.
  Handle(host, path, [reply](const Request&) { return reply; });
}

void FakeSite::ServeFixture(const std::string& host, const std::string& path,
                            const std::string& fixture, const std::string& contentType) {
  Reply r;
  r.body = Fixture(fixture);
  r.contentType = contentType;
  Serve(host, path, std::move(r));
}

void FakeSite::ServeEpisodes(const std::string& host, const std::string& actionPath,
                             std::function<std::string(const std::string&)> text) {
  Handle(host, actionPath, [text](const Request& req) {
    Reply r;
    // A request without "no" hands the text function an empty string.
    r.body = text(req.Param("no"));
    r.contentType = "text/plain; charset=UTF-8";
    return r;
  });
}

void FakeSite::SetFault(const std::string& host, const std::string& path, Fault fault) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->faults[{Lower(host), path}] = fault;
}

void FakeSite::ClearFault(const std::string& host, const std::string& path) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->faults.erase({Lower(host), path});
}

void FakeSite::SetDelay(const std::string& host, const std::string& path,
                        std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->delays[{Lower(host), path}] = delay;
}

void FakeSite::AddApiWork(const nlohmann::json& record, bool adult) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  (adult ? impl_->adultWorks : impl_->generalWorks).push_back(record);
}

void FakeSite::ClearApiWorks() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->generalWorks.clear();
  impl_->adultWorks.clear();
}

void FakeSite::SetApiAnswer(bool adult, const std::string& jsonText) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->apiAnswers[adult] = jsonText;
}

void FakeSite::ClearApiAnswers() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->apiAnswers.clear();
}

Reply FakeSite::Dispatch(const Request& req) {
  Fault fault = Fault::None;
  Handler handler;
  std::chrono::milliseconds delay{0};
  {
    // The fault, delay and handler are copied under the lock and used after it is released, so a
    // handler may call Handle, ClearLog and the like on this site without deadlocking on the
    // non-recursive mutex.
    std::lock_guard<std::mutex> lock(impl_->mu);
    auto key = std::make_pair(req.host, req.path);
    if (auto it = impl_->faults.find(key); it != impl_->faults.end()) fault = it->second;
    if (auto it = impl_->delays.find(key); it != impl_->delays.end()) delay = it->second;
    if (auto it = impl_->exact.find(key); it != impl_->exact.end()) {
      handler = it->second;
    } else {
      size_t best = 0;
      for (const auto& [h, prefix, fn] : impl_->prefixes) {
        if (h == req.host && req.path.compare(0, prefix.size(), prefix) == 0 &&
            prefix.size() >= best) {
          best = prefix.size();
          handler = fn;
        }
      }
    }
  }
  // A delay applies before any fault or handler and ends early when the site stops.
  if (delay.count() > 0) {
    std::unique_lock<std::mutex> lock(impl_->mu);
    impl_->released.wait_for(lock, delay, [this] { return impl_->stopping; });
  }
  const bool wantsGzip = req.HasParam("gzip");
  Reply r;
  switch (fault) {
    case Fault::None:
      break;
    case Fault::NotFound:
      r.status = 404;
      r.body = "<html><body>404 Not Found</body></html>";
      return r;
    case Fault::ServerError:
      r.status = 500;
      r.body = "<html><body>500 Internal Server Error</body></html>";
      return r;
    case Fault::NotJson:
      r.body = "<html><body>maintenance</body></html>";
      if (wantsGzip) {
        r.body = Gzip(r.body);
        r.contentType = "application/x-gzip";
      }
      return r;
    case Fault::BadGzip:
      r.body = "this is not gzip data at all";
      r.contentType = "application/x-gzip";
      return r;
    case Fault::TruncatedGzip: {
      // Half of a valid gzip stream, so it fails during decompression rather than at the header.
      std::string full = Gzip("[{\"allcount\":1},{\"title\":\"cut\",\"ncode\":\"N0000AA\"}]");
      r.body = full.substr(0, full.size() / 2);
      r.contentType = "application/x-gzip";
      return r;
    }
    case Fault::HugeGzip:
      // 32 MiB of spaces plus 4096 bytes, compressed to a small body.
      r.body = GzipBomb((size_t(32) << 20) + 4096);
      r.contentType = "application/x-gzip";
      return r;
    case Fault::NoAnswer:
      // Answers only once the site stops or Hold times out, with a 503.
      Hold();
      r.status = 503;
      return r;
  }
  // A registered handler takes precedence over the built-in API answer.
  if (handler) return handler(req);
  if (req.host == hosts::kNarouApi) {
    if (req.path == "/novelapi/api/" || req.path == "/novelapi/api") return ApiAnswer(req, false);
    if (req.path == "/novel18api/api/" || req.path == "/novel18api/api") return ApiAnswer(req, true);
  }
  // Anything unmatched gets a 404 with an empty body.
  r.status = 404;
  r.body = "";
  return r;
}

Reply FakeSite::ApiAnswer(const Request& req, bool adult) {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    if (auto it = impl_->apiAnswers.find(adult); it != impl_->apiAnswers.end()) {
      text = it->second;
    } else {
      const auto& works = adult ? impl_->adultWorks : impl_->generalWorks;
      nlohmann::json arr = nlohmann::json::array();
      std::vector<nlohmann::json> hits;
      // An ncode search matches the ncode member case-insensitively; without ncode or word there
      // are no hits and the answer is just [{"allcount":0}].
      if (req.HasParam("ncode")) {
        for (const auto& w : works)
          if (Lower(MemberText(w, "ncode")) == Lower(req.Param("ncode"))) hits.push_back(w);
      } else if (req.HasParam("word")) {
        const std::string word = req.Param("word");
        const std::string notword = req.Param("notword");
        for (const auto& w : works) {
          // A word hits on an equal ncode or as a substring of any of the four text members;
          // notword then removes any hit that contains it in one of them.
          bool hit = Lower(MemberText(w, "ncode")) == Lower(word);
          for (const char* k : {"title", "writer", "story", "keyword"})
            hit = hit || ContainsCI(MemberText(w, k), word);
          if (hit && !notword.empty()) {
            for (const char* k : {"title", "writer", "story", "keyword"})
              if (ContainsCI(MemberText(w, k), notword)) hit = false;
          }
          if (hit) hits.push_back(w);
        }
      }
      // The first element carries the hit count, the records follow; two hits give
      // [{"allcount":2},rec,rec].
      arr.push_back({{"allcount", hits.size()}});
      for (auto& h : hits) arr.push_back(h);
      text = JsonText(arr);
    }
  }
  Reply r;
  // The gzip parameter switches to a compressed body, whichever way the text was produced.
  if (req.HasParam("gzip")) {
    r.body = Gzip(text);
    r.contentType = "application/x-gzip";
  } else {
    r.body = text;
    r.contentType = "application/json; charset=UTF-8";
  }
  return r;
}

// ---------------------------------------------------------------------------------------
std::vector<Request> FakeSite::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->log;
}

std::vector<Request> FakeSite::RequestsTo(std::string_view host, std::string_view pathPrefix) const {
  std::vector<Request> out;
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Host compares after lower-casing, path by case-sensitive prefix; an empty prefix takes every
  // path on the host.
  for (const auto& r : impl_->log)
    if (r.host == Lower(host) && r.path.compare(0, pathPrefix.size(), pathPrefix) == 0)
      out.push_back(r);
  return out;
}

size_t FakeSite::RequestCount() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->log.size();
}

void FakeSite::ClearLog() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->log.clear();
}

bool FakeSite::WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
  return yomi::test::WaitFor(pred, timeoutMs);
}

bool FakeSite::WaitForRequests(size_t count, int timeoutMs) const {
  // Counts every logged request, whatever host or path it went to.
  return WaitUntil([&] { return RequestCount() >= count; }, timeoutMs);
}

// ---------------------------------------------------------------------------------------
std::string FakeSite::FixturePath(const std::string& relativePath) {
  return std::string(YOMI_TEST_DATA_DIR) + "/fixtures/" + relativePath;
}

nlohmann::json FakeSite::ApiRecord(const std::string& name) {
  return nlohmann::json::parse(Fixture("sites/" + name));
}

std::string FakeSite::Fixture(const std::string& relativePath) {
  std::ifstream in(FixturePath(relativePath), std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + relativePath);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string FakeSite::Gzip(std::string_view data) {
  z_stream z{};
  // windowBits 31 is 15 plus 16, which makes zlib write a gzip header and trailer.
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out;
  // Sized past deflateBound so a single Z_FINISH call completes; otherwise rc is not Z_STREAM_END
  // and it throws.
  out.resize(deflateBound(&z, data.size()) + 64);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  return out;
}

std::string FakeSite::GzipBomb(size_t size) {
  // Each size is compressed only once per process, and the cache is guarded by a lock because
  // requests are answered on several workers.
  static std::mutex mu;
  static std::map<size_t, std::string> cache;
  std::lock_guard<std::mutex> lock(mu);
  auto it = cache.find(size);
  if (it != cache.end()) return it->second;
  std::string out = Gzip(std::string(size, ' '));
  cache[size] = out;
  return out;
}

}  // namespace yomi::fakesite
