/*
 * Polls a condition while pumping the event loop, with a time limit; `Idle` is the same wait with
 * a condition that never holds.
 */
#include "support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace yomi::test {

bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    // Checks once more at the deadline, so a condition met during the last pass still counts.
    if (t.elapsed() > ms) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!done()) QThread::msleep(1);
  }
  return true;
}

void Idle(int ms) { WaitFor([] { return false; }, ms); }

}  // namespace yomi::test
