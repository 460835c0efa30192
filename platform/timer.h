// A timer with the three modes the program switches between: off, single (fires once, then
// turns itself off) and multiple (fires every period). Setting a mode, even the one it
// already has, restarts the countdown with the current period. It never fires before its
// period has passed. No widgets.
#pragma once
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>

namespace yomi {

class Timer : public QObject {
  Q_OBJECT
 public:
  enum Mode : int64_t { Off = 0, Single = 1, Multiple = 2 };

  explicit Timer(QObject* parent = nullptr);
  ~Timer() override;

  // The mode as stored values use it: 0 off, 1 single, 2 multiple. Other values switch off.
  void SetMode(int64_t mode);
  int64_t RunMode() const { return mode_; }
  bool Running() const { return mode_ != Off; }

  // Period in milliseconds. Changing it while the timer runs restarts the countdown.
  void SetPeriod(int64_t ms);
  int64_t Period() const { return period_; }

 signals:
  // Raised on the timer's thread each time the period has passed.
  void Action();

 private:
  void Fire();
  void Arm();
  using Clock = std::chrono::steady_clock;
  QTimer timer_;
  Clock::time_point due_;
  int64_t mode_ = Off;
  int64_t period_ = 1000;
};

// Tests only: every timer waits period * scale milliseconds (0: as soon as the event loop
// is free). 1 is real time. Applies to timers armed after the call.
void SetTimerScaleForTest(double scale);
double TimerScaleForTest();

}  // namespace yomi
