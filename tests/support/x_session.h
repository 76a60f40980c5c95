#pragma once
// A private X display (Xvfb) with, when asked, a window manager (openbox), for tests that
// need real input events, focus and stacking; events are given through xdotool, so they
// reach the program through the window system and its event queue as a user's do.
//
// Use it in a test program of its own, before the application object is made:
//   testsupport::XSession& x = testsupport::XSession::Get(true);
//   if (!x.Ready()) GTEST_SKIP() << x.Why();
// Where Xvfb, openbox or xdotool is missing or will not start, Ready() is false.
#include <QApplication>
#include <QCoreApplication>
#include <QPoint>
#include <QWidget>

#include "event_spin.h"
#include "session_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

class XSession {
 public:
  // The program's session, started on first use (with a window manager when the first
  // call asks for one). It ends with the program.
  static XSession& Get(bool windowManager) {
    static XSession session(windowManager);
    return session;
  }
  bool Ready() const { return why_.empty(); }
  const std::string& Why() const { return why_; }
  const std::string& Display() const { return display_; }
  bool HasWindowManager() const { return wm_ > 0; }

  // Runs xdotool with args while the application keeps handling its events; true when it
  // exited with 0. *out receives what it printed.
  bool XDo(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, out);
  }
  // A key or chord as xdotool names it ("Return", "Tab", "ctrl+v").
  bool Key(const std::string& keys) { return XDo({"key", "--delay", "30", keys}); }
  // Types text (UTF-8) as key presses.
  bool Type(const std::string& text) { return XDo({"type", "--delay", "30", text}); }
  // A press and release of button at a point of the screen.
  bool ClickAt(QPoint global, int button = 1) {
    return XDo({"mousemove", "--sync", std::to_string(global.x()), std::to_string(global.y())}) &&
           XDo({"click", std::to_string(button)});
  }
  // A click at a point of w (its centre when none is given).
  bool Click(QWidget* w, QPoint local = QPoint(-1, -1), int button = 1) {
    if (local.x() < 0) local = w->rect().center();
    return ClickAt(w->mapToGlobal(local), button);
  }
  // Whether w's window becomes the active one within ms. A window manager may keep a new
  // window from taking the focus (a loaded machine makes its timing look like focus
  // stealing): then the window is activated as a pager would, which it always follows.
  bool Activate(QWidget* w, int ms = 15000) {
    QWidget* window = w->window();
    if (SpinUntil([&] { return window->isActiveWindow(); }, ms / 3)) return true;
    XDo({"windowactivate", std::to_string(static_cast<unsigned long>(window->winId()))});
    return SpinUntil([&] { return window->isActiveWindow(); }, ms);
  }
  // The X window that has the input focus, as xdotool reports it (0 when none).
  unsigned long FocusedWindow() {
    std::string out;
    if (!XDo({"getwindowfocus", "-f"}, &out)) return 0;
    return std::strtoul(out.c_str(), nullptr, 10);
  }
  // The managed windows from the bottom to the top, as the window manager stacks them.
  std::vector<unsigned long> Stacking() {
    std::string out;
    std::vector<unsigned long> ids;
    if (!Run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}, &out)) return ids;
    for (size_t at = out.find("0x"); at != std::string::npos; at = out.find("0x", at + 2))
      ids.push_back(std::strtoul(out.c_str() + at, nullptr, 16));
    return ids;
  }
  // Whether the window manager stacks upper's window above lower's.
  bool StackedAbove(QWidget* upper, QWidget* lower) {
    const std::vector<unsigned long> ids = Stacking();
    long u = -1, l = -1;
    for (size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] == static_cast<unsigned long>(upper->window()->winId())) u = static_cast<long>(i);
      if (ids[i] == static_cast<unsigned long>(lower->window()->winId())) l = static_cast<long>(i);
    }
    return u >= 0 && l >= 0 && u > l;
  }
  // A picture of the whole screen (ImageMagick's import); false where it cannot be taken.
  bool Screenshot(const std::string& path) { return Run({"import", "-window", "root", path}, nullptr); }

  ~XSession() {
    for (pid_t p : {wm_, server_})
      if (p > 0) {
        kill(p, SIGTERM);
        waitpid(p, nullptr, 0);
      }
  }

 private:
  explicit XSession(bool windowManager) { Start(windowManager); }

  static bool Spawn(const std::vector<std::string>& argv, pid_t* pid, int outFd = -1, int outAs = 1) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&fa, devnull, 0);
    posix_spawn_file_actions_adddup2(&fa, devnull, 2);
    posix_spawn_file_actions_adddup2(&fa, outFd >= 0 ? outFd : devnull, outAs);
    if (outAs != 1) posix_spawn_file_actions_adddup2(&fa, devnull, 1);
    const int rc = posix_spawnp(pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(devnull);
    return rc == 0;
  }

  static bool Run(const std::vector<std::string>& argv, std::string* out) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_t pid = 0;
    const bool started = Spawn(argv, &pid, fds[1]);
    close(fds[1]);
    if (!started) {
      close(fds[0]);
      return false;
    }
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    std::string text;
    int status = 0;
    for (;;) {
      char buf[512];
      ssize_t n;
      while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
      const pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) break;
      if (r < 0 && errno != EINTR) break;
      if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      usleep(2000);
    }
    ssize_t n;
    char buf[512];
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    if (out) *out = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  static bool Found(const char* program) {
    std::string out;
    return Run({"sh", "-c", std::string("command -v ") + program}, &out) && !out.empty();
  }

  void Start(bool windowManager) {
    if (QCoreApplication::instance()) {
      why_ = "the application object was made before the X session";
      return;
    }
    for (const char* p : {"Xvfb", "xdotool", "xprop"})
      if (!Found(p)) {
        why_ = std::string(p) + " is not installed";
        return;
      }
    if (windowManager && !Found("openbox")) {
      why_ = "openbox is not installed";
      return;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      why_ = "no pipe";
      return;
    }
    // No key repeats: a key held while the machine is busy gives one press, not several.
    if (!Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset", "-r"},
               &server_, fds[1], 3)) {
      why_ = "Xvfb did not start";
      close(fds[0]);
      close(fds[1]);
      return;
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      why_ = "Xvfb gave no display";
      return;
    }
    display_ = ":" + number;
    // With a display and no session bus, a D-Bus client would launch a bus that outlives
    // the test (a test run outside ctest, which gives it none).
    bus::NeverAutolaunch();
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (windowManager) {
      if (!Spawn({"openbox", "--sm-disable"}, &wm_)) {
        why_ = "openbox did not start";
        return;
      }
      // The window manager is ready once it has claimed the root window.
      bool ready = false;
      for (int i = 0; i < 500 && !ready; ++i) {
        std::string out;
        ready = Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &out) &&
                out.find("window id") != std::string::npos;
        if (!ready) usleep(10000);
      }
      if (!ready) why_ = "openbox did not take the display";
    }
  }

  std::string why_;
  std::string display_;
  pid_t server_ = 0;
  pid_t wm_ = 0;
};

}  // namespace testsupport
