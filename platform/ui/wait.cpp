#include "wait.h"

#include "input_drop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ui {
namespace {

struct Waiting {
  std::function<void()> f;
  QPointer<QObject> context;
  bool hasContext = false;
};

// The gate of the user-interface thread.
struct Gate {
  int scopes = 0;             // requests running, and RequestScopes
  std::vector<bool> frames;   // timer handlers running; true once one made a request
  std::deque<Waiting> waiting;
};

Gate& TheGate() {
  static Gate gate;
  return gate;
}

// Transfers on the wire, across every thread.
std::mutex& WireLock() {
  static std::mutex lock;
  return lock;
}

bool Busy() {
  const Gate& g = TheGate();
  if (g.scopes > 0) return true;
  for (bool made : g.frames)
    if (made) return true;
  return false;
}

void Run(Waiting w) {
  if (w.hasContext && !w.context) return;
  if (Busy()) {  // another request started before this call came up
    TheGate().waiting.push_back(std::move(w));
    return;
  }
  w.f();
}

// Hands every waiting call to the event loop, in order, once the gate is open.
void Release() {
  Gate& g = TheGate();
  if (Busy() || g.waiting.empty()) return;
  std::deque<Waiting> ready;
  ready.swap(g.waiting);
  QObject* app = QCoreApplication::instance();
  for (Waiting& w : ready) {
    if (!app) {
      Run(std::move(w));
      continue;
    }
    QTimer::singleShot(0, app, [w = std::move(w)]() mutable { Run(std::move(w)); });
  }
}

void EnterRequest() {
  Gate& g = TheGate();
  ++g.scopes;
  if (!g.frames.empty()) g.frames.back() = true;
}

void LeaveRequest() {
  --TheGate().scopes;
  Release();
}

}  // namespace

RequestScope::RequestScope() { EnterRequest(); }
RequestScope::~RequestScope() { LeaveRequest(); }

TimerHandlerFrame::TimerHandlerFrame() { TheGate().frames.push_back(false); }
TimerHandlerFrame::~TimerHandlerFrame() {
  TheGate().frames.pop_back();
  Release();
}

bool RequestUnderWay() { return Busy(); }

void AfterRequest(const std::function<void()>& f, QObject* context) {
  Waiting w{f, context, context != nullptr};
  TheGate().waiting.push_back(std::move(w));
  Release();
}

void RunWhileRepainting(const std::function<void()>& work) {
  RequestScope scope;
  if (!QCoreApplication::instance()) {
    std::lock_guard<std::mutex> wire(WireLock());
    work();
    return;
  }
  // Keys and clicks given meanwhile are dropped; a close of a waiting window is refused,
  // since the transfer ends within its deadline.
  DropUserInput drop;
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      std::lock_guard<std::mutex> wire(WireLock());
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  while (!done) loop.exec();
  worker.join();
  drop.End();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace ui
