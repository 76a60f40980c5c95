#pragma once
// Waiting in tests: the event loop runs until the state a test checks holds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace testsupport {

// Handles events until done() holds or ms have passed; done()'s last answer. The time only
// ends a wait that fails, so it is generous: a loaded machine is slow to get there.
inline bool SpinUntil(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// Handles events for ms (input that may still arrive, timers that must not have run).
inline void SpinFor(int ms) {
  SpinUntil([] { return false; }, ms);
}

}  // namespace testsupport
