// The application object: single-instance lock, time-zone offset, the settings record, the
// main window with its stored bounds, the menu commands, and the last settings write.
#pragma once
#include <QList>
#include <QObject>
#include <QRect>
#include <memory>
#include <string>

class QLockFile;

class App : public QObject {
  Q_OBJECT
 public:
  App();
  ~App() override;
  // The running application object, or nullptr.
  static App* Instance();

  // Start-up. Returns false when the program is to end at once with ExitCode(): another
  // copy holds the lock (nothing is shown, read or written), or the settings folder is
  // write-protected (after the message).
  bool Event_Open();
  // Last settings write, after the main window has closed.
  void Event_Close();
  int ExitCode() const { return exitCode_; }

  // Menu commands.
  bool _ExtraAbout_Action();
  bool _ExtraSite_Action();
  bool _Preference_Action();
  // Binds the commands to the items of the menu bar.
  void BindMenuCommands();

  // Writes the settings record to the settings file; true only when the file was written.
  static bool MP_PrefWrite();

  // Lets go of the single-instance lock before the process ends without destroying this.
  void ReleaseInstanceLock();

 private:
  std::unique_ptr<QLockFile> mx;
  int exitCode_ = 0;
};

namespace yomi {
// Where the single-instance lock lives: "Yomitsugi.lock" in the user's runtime folder.
std::string InstanceLockPath();
// True when `window` lies wholly inside one of `areas` (the screens' available areas).
bool LiesWithinAScreen(const QRect& window, const QList<QRect>& areas);
// Runs the program with the QApplication that exists: start-up, event loop, shut-down.
// Returns the exit code.
int AppMain();
}  // namespace yomi
