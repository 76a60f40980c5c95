#pragma once
// A timer with the old class library's meaning: enabling an enabled timer changes
// nothing (it does not restart); setting the interval of a running timer restarts it.
// An interval of 0 never ticks, as with the old class library. Handlers that run once
// disable their timer first; a tick that arrives while the handler runs is dropped.
// A tick that arrives while a request is under way (see wait.h) waits for it to end,
// and then fires once if the timer is still enabled.
#include <QObject>
#include <QTimer>
#include <functional>

namespace ui {

class VclTimer : public QObject {
 public:
  explicit VclTimer(QObject* parent = nullptr, int intervalMs = 1000);

  void SetEnabled(bool on);
  bool Enabled() const { return enabled_; }
  void SetInterval(int ms);
  int Interval() const { return timer_.interval(); }
  // The handler; called on every tick while enabled.
  std::function<void()> OnTimer;
  // Runs the handler now, as a tick would (tests).
  void Fire();

 private:
  QTimer timer_;
  bool enabled_ = false;
  bool running_ = false;  // guards against re-entry while a handler waits
  bool deferred_ = false;  // a tick waits for the request under way
  void Apply();
};

}  // namespace ui
