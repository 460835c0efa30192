// Folder layouts of the file-download socket: the target folder of a download built below
// its base folder from the download's address and today's date, one level at a time.
// Runs on the folder worker: it touches only its own fields and the file system.
#pragma once
#include <QDate>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/download_socket.h"

class DCThread {
 public:
  std::string f;                 // base folder
  std::string inURL;             // the download's address (no user information)
  int64_t myDirectory = 0;       // layout 0..9
  std::string ScriptSelDLFolder;
  std::string CRLF;
  QDate today;                   // the date folder's date

  // Runs the layout of myDirectory; the target folder is left in the result.
  DirectoryLayoutResult Run();

  // The address part (after the first "//", up to a second one) with ":" made "_".
  static std::string AddressPart(std::string_view url);
  static std::string MP_zeroset(int64_t n);

 protected:
  std::string SaveFolder;
  bool failed_ = false;
  bool allError_ = false;

  void MP_DirectoryAll();
  void MP_Directory1Up();
  void MP_DirectoryRoot();
  void MP_DirectoryRand1Up();
  void MP_DirectoryDay();
  void MP_ScriptDirectory(const std::string& path);

 private:
  bool MakeLevel(const std::string& name);
};
