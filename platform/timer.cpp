#include "platform/timer.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

namespace yomi {
namespace {
std::atomic<double> g_scale{1.0};
}

void SetTimerScaleForTest(double scale) { g_scale = scale < 0 ? 1.0 : scale; }
double TimerScaleForTest() { return g_scale; }

Timer::Timer(QObject* parent) : QObject(parent) {
  // The pauses between requests are a promise to the sites: a coarse timer may end them up
  // to 5 % early.
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &Timer::Fire);
}

Timer::~Timer() = default;

void Timer::SetMode(int64_t mode) {
  if (mode != Single && mode != Multiple) mode = Off;
  mode_ = mode;
  if (mode_ == Off) {
    timer_.stop();
    return;
  }
  Arm();
}

void Timer::SetPeriod(int64_t ms) {
  period_ = ms < 0 ? 0 : ms;
  if (mode_ != Off) Arm();
}

void Timer::Arm() {
  double ms = static_cast<double>(period_) * g_scale.load();
  constexpr double kMax = std::numeric_limits<int>::max();
  int interval = ms >= kMax ? std::numeric_limits<int>::max() : static_cast<int>(std::llround(ms));
  due_ = Clock::now() + std::chrono::milliseconds(interval);
  timer_.start(interval);  // start() restarts a running timer
}

void Timer::Fire() {
  if (mode_ == Off) return;
  // Never before the period has passed, whatever the event loop rounds.
  const auto early = due_ - Clock::now();
  if (early > Clock::duration::zero()) {
    timer_.start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(early).count()));
    return;
  }
  if (mode_ == Single) {
    mode_ = Off;
  } else {
    Arm();
  }
  emit Action();
}

}  // namespace yomi
