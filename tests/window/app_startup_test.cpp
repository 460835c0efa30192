// Start-up of the application: stored bounds, the time-zone offset, and one copy per user
// (a second process ends at once without touching anything).
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>

#include "app/app.h"
#include "text/http_date.h"
#include "window_fixture.h"

namespace yomi::test {
namespace {

// Points the user's runtime folder (where the lock lives) at a folder of the test's own.
class RuntimeFolder {
 public:
  RuntimeFolder() {
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    old_ = qgetenv("XDG_RUNTIME_DIR");
    had_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", dir_.path().toLocal8Bit());
  }
  ~RuntimeFolder() {
    if (had_)
      qputenv("XDG_RUNTIME_DIR", old_);
    else
      qunsetenv("XDG_RUNTIME_DIR");
  }
  QString Path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
  QByteArray old_;
  bool had_ = false;
};

class AppTest : public WindowTest {};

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
  EXPECT_EQ(Window1::Existing()->Width(), 600);
  EXPECT_EQ(Window1::Existing()->Height(), 700);
}

// The second copy, run in a process of its own by the test below.
TEST(SingleInstanceChild, SecondCopyEndsAtOnce) {
  const QByteArray folder = qgetenv("YOMI_SECOND_COPY_FOLDER");
  if (folder.isEmpty()) GTEST_SKIP() << "runs only as the second copy";
  yomi::SetProgramFolderForTest(folder.toStdString());
  FakeServices fake;
  const int rc = yomi::AppMain();
  const bool quiet = Window1::Existing() == nullptr && !PrefExists() && fake.messages.empty();
  std::_Exit(quiet ? rc : 3);
}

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
  env.insert("XDG_RUNTIME_DIR", runtime.Path());
  env.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=SingleInstanceChild.SecondCopyEndsAtOnce"});
  ASSERT_TRUE(child.waitForFinished(60000));
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
  EXPECT_EQ(ReadPrefFile(), before);
}

}  // namespace
}  // namespace yomi::test
