// The two HTTP connection classes of the main window that carry fields of their own.
#pragma once
#include <cstdint>
#include <string>

#include "platform/http_connection.h"

// Episode files and the PDF edition, requested synchronously into a file.
class DownloadURL : public yomi::HttpConnection {
  Q_OBJECT
 public:
  explicit DownloadURL(QObject* parent = nullptr) : yomi::HttpConnection(parent) {}
  std::string DownloadFileName;
  int64_t FilenameType = 0;
  std::string DownloadFile;  // path of the file that receives the body; "" when none
  // Empties DownloadFileName, drops DownloadFile and clears the request headers.
  void MP_Initialize();
};

// The work-information request of a downloaded work.
class SakuhinInfoURLConnection : public yomi::HttpConnection {
  Q_OBJECT
 public:
  explicit SakuhinInfoURLConnection(QObject* parent = nullptr) : yomi::HttpConnection(parent) {}
  std::string Ncode;
  bool AdultCheck = false;
  int64_t RetryCount = 0;
};
