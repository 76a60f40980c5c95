#pragma once
// Input given through the window system while the program under test is busy in a wait:
// xdotool commands run one after the other in a child process of their own, after a delay,
// so they reach the program's event queue while it is inside the wait, as a user's would.
// Use with XSession (x_session.h), whose display the child inherits, once the application
// object exists.
//
// That xdotool has ended does not mean the program has the input: the window manager holds
// a click until it has looked at it, and a loaded machine makes it late. Arrived() tells
// when the program has received all of it (before Qt hands it to any widget or filter, so
// also what a wait drops).
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

class BackgroundInput : public QAbstractNativeEventFilter {
 public:
  BackgroundInput() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      app->installNativeEventFilter(this);
      if (auto* x = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        close_ = Atom(x->connection(), "WM_DELETE_WINDOW");
        xinput_ = Opcode(x->connection(), "XInputExtension");
      }
    }
  }
  // commands: xdotool argument lists (names, numbers and key names only: they go through
  // sh unquoted). False when the child cannot be started.
  bool Start(const std::vector<std::vector<std::string>>& commands, int delayMs) {
    std::string script = "sleep " + std::to_string(delayMs / 1000.0);
    for (const std::vector<std::string>& c : commands) {
      script += "; xdotool";
      for (const std::string& a : c) script += " " + a;
      Expect(c);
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
  // True once the program has received the release of every button clicked and key
  // pressed (typed text: characters typed without a modifier), and the window manager's
  // close for each alt+F4, which the window manager takes. May be asked from another thread
  // than the window thread, which receives the input. Commands that give none of these
  // (moves alone) have arrived once they have run: ask Done() then.
  bool Arrived() const {
    return buttons_ >= wantButtons_ && keys_ >= wantKeys_ && closes_ >= wantCloses_ &&
           wantButtons_ + wantKeys_ + wantCloses_ > 0;
  }
  ~BackgroundInput() override {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    switch (e->response_type & 0x7f) {
      case XCB_BUTTON_RELEASE: {
        const auto* b = static_cast<const xcb_button_release_event_t*>(message);
        if (b->detail >= 1 && b->detail <= 3) ++buttons_;  // not the wheel's
        break;
      }
      case XCB_KEY_RELEASE:
        ++keys_;
        break;
      case XCB_GE_GENERIC: {  // Qt takes the pointer's events through XInput 2
        const auto* g = static_cast<const xcb_ge_generic_event_t*>(message);
        if (!xinput_ || g->extension != xinput_ || g->event_type != kXIButtonRelease) break;
        // An XI device event as xcb lays it out. Qt takes the slave devices' events too,
        // which come before the window manager has let the click through: only the master
        // pointer's (its device not its source) is the click the program acts on.
        const uint8_t* bytes = static_cast<const uint8_t*>(message);
        uint16_t device = 0, source = 0;
        uint32_t button = 0;
        std::memcpy(&device, bytes + 10, sizeof device);
        std::memcpy(&button, bytes + 16, sizeof button);
        std::memcpy(&source, bytes + 56, sizeof source);
        if (device != source && button >= 1 && button <= 3) ++buttons_;
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        const auto* m = static_cast<const xcb_client_message_event_t*>(message);
        if (close_ && m->format == 32 && m->data.data32[0] == close_) ++closes_;
        break;
      }
      default:
        break;
    }
    return false;
  }

 private:
  static xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
  }
  static uint8_t Opcode(xcb_connection_t* c, const char* extension) {
    xcb_query_extension_reply_t* r = xcb_query_extension_reply(
        c, xcb_query_extension(c, static_cast<uint16_t>(std::strlen(extension)), extension), nullptr);
    const uint8_t op = r && r->present ? r->major_opcode : 0;
    std::free(r);
    return op;
  }
  static constexpr uint16_t kXIButtonRelease = 5;
  // What command c gives the program.
  void Expect(const std::vector<std::string>& c) {
    if (c.empty()) return;
    const std::string& what = c[0];
    std::vector<std::string> rest;
    for (size_t i = 1; i < c.size(); ++i) {
      if (c[i] == "--delay" || c[i] == "--window" || c[i] == "--repeat") {
        ++i;
        continue;
      }
      if (c[i].rfind("--", 0) != 0) rest.push_back(c[i]);
    }
    if (what == "click" || what == "mouseup") {
      ++wantButtons_;
    } else if (what == "key") {
      for (const std::string& chord : rest) {
        if (chord == "alt+F4") {
          ++wantCloses_;
          continue;
        }
        int parts = 1;
        for (char ch : chord) parts += ch == '+';
        wantKeys_ += parts;
      }
    } else if (what == "type") {
      for (const std::string& text : rest)
        for (char ch : text) wantKeys_ += (static_cast<unsigned char>(ch) & 0xc0) != 0x80;  // characters
    }
  }

  pid_t pid_ = 0;
  std::atomic<int> buttons_{0}, keys_{0}, closes_{0};
  int wantButtons_ = 0, wantKeys_ = 0, wantCloses_ = 0;
  xcb_atom_t close_ = 0;
  uint8_t xinput_ = 0;
};

}  // namespace testsupport
