#pragma once
// A service request of a window: run on a worker thread while the window waits and repaints.
#include <functional>
#include <string>

#include "requests.h"
#include "wait.h"

namespace ui {

// The request's reply put through parse, both on a worker thread; a failure in either gives
// what the error reply of a failed request parses to.
template <typename Parse>
auto WaitForParsedReply(const std::function<std::string()>& request, Parse parse) -> decltype(parse(std::string())) {
  decltype(parse(std::string())) r;
  try {
    RunWhileRepainting([&] { r = parse(request()); });
  } catch (...) {
    r = parse(std::string(requests::kErrorReply));
  }
  return r;
}

// The reply of work(); a failure inside it gives the error reply of a failed request.
inline std::string WaitForReply(const std::function<std::string()>& work) {
  return WaitForParsedReply(work, [](std::string reply) { return reply; });
}

}  // namespace ui
