// The system's requests to quit: SIGTERM (a desktop's log-out), SIGINT and SIGHUP. The
// signal handler only wakes the event loop; the quit itself then runs on the thread that
// made the object, from its event loop, as any other event does. While that thread is held
// (a synchronous request), the quit waits until it is free again.
#pragma once
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace yomi {

class QuitSignals : public QObject {
  Q_OBJECT
 public:
  // Catches the three signals until destroyed; `onQuit` runs once for each wake-up (several
  // signals arriving together may wake it once).
  explicit QuitSignals(std::function<void()> onQuit, QObject* parent = nullptr);
  ~QuitSignals() override;  // the signals' earlier handling comes back
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  std::function<void()> onQuit_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace yomi
