#include "app/app.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QScreen>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>

#include "app/aboutwindow.h"
#include "app/menubar.h"
#include "app/prefwindow.h"
#include "app/settings_pref.h"
#include "platform/http_connection.h"
#include "platform/paths.h"
#include "platform/quit_signals.h"
#include "platform/services.h"
#include "text/http_date.h"
#include "ui/window1.h"

namespace {
App* g_app = nullptr;
bool g_quitRequested = false;

// "終了", and the system's request to quit: the main window closes first, so that its
// closing steps run; its close ends the event loop.
void QuitProgram() {
  g_quitRequested = true;
  if (Window1* w = Window1::Existing(); w && w->isVisible())
    w->close();
  else
    QCoreApplication::exit(0);
}
}  // namespace

App::App() { g_app = this; }

App::~App() {
  if (g_app == this) g_app = nullptr;
}

App* App::Instance() { return g_app; }

namespace yomi {

bool LiesWithinAScreen(const QRect& window, const QList<QRect>& areas) {
  if (!window.isValid()) return false;
  for (const QRect& area : areas)
    if (area.contains(window)) return true;
  return false;
}

std::string InstanceLockPath() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  return (dir + "/Yomitsugi.lock").toStdString();
}

}  // namespace yomi

bool App::Event_Open() {
  qApp->setQuitOnLastWindowClosed(true);

  // One copy per user: the lock file goes with the process that holds it.
  mx = std::make_unique<QLockFile>(QString::fromStdString(yomi::InstanceLockPath()));
  mx->setStaleLockTime(0);
  if (!mx->tryLock(0)) {
    mx.reset();
    exitCode_ = 0;
    return false;
  }

  yomi::g_GMTseconds = yomi::TimeZoneOffsetSeconds();

  prefa& pref = NewPref();
  if (yomi::MP_PrefRead(pref) == yomi::PrefReadStatus::Locked) {
    yomi::Services().MsgBox(yomi::kPrefLockedMessage);
    exitCode_ = 0;
    return false;
  }

  Window1* w = Window1::Instance();
  w->show();
  if (pref.MainWindowWidth > 0) {
    const int64_t top = w->Top(), left = w->Left(), width = w->Width(), height = w->Height();
    w->SetTop(pref.MainWindowTop);
    w->SetLeft(pref.MainWindowLeft);
    w->SetWidth(pref.MainWindowWidth);
    w->SetHeight(pref.MainWindowHeight);
    // Bounds from a damaged file or from a screen that is gone would leave the window where
    // nobody can reach it: then it keeps the place and size of its design.
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) areas << screen->availableGeometry();
    if (!yomi::LiesWithinAScreen(w->frameGeometry(), areas)) {
      w->SetTop(top);
      w->SetLeft(left);
      w->SetWidth(width);
      w->SetHeight(height);
    }
  }
  return true;
}

void App::Event_Close() {
  if (PrefExists()) MP_PrefWrite();
}

bool App::MP_PrefWrite() { return yomi::MP_PrefWrite(Pref()); }

bool App::_ExtraAbout_Action() {
  AboutWindow::Instance()->ShowWindow();
  return true;
}

bool App::_ExtraSite_Action() {
  yomi::OpenUrlInBrowser(MakerHomePageUrl());
  return true;
}

bool App::_Preference_Action() {
  PrefWindow::Instance()->ShowWindow();
  return true;
}

void App::BindMenuCommands() {
  MenuBar1* bar = MenuBar1::Instance();
  if (QAction* a = bar->Item("ExtraAbout"))
    connect(a, &QAction::triggered, this, [this] { _ExtraAbout_Action(); });
  if (QAction* a = bar->Item("ExtraSite"))
    connect(a, &QAction::triggered, this, [this] { _ExtraSite_Action(); });
  if (QAction* a = bar->Item("Preference"))
    connect(a, &QAction::triggered, this, [this] { _Preference_Action(); });
  if (QAction* a = bar->Item("FileQuit")) connect(a, &QAction::triggered, this, [] { QuitProgram(); });
}

void App::ReleaseInstanceLock() { mx.reset(); }

namespace yomi {

int AppMain() {
  g_quitRequested = false;
  App app;
  MenuBar1::Instance();
  app.BindMenuCommands();
  QuitSignals quitSignals([] { QuitProgram(); });
  if (!app.Event_Open()) return app.ExitCode();
  // A quit asked for while the start-up showed a message found no event loop to end: it
  // ends the run here, the window's closing steps run once.
  int rc = 0;
  if (!g_quitRequested)
    rc = QApplication::exec();
  else if (Window1* w = Window1::Existing(); w && w->isVisible())
    w->close();
  app.Event_Close();
  // The window's connections go with it, their workers waited for until one deadline.
  HttpConnection::BeginQuit();
  delete Window1::Existing();
  if (HttpConnection::WorkerLeftRunning()) {
    // A worker still running could race the libraries' clean-up at exit: the settings are
    // written, so the process ends at once, its lock let go.
    app.ReleaseInstanceLock();
    std::fflush(nullptr);
    std::_Exit(rc);
  }
  return rc;
}

}  // namespace yomi
