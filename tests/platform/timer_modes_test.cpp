// The timer's three modes, restart on a mode change and the test-time scale.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/timer.h"
#include "support/wait.h"

namespace {

using yomi::test::WaitFor;

class TimerTest : public ::testing::Test {
 protected:
  void TearDown() override { yomi::SetTimerScaleForTest(1.0); }
};

TEST_F(TimerTest, ModesAndTheirValues) {
  yomi::Timer t;
  EXPECT_EQ(t.RunMode(), 0);
  EXPECT_FALSE(t.Running());
  t.SetMode(2);
  EXPECT_EQ(t.RunMode(), yomi::Timer::Multiple);
  t.SetMode(1);
  EXPECT_EQ(t.RunMode(), yomi::Timer::Single);
  t.SetMode(0);
  EXPECT_EQ(t.RunMode(), yomi::Timer::Off);
  t.SetMode(7);  // not a mode: off
  EXPECT_EQ(t.RunMode(), yomi::Timer::Off);
}

TEST_F(TimerTest, SingleFiresOnceAndSwitchesItselfOff) {
  yomi::SetTimerScaleForTest(0);
  yomi::Timer t;
  t.SetPeriod(500);
  int fired = 0;
  int64_t modeSeenInAction = -1;
  QObject::connect(&t, &yomi::Timer::Action, [&] {
    ++fired;
    modeSeenInAction = t.RunMode();
  });
  t.SetMode(1);
  WaitFor([&] { return fired > 0; });
  QTest::qWait(20);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(modeSeenInAction, 0);
  EXPECT_EQ(t.RunMode(), 0);
}

TEST_F(TimerTest, MultipleKeepsFiringUntilSwitchedOff) {
  yomi::SetTimerScaleForTest(0);
  yomi::Timer t;
  int fired = 0;
  QObject::connect(&t, &yomi::Timer::Action, [&] {
    if (++fired == 3) t.SetMode(0);
  });
  t.SetMode(2);
  WaitFor([&] { return fired >= 3; });
  QTest::qWait(20);
  EXPECT_EQ(fired, 3);
  EXPECT_FALSE(t.Running());
}

// The restart comes at least 100 ms into an 800 ms period: without it the action would come
// at most 700 ms after the restart, with it not before 800 ms. The event loop does not run
// before the restart, so the first countdown cannot end early however long the wait lasts.
TEST_F(TimerTest, SettingTheModeAgainRestartsTheCountdown) {
  yomi::Timer t;
  t.SetPeriod(800);
  int fired = 0;
  QObject::connect(&t, &yomi::Timer::Action, [&] { ++fired; });
  QElapsedTimer clock;
  clock.start();
  t.SetMode(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(fired, 0);
  const qint64 restartedAt = clock.elapsed();
  t.SetMode(1);  // restart: the countdown begins again from here
  WaitFor([&] { return fired > 0; });
  ASSERT_EQ(fired, 1);
  EXPECT_GE(clock.elapsed() - restartedAt, 800);
}

TEST_F(TimerTest, SwitchingOffBeforeThePeriodPreventsTheAction) {
  yomi::Timer t;
  t.SetPeriod(30);
  int fired = 0;
  QObject::connect(&t, &yomi::Timer::Action, [&] { ++fired; });
  t.SetMode(1);
  t.SetMode(0);
  QTest::qWait(80);
  EXPECT_EQ(fired, 0);
}

TEST_F(TimerTest, TwoTimersWithEqualSettingsAreIndependent) {
  yomi::SetTimerScaleForTest(0);
  yomi::Timer a, b;
  a.SetPeriod(500);
  b.SetPeriod(500);
  int fa = 0, fb = 0;
  QObject::connect(&a, &yomi::Timer::Action, [&] { ++fa; });
  QObject::connect(&b, &yomi::Timer::Action, [&] { ++fb; });
  a.SetMode(1);
  EXPECT_EQ(b.RunMode(), 0);
  WaitFor([&] { return fa > 0; });
  QTest::qWait(20);
  EXPECT_EQ(fa, 1);
  EXPECT_EQ(fb, 0);
}

// The real period is ten hours: that the action comes at all shows the scale; the clock only
// shows that the scaled period is still kept.
TEST_F(TimerTest, ScaleShortensRealWaits) {
  yomi::SetTimerScaleForTest(0.00001);
  yomi::Timer t;
  t.SetPeriod(36000000);  // 360 ms at this scale
  int fired = 0;
  QObject::connect(&t, &yomi::Timer::Action, [&] { ++fired; });
  QElapsedTimer clock;
  clock.start();
  t.SetMode(1);
  ASSERT_TRUE(WaitFor([&] { return fired > 0; }));
  EXPECT_EQ(fired, 1);
  EXPECT_GE(clock.elapsed(), 360);
  EXPECT_EQ(t.Period(), 36000000);
}

// Several timers at once, single and repeating, over about a second: no action comes before
// its period has passed since the timer was armed (a coarse timer may end a second up to
// 50 ms early). A repeating timer arms itself again just before its action, a moment the
// test cannot see, so its n-th action is held to n periods after the test armed it. The test
// runs until every timer has acted at least once.
TEST_F(TimerTest, NoActionComesBeforeItsPeriod) {
  using Clock = std::chrono::steady_clock;
  struct Watched {
    int64_t period;
    int64_t mode;
    std::unique_ptr<yomi::Timer> timer;
    Clock::time_point armed;
    std::vector<double> waits;  // ms from arming to each action
  };
  std::vector<Watched> all;
  for (int64_t period : {7, 30, 95, 240, 510})
    all.push_back({period, yomi::Timer::Multiple, std::make_unique<yomi::Timer>(), {}, {}});
  for (int64_t period : {330, 660, 999, 1000})
    all.push_back({period, yomi::Timer::Single, std::make_unique<yomi::Timer>(), {}, {}});
  for (auto& w : all) {
    QObject::connect(w.timer.get(), &yomi::Timer::Action, [&w] {
      w.waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - w.armed).count());
    });
    w.timer->SetPeriod(w.period);
    w.armed = Clock::now();
    w.timer->SetMode(w.mode);
  }
  WaitFor([&] { return std::all_of(all.begin(), all.end(), [](const Watched& w) { return !w.waits.empty(); }); });
  for (auto& w : all) {
    w.timer->SetMode(0);
    SCOPED_TRACE("period " + std::to_string(w.period));
    EXPECT_FALSE(w.waits.empty());
    for (size_t n = 1; n <= w.waits.size(); ++n)
      EXPECT_GE(w.waits[n - 1], static_cast<double>(n) * static_cast<double>(w.period)) << "action " << n;
  }
}

}  // namespace
