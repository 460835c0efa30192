// A stand-in for every site host the program talks to, for window-level tests: one HTTPS
// server on 127.0.0.1 (port chosen by the system) on its own thread. While a FakeSite lives,
// every site host is routed to it and its CA is trusted, so the program's URLs keep their
// real host names. Requests are told apart by their Host header.
//
// What it answers, in this order of precedence for a request to host H and path P (P without
// the query):
//   1. a fault set for (H, P)            -> SetFault
//   2. a handler for (H, P)              -> Handle / Serve / ServeFixture / ServeEpisodes
//   3. a prefix handler whose prefix begins P (longest prefix wins) -> HandlePrefix
//   4. the novel API on the API host ("/novelapi/api/", "/novel18api/api/") built from the
//      works given to AddApiWork
//   5. 404 with an empty body.
// Every request is logged (method, host, target, headers, body, time) before it is answered.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/wait.h"

namespace yomi::fakesite {

struct Request {
  int64_t seq = 0;                                   // 1, 2, 3... in arrival order
  std::chrono::steady_clock::time_point at;          // when it arrived
  std::string method;
  std::string host;                                  // Host header, lower case, without port
  std::string target;                                // path and query as sent
  std::string path;                                  // decoded path, without the query
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::multimap<std::string, std::string> params;            // decoded query values
  int clientPort = 0;   // the client's end of the connection it came on: equal ports, one connection

  // First header of that name (any letter case); "" when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  // First query value of that key; "" when absent.
  std::string Param(std::string_view key) const;
  bool HasParam(std::string_view key) const;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "text/html; charset=UTF-8";
  std::vector<std::pair<std::string, std::string>> headers;  // extra headers
};

enum class Fault {
  None,
  NotFound,       // 404 with a short HTML body
  ServerError,    // 500 with a short HTML body
  NotJson,        // 200 with an HTML body (gzip-compressed when the request asked for gzip)
  BadGzip,        // 200 with bytes that are not gzip
  TruncatedGzip,  // 200 with the first half of a valid gzip member
  HugeGzip,       // 200 with a gzip member that inflates to more than 32 MiB
  NoAnswer,       // the request is held and never answered (released when the site stops)
};

class FakeSite {
 public:
  using Handler = std::function<Reply(const Request&)>;

  FakeSite();   // starts the server, routes every site host here, trusts the CA
  ~FakeSite();  // stops the server and clears the routes
  FakeSite(const FakeSite&) = delete;
  FakeSite& operator=(const FakeSite&) = delete;

  int port() const { return port_; }

  // ---- content ----
  // Answers GET/POST of exactly `path` (no query) on `host`.
  void Handle(const std::string& host, const std::string& path, Handler handler);
  // Answers every path that begins with `prefix` on `host`.
  void HandlePrefix(const std::string& host, const std::string& prefix, Handler handler);
  void Serve(const std::string& host, const std::string& path, Reply reply);
  void ServeFixture(const std::string& host, const std::string& path, const std::string& fixture,
                    const std::string& contentType = "text/html; charset=UTF-8");
  // Episode texts of a text-download form: requests of `actionPath` on `host` are answered
  // with text(no) for their "no" query value (status 200, text/plain UTF-8).
  void ServeEpisodes(const std::string& host, const std::string& actionPath,
                     std::function<std::string(const std::string& no)> text);
  void SetFault(const std::string& host, const std::string& path, Fault fault);
  void ClearFault(const std::string& host, const std::string& path);
  // Delays every answer of (host, path) by `delay` (before it is sent).
  void SetDelay(const std::string& host, const std::string& path, std::chrono::milliseconds delay);

  // ---- the novel API (host hosts::kNarouApi) ----
  // A work known to the general API (adult false) or to the adult API. The lookup ("ncode="
  // key) answers plain JSON with the works whose "ncode" equals the key (any letter case);
  // the search and work information ("word=" key, "gzip=" key present) answer a gzip member
  // with the works whose ncode equals the word or whose title, writer, story or keyword
  // contains it (any letter case), less those that contain the "notword" value.
  void AddApiWork(const nlohmann::json& record, bool adult);
  void ClearApiWorks();
  // A fixed raw body for the API of that kind (path "/novelapi/api/" or "/novel18api/api/"),
  // gzip-compressed when the request asks for gzip. Overrides the works above.
  void SetApiAnswer(bool adult, const std::string& jsonText);
  void ClearApiAnswers();

  // ---- the log ----
  std::vector<Request> Requests() const;
  // Requests to `host` whose path begins with `pathPrefix`.
  std::vector<Request> RequestsTo(std::string_view host, std::string_view pathPrefix = "") const;
  size_t RequestCount() const;
  void ClearLog();
  // Pumps the Qt event loop until pred() holds or the time is up; true when it held.
  // The default is generous: the wait ends as soon as pred() holds.
  static bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = yomi::test::kEventuallyMs);
  bool WaitForRequests(size_t count, int timeoutMs = yomi::test::kEventuallyMs) const;

  // ---- helpers ----
  static std::string Fixture(const std::string& relativePath);  // tests/fixtures/<path>
  static std::string FixturePath(const std::string& relativePath);
  // An API work record among the site fixtures: tests/fixtures/sites/<name>.
  static nlohmann::json ApiRecord(const std::string& name);
  static std::string Gzip(std::string_view data);
  // A gzip member that inflates to `size` blanks.
  static std::string GzipBomb(size_t size);
  // The hosts routed here.
  static std::vector<std::string> Hosts();

 private:
  struct Impl;
  Reply Dispatch(const Request& req);
  Reply ApiAnswer(const Request& req, bool adult);
  void Hold();

  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace yomi::fakesite
