#pragma once
// Runs blocking work (a transfer) on a worker thread while the caller waits in a
// local event loop that excludes user input, so windows repaint and animations move.
#include <functional>

namespace ui {

// Calls work() on a worker thread and returns when it has finished. work must not touch
// any widget. An exception thrown by work is rethrown here, on the caller's thread.
void RunWhileRepainting(const std::function<void()>& work);

}  // namespace ui
