#include "vcl_timer.h"

namespace ui {

VclTimer::VclTimer(QObject* parent, int intervalMs) : QObject(parent) {
  timer_.setInterval(intervalMs);
  timer_.setSingleShot(false);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Fire(); });
}

void VclTimer::SetEnabled(bool on) {
  if (on == timer_.isActive()) return;
  if (on) timer_.start(); else timer_.stop();
}

void VclTimer::SetInterval(int ms) {
  bool was = timer_.isActive();
  timer_.setInterval(ms);
  if (was) timer_.start();
}

void VclTimer::Fire() {
  if (running_ || !OnTimer) return;
  running_ = true;
  try {
    OnTimer();
  } catch (...) {
    running_ = false;
    throw;
  }
  running_ = false;
}

}  // namespace ui
