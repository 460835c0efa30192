// The main window's handlers of its file-download socket.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/settings_pref.h"
#include "net/download_socket.h"
#include "platform/hosts.h"
#include "platform/paths.h"
#include "platform/timer.h"
#include "support/closed_port.h"
#include "support/fake_services.h"
#include "ui/window1.h"

namespace {

// Tick clock the window reads through p_TickSource; tests set it by hand, and ProgressTexts counts
// 600 ticks as ten seconds.
double g_ticks = 0;
double FakeTicks() { return g_ticks; }

class DlSocketHandlers : public ::testing::Test {
 protected:
  // Each test gets an empty program folder, and every site host the window may contact is routed
  // to a port where nothing answers. The preferences get a login before the window is made, and
  // the fake tick source is installed before any timing runs.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    yomi::SetProgramFolderForTest(dir_.path().toStdString());
    for (const char* h : {yomi::hosts::kNarouGeneral, yomi::hosts::kNarouAdult, yomi::hosts::kNarouApi,
                          yomi::hosts::kNarouLogin, yomi::hosts::kNarouDomain, yomi::hosts::kKakuyomu,
                          yomi::hosts::kPdfService, yomi::hosts::kMaker})
      yomi::netroute::Route(h, dead_.Port());
    prefa& p = NewPref();
    yomi::MP_PrefRead(p);
    p.UserID = "reader@example.com";
    p.Password = "pw";
    p.NarouCookie = "userl=abc";
    w_ = Window1::Instance();
    w_->p_TickSource = &FakeTicks;
    g_ticks = 0;
  }
  // Deletes the window that Instance made, then undoes the host routes and the program folder
  // setting.
  void TearDown() override {
    delete Window1::Existing();
    yomi::netroute::ClearRoutes();
    yomi::SetProgramFolderForTest("");
  }
  QTemporaryDir dir_;
  yomi::test::ClosedPort dead_;  // where every host goes: nothing answers
  yomi::test::FakeServices fake_;
  Window1* w_ = nullptr;
};

}  // namespace

TEST_F(DlSocketHandlers, FailureTextsAndTheRetryAfterATimeOut) {
  struct Case {
    int64_t code;
    std::string message, text;
    bool retry;
  } cases[] = {{8, "404 Not Found", "404 Not Found", false},
               {11, "", "タイムアウト", true},
               {42, "x", "x", false},
               {0, "", "Content-Length不明", false},
               {17, "", "Socket Error", false},
               {5, "503 Service Unavailable", "503 Service Unavailable", false}};
  // The retry timer is switched off before each case, so its mode afterwards shows only what that
  // one error did; only code 11 with an empty message is expected to start it.
  for (const auto& c : cases) {
    w_->RetryTimer->SetMode(yomi::Timer::Off);
    w_->DownloadSocket1_DownloadError(c.code, "f", "u", c.message);
    EXPECT_EQ(w_->p_LastDisplayText, c.text) << c.code;
    EXPECT_EQ(w_->RetryTimer->RunMode() == yomi::Timer::Single, c.retry) << c.code;
  }
}

TEST_F(DlSocketHandlers, SocketEventsReachTheHandlers) {
  w_->RetryTimer->SetMode(yomi::Timer::Off);
  w_->NextTimer->SetMode(yomi::Timer::Off);
  // The socket's own time-out report: the window stops and retries one second later.
  w_->DownloadSocket1->MP_Error(kDlTimeOut, 0);
  EXPECT_EQ(w_->p_LastDisplayText, "タイムアウト");
  EXPECT_EQ(w_->RetryTimer->RunMode(), yomi::Timer::Single);
  EXPECT_EQ(w_->RetryTimer->Period(), 1000);
  EXPECT_EQ(w_->DownloadSocket1->AuthorizationOption, -1);  // reset
  // A bare Error signal from the socket schedules the next step 10 ms ahead.
  emit w_->DownloadSocket1->Error();
  EXPECT_EQ(w_->NextTimer->RunMode(), yomi::Timer::Single);
  EXPECT_EQ(w_->NextTimer->Period(), 10);
}

TEST_F(DlSocketHandlers, ProgressTexts) {
  // Before any start the speed is unknown.
  w_->DownloadSocket1_I_FileSize(2048000, 1024);
  EXPECT_EQ(w_->p_LastDisplayText, "残：---     KB/s    1 KB / 2,000 KB");
  w_->DownloadSocket1_I_FileSize(-1, 5 * 1024 * 1024);
  EXPECT_EQ(w_->p_LastDisplayText, " KB/s    5,120 KB / サイズ不明");
  // The resumed part does not count toward the speed.
  g_ticks = 600;
  // Resuming at 5000 bytes: those bytes are left out of the speed, so 102400 new bytes over 600
  // ticks give 10 KB/s.
  w_->DownloadSocket1_I_DownloadStart(1048576 + 5000, 5000, "f");
  g_ticks = 1200;  // ten seconds later
  EXPECT_EQ(w_->MP_SpeedCheck(5000 + 102400), "10");
  // No byte past the resumed part yet, so neither a speed nor a remaining time is shown.
  w_->DownloadSocket1_I_FileSize(5000 + 1048576, 5000);
  EXPECT_EQ(w_->p_LastDisplayText, "残：---     KB/s    5 KB / 1,029 KB");
  w_->DownloadSocket1_I_FileSize(1000000, 102400 + 5000);
  // Sizes are rounded KB, so 107400 bytes show as 105 and 1000000 as 977; the 892600 bytes left,
  // at 10240 bytes a second, take 87 s, shown as 1分27秒.
  EXPECT_EQ(w_->p_LastDisplayText, "残：1分27秒    10 KB/s    105 KB / 977 KB");
  g_ticks = 600;  // no time has passed
  EXPECT_EQ(w_->MP_SpeedCheck(200000), "");
}

TEST_F(DlSocketHandlers, RemainingTime) {
  struct Case {
    double total, saved;
    int64_t speed;
    std::string text;
  } cases[] = {
      {1048576, 0, 10, "残：1分42秒"},
      {1048576, 0, 0, "残：---"},
      {45 * 1024, 0, 1, "残：45秒"},
      {0, 10 * 1024 * 1024, 1, "残：---"},
      {90.0 * 60 * 1024, 0, 1, "残：1時間30分"},
      {10000.0 * 3600 * 1024, 0, 1, "残：10000時間0分"},
      {10001.0 * 3600 * 1024, 0, 1, "残：---"},
  };
  // 1048576 bytes at 10 KB/s take 102.4 s, shown as 1分42秒. A zero speed, more saved than total, or
  // more than 10000 hours all give ---, and from an hour up the form is hours and minutes.
  for (const auto& c : cases)
    EXPECT_EQ(w_->MP_RemainTime(c.total, c.saved, c.speed), c.text) << c.total << " " << c.speed;
}
