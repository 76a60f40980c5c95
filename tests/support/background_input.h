#pragma once
// Input given through the window system while the program under test is busy in a wait:
// xdotool commands run one after the other in a child process of their own, after a delay,
// so they reach the program's event queue while it is inside the wait, as a user's would.
// Use with XSession (x_session.h), whose display the child inherits.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

class BackgroundInput {
 public:
  // commands: xdotool argument lists (names, numbers and key names only: they go through
  // sh unquoted). False when the child cannot be started.
  bool Start(const std::vector<std::vector<std::string>>& commands, int delayMs) {
    std::string script = "sleep " + std::to_string(delayMs / 1000.0);
    for (const std::vector<std::string>& c : commands) {
      script += "; xdotool";
      for (const std::string& a : c) script += " " + a;
    }
    std::vector<char*> argv{const_cast<char*>("sh"), const_cast<char*>("-c"), script.data(), nullptr};
    return posix_spawnp(&pid_, "sh", nullptr, nullptr, argv.data(), environ) == 0;
  }
  // True once every command has run.
  bool Done() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = 0;
    return true;
  }
  ~BackgroundInput() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = 0;
};

}  // namespace testsupport
