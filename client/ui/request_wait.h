#pragma once
// A service request of a window: run on a worker thread while the window waits and repaints.
#include <functional>
#include <string>

namespace ui {

// The reply of work(); a failure inside it gives the error reply of a failed request.
std::string WaitForReply(const std::function<std::string()>& work);

}  // namespace ui
