// Start-up of the application: stored bounds, the time-zone offset, and one copy per user
// (a second process ends at once without touching anything).
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>

#include "app/app.h"
#include "support/wait.h"
#include "text/http_date.h"
#include "window_fixture.h"

namespace yomi::test {
namespace {

// Points the user's runtime folder (where the lock lives) at a folder of the test's own.
class RuntimeFolder {
 public:
  // Makes the folder readable, writable and enterable only by its owner, and records whether the
  // variable was set at all, so the destructor can unset it instead of leaving it empty.
  RuntimeFolder() {
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    old_ = qgetenv("XDG_RUNTIME_DIR");
    had_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", dir_.path().toLocal8Bit());
  }
  // Restores the environment before the members are destroyed, so the variable never points at a
  // deleted folder.
  ~RuntimeFolder() {
    if (had_)
      qputenv("XDG_RUNTIME_DIR", old_);
    else
      qunsetenv("XDG_RUNTIME_DIR");
  }
  QString Path() const { return dir_.path(); }

 private:
  // QTemporaryDir removes the folder when the object is destroyed.
  QTemporaryDir dir_;
  QByteArray old_;
  bool had_ = false;
};

class AppTest : public WindowTest {};

// Stored bounds, user ID and cookie must appear on the window that Event_Open shows, and the
// closing steps must write the bounds back.
TEST_F(AppTest, StartShowsTheWindowAtTheStoredBounds) {
  RuntimeFolder runtime;
  prefa stored;
  MP_PrefRead(stored);
  stored.UserID = "id";
  stored.Password = "pw";
  stored.NarouCookie = "userl=abc";
  stored.MainWindowTop = 40;
  stored.MainWindowLeft = 30;
  stored.MainWindowWidth = 720;
  stored.MainWindowHeight = 650;
  ASSERT_TRUE(yomi::MP_PrefWrite(stored));

  // -1 is a value Event_Open must overwrite, so the check below proves that start-up stored the
  // time-zone offset.
  yomi::g_GMTseconds = -1;
  {
    App app;
    ASSERT_TRUE(app.Event_Open());
    EXPECT_EQ(yomi::g_GMTseconds, yomi::TimeZoneOffsetSeconds());
    Window1* w = Window1::Existing();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Top(), 40);
    EXPECT_EQ(w->Left(), 30);
    EXPECT_EQ(w->Width(), 720);
    EXPECT_EQ(w->Height(), 650);
    EXPECT_EQ(w->TextField1->Text(), "id");
    // The window closes first, then the application's closing steps run, then the window is
    // deleted; the pref lines checked below are written by those closing steps.
    w->close();
    app.Event_Close();
    delete w;
  }
  EXPECT_EQ(PrefLine(4), "720");
  EXPECT_EQ(PrefLine(5), "650");
  EXPECT_EQ(PrefLine(2), "40");

  // The lock went with the application object: the next start runs normally, and a stored
  // width of 0 keeps the design size.
  stored.MainWindowWidth = 0;
  ASSERT_TRUE(yomi::MP_PrefWrite(stored));
  App again;
  ASSERT_TRUE(again.Event_Open());
  // 600 by 700 is the window's design size, kept when the stored width is 0.
  EXPECT_EQ(Window1::Existing()->Width(), 600);
  EXPECT_EQ(Window1::Existing()->Height(), 700);
}

// With no settings file, the prompt must come while the window is already visible and switched to
// tab 2; the message callback captures both at the moment the prompt is shown.
TEST_F(AppTest, FirstStartPromptComesOverTheShownWindow) {
  RuntimeFolder runtime;
  FakeServices& services = fake_;
  bool windowShown = false;
  int tabAtPrompt = -1;
  services.onMessage = [&](const std::string&) {
    Window1* w = Window1::Existing();
    windowShown = w && w->isVisible();
    tabAtPrompt = w ? static_cast<int>(w->TabPanel1->Value()) : -1;
  };
  App app;
  ASSERT_TRUE(app.Event_Open());
  EXPECT_EQ(services.messages,
            std::vector<std::string>{"設定で「小説家になろう」のログイン設定を入力してください"});
  EXPECT_TRUE(windowShown);
  EXPECT_EQ(tabAtPrompt, 2);
  // No settings file: the design size.
  EXPECT_EQ(Window1::Existing()->Width(), 600);
  EXPECT_EQ(Window1::Existing()->Height(), 700);
}

// A window fits only when it lies wholly inside one area: spanning two screens, a negative edge, a
// bottom below the screen, an empty size or an empty list of areas all fail.
TEST(WindowBounds, LiesWithinAScreen) {
  const QList<QRect> areas = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
  const struct {
    QRect window;
    bool fits;
  } cases[] = {
      {QRect(10, 10, 600, 700), true},
      {QRect(0, 0, 1920, 1040), true},
      {QRect(2000, 100, 800, 700), true},      // on the second screen
      {QRect(1800, 100, 800, 700), false},     // across both
      {QRect(-5, 10, 600, 700), false},
      {QRect(10, 500, 600, 700), false},       // bottom below the first screen
      {QRect(0, 32000, 32000, 613), false},
      {QRect(-32000, -32000, 600, 590), false},
      {QRect(10, 10, 0, 0), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LiesWithinAScreen(c.window, areas), c.fits)
        << c.window.x() << "," << c.window.y() << " " << c.window.width() << "x" << c.window.height();
  EXPECT_FALSE(LiesWithinAScreen(QRect(10, 10, 600, 700), {}));
}

// Bounds lines from a damaged file: the window keeps its design place and size, and the
// closing write stores the bounds it really has.
TEST_F(AppTest, StoredBoundsOffEveryScreenAreNotApplied) {
  RuntimeFolder runtime;
  int64_t designTop = 0, designLeft = 0;
  {
    prefa stored;
    MP_PrefRead(stored);
    stored.UserID = "id";
    stored.Password = "pw";
    stored.NarouCookie = "userl=abc";
    ASSERT_TRUE(yomi::MP_PrefWrite(stored));
    App app;
    ASSERT_TRUE(app.Event_Open());
    designTop = Window1::Existing()->Top();
    designLeft = Window1::Existing()->Left();
    delete Window1::Existing();
  }
  struct Case {
    const char* name;
    const char *top, *left, *width, *height;
    bool applied;
  };
  const Case cases[] = {
      {"huge and odd", "1e30", "nan", "99999999999999999999999", "-9223372036854775808", false},
      {"past the right", "100", "5000", "700", "650", false},
      {"above every screen", "-900", "100", "700", "650", false},
      {"too large", "0", "0", "4000", "3000", false},
      {"on the second screen", "120", "2100", "700", "650", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = ReadPrefFile();
    // Lines 2 to 5 hold top, left, width and height.
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < file.size();) {
      size_t end = file.find("\r\n", pos);
      lines.push_back(file.substr(pos, end - pos));
      pos = end + 2;
    }
    lines[1] = c.top;
    lines[2] = c.left;
    lines[3] = c.width;
    lines[4] = c.height;
    std::string rewritten;
    for (const auto& l : lines) rewritten += l + "\r\n";
    std::ofstream(PrefFile(), std::ios::binary | std::ios::trunc) << rewritten;

    App app;
    ASSERT_TRUE(app.Event_Open());
    Window1* w = Window1::Existing();
    if (c.applied) {
      EXPECT_EQ(w->Top(), 120);
      EXPECT_EQ(w->Left(), 2100);
      EXPECT_EQ(w->Width(), 700);
      EXPECT_EQ(w->Height(), 650);
    } else {
      EXPECT_EQ(w->Top(), designTop);
      EXPECT_EQ(w->Left(), designLeft);
      EXPECT_EQ(w->Width(), 600);
      EXPECT_EQ(w->Height(), 700);
    }
    // The position is read before closing, because the closing write must store the bounds the
    // window really has, not the rejected ones.
    const int64_t top = w->Top(), left = w->Left();
    w->close();
    app.Event_Close();
    delete w;
    EXPECT_EQ(PrefLine(2), std::to_string(top));
    EXPECT_EQ(PrefLine(3), std::to_string(left));
    EXPECT_EQ(PrefLine(4), c.applied ? "700" : "600");
    EXPECT_EQ(PrefLine(5), c.applied ? "650" : "700");
  }
}

// The second copy, run in a process of its own by the test below.
TEST(SingleInstanceChild, SecondCopyEndsAtOnce) {
  // Runs only as a child started with YOMI_SECOND_COPY_FOLDER, while the parent holds the lock. It
  // succeeds only when AppMain opened no window, wrote no settings file and showed no message;
  // otherwise it exits with 3. std::_Exit ends the process without running destructors or atexit
  // handlers.
  const QByteArray folder = qgetenv("YOMI_SECOND_COPY_FOLDER");
  if (folder.isEmpty()) GTEST_SKIP() << "runs only as the second copy";
  yomi::SetProgramFolderForTest(folder.toStdString());
  FakeServices fake;
  const int rc = yomi::AppMain();
  const bool quiet = Window1::Existing() == nullptr && !PrefExists() && fake.messages.empty();
  std::_Exit(quiet ? rc : 3);
}

// The parent writes its settings first, so a child that wrote anything would change the file
// compared below.
TEST_F(AppTest, ASecondCopyExitsWithoutTouchingTheSettings) {
  RuntimeFolder runtime;
  App app;
  ASSERT_TRUE(app.Event_Open());
  ASSERT_TRUE(Window1::Existing()->isVisible());
  Window1::Existing()->MP_PrefWrite();
  const std::string before = ReadPrefFile();
  ASSERT_FALSE(before.empty());

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("YOMI_SECOND_COPY_FOLDER", QString::fromStdString(Folder()));
  // The child shares the parent's runtime folder and so sees the lock already held.
  env.insert("XDG_RUNTIME_DIR", runtime.Path());
  env.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=SingleInstanceChild.SecondCopyEndsAtOnce"});
  ASSERT_TRUE(child.waitForFinished(kEventuallyMs));
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
  EXPECT_EQ(ReadPrefFile(), before);
}

}  // namespace
}  // namespace yomi::test
