// A page-fetch core with a recording transport: the tests feed the answer bytes in any
// split and look at what was connected, written and raised.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "net/info_download_socket_core.h"

namespace yomi::test {

struct RecordedError {
  int64_t code;
  std::string fileName, url, header, message;
};

struct RecordedInfo {
  double total;
  std::string fileName;
  int64_t http11;
  std::string url, header;
  QDateTime modified;
};

class InfoHarness : public InfoDownloadCore {
 public:
  using InfoDownloadCore::MP_GET;
  using InfoDownloadCore::MP_Header200;

  std::vector<InfoConnectTarget> connects;
  std::vector<std::string> writes;      // requests written, one per connection
  std::vector<std::string> events;      // "Error", "Soce", "DownloadError", "Info"
  std::vector<std::string> gets;        // Get events
  int connectedEvents = 0;
  std::vector<std::string> soces;
  std::vector<RecordedError> errors;
  std::vector<RecordedInfo> infos;
  std::vector<std::string> messages;
  int closes = 0;
  bool open = false;

  // Reset, the owners' settings, start, and the connection coming up.
  void StartLikeOwner(const std::string& url, const std::string& form = "") {
    MP_Initialize();
    TimeOut = 10000;
    UserAgent = "UA";
    HTTP11Check = true;
    p_ContentsCheck = true;
    FormSendText = form;
    MP_DownloadStart(url, "", "", 0, "");
    ConnectIfPending();
  }
  // Brings the last requested connection up (writes its request).
  void ConnectIfPending() {
    if (open && writes.size() < connects.size()) Event_Connected();
  }
  // One answer, cut at the given byte offsets into separate reads.
  void Feed(std::string_view data, const std::vector<size_t>& cuts = {}) {
    size_t from = 0;
    for (size_t cut : cuts) {
      if (cut > from && cut < data.size()) {
        Event_DataAvailable(data.substr(from, cut - from));
        from = cut;
      }
    }
    if (from < data.size()) Event_DataAvailable(data.substr(from));
  }
  void FeedInPieces(std::string_view data, size_t piece) {
    for (size_t i = 0; i < data.size(); i += piece) Event_DataAvailable(data.substr(i, piece));
  }
  std::string LastRequest() const { return writes.empty() ? std::string() : writes.back(); }

 protected:
  void TransportConnect(const InfoConnectTarget& t) override {
    connects.push_back(t);
    open = true;
  }
  void TransportWrite(const std::string& bytes) override { writes.push_back(bytes); }
  void TransportClose() override {
    if (open) ++closes;
    open = false;
  }
  void RaiseError() override { events.push_back("Error"); }
  void RaiseConnected() override { ++connectedEvents; }
  void RaiseDownloadError(int64_t code, const std::string& fileName, const std::string& url,
                          const std::string& header, const std::string& message) override {
    events.push_back("DownloadError");
    errors.push_back({code, fileName, url, header, message});
  }
  void RaiseDownloadInfo(double total, const std::string& fileName, int64_t http11,
                         const std::string& url, const std::string& header,
                         const QDateTime& modified) override {
    events.push_back("Info");
    infos.push_back({total, fileName, http11, url, header, modified});
  }
  void RaiseSoce(const std::string& source) override {
    events.push_back("Soce");
    soces.push_back(source);
  }
  void RaiseGet(const std::string& request) override { gets.push_back(request); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
};

}  // namespace yomi::test
