/*
 * Wraps a repeating QTimer whose ticks go through Fire; SetEnabled and SetInterval store state and
 * let Apply start or stop it. Fire runs OnTimer inside a TimerHandlerFrame, or while a request is
 * under way queues one deferred run through AfterRequest.
 */
#include "vcl_timer.h"

#include "wait.h"

namespace ui {

VclTimer::VclTimer(QObject* parent, int intervalMs) : QObject(parent) {
  timer_.setInterval(intervalMs);
  timer_.setSingleShot(false);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Fire(); });
}

void VclTimer::Apply() {
  // Starting a running QTimer restarts its count, so a changed interval begins a whole new period.
  if (enabled_ && timer_.interval() > 0) {
    timer_.start();
  } else {
    timer_.stop();
  }
}

void VclTimer::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  Apply();
}

void VclTimer::SetInterval(int ms) {
  if (ms < 0) ms = 0;
  if (ms == timer_.interval()) return;
  timer_.setInterval(ms);
  Apply();
}

void VclTimer::Fire() {
  if (running_ || !OnTimer) return;
  if (RequestUnderWay()) {
    if (deferred_) return;  // further ticks meanwhile make no second run
    deferred_ = true;
    AfterRequest(
        [this] {
          deferred_ = false;
          if (!enabled_) return;
          Apply();  // the next tick comes a whole interval after this one
          Fire();
        },
        this);
    return;
  }
  running_ = true;
  TimerHandlerFrame frame;
  try {
    OnTimer();
  } catch (...) {
    running_ = false;
    throw;
  }
  running_ = false;
}

}  // namespace ui
