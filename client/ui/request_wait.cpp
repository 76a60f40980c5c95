/*
 * Runs work while the window repaints and turns any exception from it into requests::kErrorReply.
 */
#include "request_wait.h"

#include "requests.h"
#include "wait.h"

namespace ui {

std::string WaitForReply(const std::function<std::string()>& work) {
  std::string reply;
  try {
    RunWhileRepainting([&] { reply = work(); });
  } catch (...) {
    reply = requests::kErrorReply;
  }
  return reply;
}

}  // namespace ui
