/*
 * Builds a download's target folder below the base folder f, one level at a time. Run chooses by
 * myDirectory: 1 to 4 take levels from the address fields, 5 makes a date folder, and 6 to 9 make
 * the date folder, then layout myDirectory minus 5. MakeLevel goes down from SaveFolder only while
 * that folder exists, and failures set failed_ and come back in the result.
 */
#include "net/download_layout.h"

#include <sys/stat.h>

#include "platform/safe_path.h"
#include "platform/str.h"
#include "text/fields.h"

using namespace yomi;

namespace {

struct Fields {
  std::vector<std::string> f;  // 1-based through At()
  int64_t c = 1;
  const std::string& At(int64_t i) const { return f[static_cast<size_t>(i - 1)]; }
};

Fields FieldsOf(std::string_view url) {
  Fields r;
  std::string part = DCThread::AddressPart(url);
  r.c = MG_countFields(part, "/");
  for (int64_t i = 1; i <= r.c; ++i) r.f.push_back(MG_nthField(part, "/", i));
  return r;
}

bool IsDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string DCThread::AddressPart(std::string_view url) {
  return ReplaceAllB(MG_nthField(url, "//", 2), ":", "_");
}

std::string DCThread::MP_zeroset(int64_t n) {
  std::string s = Str(n);
  // Pads only single digits, so month 3 gives 03 while 12 and the year stay as they are.
  return s.size() == 1 ? "0" + s : s;
}

bool DCThread::MakeLevel(const std::string& name) {
  // A level made inside a folder that is not there is an error of the layout.
  if (!IsDir(SaveFolder)) return false;
  SaveFolder = MakeFolderLevel(SaveFolder, name);
  return true;
}

void DCThread::MP_DirectoryAll() {
  Fields fl = FieldsOf(inURL);
  // Every field but the last becomes a level, so for host_8080/a/b/file.zip the levels are
  // host_8080, a and b.
  for (int64_t i = 1; i <= fl.c - 1; ++i) {
    if (!MakeLevel(fl.At(i))) {
      failed_ = true;
      allError_ = true;
      return;
    }
  }
}

void DCThread::MP_Directory1Up() {
  Fields fl = FieldsOf(inURL);
  // Only the field just before the last is made, b for host_8080/a/b/file.zip; a lone field is
  // used itself.
  if (!MakeLevel(fl.c == 1 ? fl.At(1) : fl.At(fl.c - 1))) failed_ = true;
}

void DCThread::MP_DirectoryRoot() {
  Fields fl = FieldsOf(inURL);
  if (!MakeLevel(fl.At(1))) failed_ = true;
}

void DCThread::MP_DirectoryRand1Up() {
  Fields fl = FieldsOf(inURL);
  // The host folder comes first and then the file's folder; the second level is skipped once the
  // first one fails.
  if (!MakeLevel(fl.At(1)) || !MakeLevel(fl.c == 1 ? fl.At(1) : fl.At(fl.c - 1))) failed_ = true;
}

void DCThread::MP_DirectoryDay() {
  std::string name = MP_zeroset(today.year()) + MP_zeroset(today.month()) + MP_zeroset(today.day());
  if (!MakeLevel(name)) failed_ = true;
}

void DCThread::MP_ScriptDirectory(const std::string& path) {
  std::string p = ReplaceAllB(path, ":", "_");
  int64_t c = MG_countFields(p, "/");
  for (int64_t i = 1; i <= c - 1; ++i) {
    if (!MakeLevel(MG_nthField(p, "/", i))) {
      failed_ = true;
      return;
    }
  }
}

DirectoryLayoutResult DCThread::Run() {
  SaveFolder = f;
  failed_ = allError_ = false;
  auto second = [&](int64_t n) {
    if (failed_) return;  // an error in the date step stops the layout
    switch (n) {
      case 1: MP_DirectoryAll(); break;
      case 2: MP_Directory1Up(); break;
      case 3: MP_DirectoryRoot(); break;
      case 4: MP_DirectoryRand1Up(); break;
      default: break;
    }
  };
  switch (myDirectory) {
    case 1: case 2: case 3: case 4: second(myDirectory); break;
    case 5: MP_DirectoryDay(); break;
    case 6: case 7: case 8: case 9:
      MP_DirectoryDay();
      second(myDirectory - 5);
      break;
    default: break;
  }
  DirectoryLayoutResult r;
  r.SaveFolder = SaveFolder;
  // The base is checked again after the layout, so a base removed during the run is still
  // reported.
  r.baseAbsent = !IsDir(f);
  r.layoutFailed = failed_;
  r.directoryAllError = allError_;
  return r;
}
