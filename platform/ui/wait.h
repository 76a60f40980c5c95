#pragma once
// Runs blocking work (a transfer) on a worker thread while the caller waits in a
// local event loop that drops user input (input_drop.h), so windows repaint and animations
// move and nothing typed or clicked meanwhile runs afterwards.
//
// At most one request is under way in the program. A request is under way while
// RunWhileRepainting runs and, when it was called from a ui::VclTimer handler, until that
// handler has returned (the outcome it shows belongs to the request). A VclTimer that
// ticks meanwhile waits, and fires once when the request has ended, so no request and no
// outcome ever runs inside another request's wait.
#include <functional>

class QObject;

namespace ui {

// Calls work() on a worker thread and returns when it has finished. work must not touch
// any widget. An exception thrown by work is rethrown here, on the caller's thread.
// Transfers never overlap: one started while another is on the wire waits for it.
void RunWhileRepainting(const std::function<void()>& work);

// True while a request is under way (see above).
bool RequestUnderWay();

// Runs f on the user-interface thread once no request is under way: soon (queued) when
// none is, otherwise after the current one has ended. Waiting calls run in the order
// they were made. f is dropped when context, if given, is destroyed first.
void AfterRequest(const std::function<void()>& f, QObject* context = nullptr);

// A request and its outcome as one: other request timers wait until the scope ends.
// For request code that does not run inside a VclTimer handler.
class RequestScope {
 public:
  RequestScope();
  ~RequestScope();
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;
};

// Held by VclTimer around its handler; a request made inside keeps the scope's
// request under way until the handler returns.
class TimerHandlerFrame {
 public:
  TimerHandlerFrame();
  ~TimerHandlerFrame();
  TimerHandlerFrame(const TimerHandlerFrame&) = delete;
  TimerHandlerFrame& operator=(const TimerHandlerFrame&) = delete;
};

}  // namespace ui
