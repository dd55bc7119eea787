#pragma once
// A timer with the Enabled/Interval/OnTimer shape the suite's components use. Changing the interval
// of an enabled timer restarts it; an interval of 0 stops it. Setting what is already set changes
// nothing: the running countdown goes on.

#include <QObject>
#include <QTimer>
#include <functional>

namespace kw::core {

class TTimer : public QObject {
  Q_OBJECT
 public:
  explicit TTimer(QObject* parent = nullptr);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  int Interval() const { return interval_; }
  void SetInterval(int ms);
  // Milliseconds to the next OnTimer, -1 while stopped.
  int RemainingTime() const { return timer_.remainingTime(); }
  // A timer that waits for long actions does not run OnTimer inside one: a turn that falls due
  // meanwhile runs once after the last has ended.
  bool WaitsForLongActions() const { return waitsForLongActions_; }
  void SetWaitsForLongActions(bool waits) { waitsForLongActions_ = waits; }
  std::function<void()> OnTimer;

 private:
  void Update();
  void Fire();

  QTimer timer_;
  bool enabled_ = true;
  int interval_ = 1000;
  bool waitsForLongActions_ = false;
  bool turnWaiting_ = false;
};

}  // namespace kw::core
