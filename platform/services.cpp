/*
 * Holds the process-wide choice of UI services: a test override, then the default the GUI
 * installs, then a built-in silent implementation that answers Cancel or nothing. The two open
 * helpers check their target before handing it to whichever services are current. All three
 * pointers are plain globals with no lock.
 */
#include "platform/services.h"

#include <QUrl>

#include "platform/paths.h"
#include "platform/str.h"

namespace yomi {
namespace {

// Used before the GUI installs its services (and by tools without windows): never blocks.
class SilentServices final : public UiServices {
 public:
  void MsgBox(const std::string&) override {}
  QuestionResult Question(const QuestionBox&) override { return QuestionResult::Cancel; }
  std::optional<std::string> ChooseFolder(const std::string&, const std::string&, const std::string&,
                                          const std::string&) override { return {}; }
  std::optional<std::string> ChooseOpenFile(const std::string&, const std::vector<FileFilter>&) override { return {}; }
  std::optional<std::string> ChooseSaveFile(const std::string&, const std::string&,
                                            const std::vector<FileFilter>&) override { return {}; }
  bool OpenUrl(const std::string&) override { return false; }
  bool OpenFolder(const std::string&) override { return false; }
  Modifiers KeyboardModifiers() override { return {}; }
  void MousePosition(int& x, int& y) override { x = y = 0; }
};

// A static object, so Services() has something to return before anything is installed.
SilentServices g_silent;
UiServices* g_default = nullptr;
UiServices* g_current = nullptr;

}  // namespace

UiServices& Services() {
  if (g_current) return *g_current;
  if (g_default) return *g_default;
  return g_silent;
}

// Passing nullptr clears only the override; Services() then falls back to the default or the
// silent one.
UiServices* SetServices(UiServices* s) {
  UiServices* prev = g_current;
  g_current = s;
  return prev;
}

void SetDefaultServices(UiServices* s) { g_default = s; }

bool IsBrowsableUrl(const std::string& url) {
  QUrl u(QString::fromStdString(url), QUrl::TolerantMode);
  // TolerantMode accepts loosely written URLs; the checks still demand an absolute URL with a
  // host.
  if (!u.isValid() || u.isRelative() || u.host().isEmpty()) return false;
  // Lowered first, so "HTTPS" passes as well.
  QString scheme = u.scheme().toLower();
  return scheme == "http" || scheme == "https";
}

bool OpenUrlInBrowser(const std::string& url) {
  if (!IsBrowsableUrl(url)) return false;
  return Services().OpenUrl(url);
}

bool OpenFolderInFileManager(const std::string& path) {
  // IsFolder follows symbolic links, so a link to a folder is handed on too.
  if (path.empty() || !IsFolder(path)) return false;
  return Services().OpenFolder(path);
}

}  // namespace yomi
