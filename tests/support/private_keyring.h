#pragma once
// A private session bus (dbus-daemon) with gnome-keyring's secret service on it, kept in
// a folder of its own, for tests of the desktop's keyring. The keyring starts without any
// collection but its session one, or with an unlocked "login" collection that becomes the
// default; restarted without unlocking, that collection is there but locked. The bus
// starts no services of its own, so no prompter can come up, and a monitor records every
// call on it, so that a test can tell whether anything asked the keyring to prompt.
//
// The bus address and the keyring's folders are set in this process's environment. Where
// dbus-daemon, dbus-monitor or gnome-keyring-daemon is missing, Ready() is false.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "safe_file.h"
#include "secret_service.h"

namespace testsupport {

class PrivateKeyring {
 public:
  PrivateKeyring() {
    char tmpl[] = "/tmp/keyring_testXXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    // The system's session bus set-up, listening in our folder and starting no services.
    std::string text;
    if (!safefile::ReadFile("/usr/share/dbus-1/session.conf", &text)) return;
    const std::string listen = "<listen>unix:tmpdir=/tmp</listen>", dirs = "<standard_session_servicedirs />";
    if (text.find(listen) == std::string::npos || text.find(dirs) == std::string::npos) return;
    text.replace(text.find(listen), listen.size(), "<listen>unix:dir=" + dir_ + "</listen>");
    text.erase(text.find(dirs), dirs.size());
    const std::string conf = dir_ + "/bus.conf";
    if (!safefile::WriteFile(conf, text)) return;
    FILE* p = popen(("dbus-daemon --config-file=" + conf + " --fork --print-address=1 --print-pid=1 2>/dev/null").c_str(),
                    "r");
    if (!p) return;
    char line[512];
    std::string pid;
    if (fgets(line, sizeof line, p)) address_ = line;
    if (fgets(line, sizeof line, p)) pid = line;
    pclose(p);
    while (!address_.empty() && address_.back() == '\n') address_.pop_back();
    busPid_ = std::atoi(pid.c_str());
    if (address_.empty() || busPid_ <= 0) return;
    mkdir((dir_ + "/run").c_str(), 0700);
    for (size_t i = 0; i < kEnv.size(); ++i)
      if (const char* v = getenv(kEnv[i])) saved_[i] = std::string(v);
    envSet_ = true;
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    monitorPid_ = Spawn({"dbus-monitor", "--address", address_, "--monitor"}, dir_ + "/calls.txt", nullptr);
  }
  ~PrivateKeyring() {
    StopKeyring();
    for (pid_t* p : {&monitorPid_, &busPid_})
      if (*p > 0) {
        kill(*p, SIGTERM);
        if (p == &monitorPid_) waitpid(*p, nullptr, 0);
      }
    // The session the process had before, for what runs after.
    if (envSet_)
      for (size_t i = 0; i < kEnv.size(); ++i) {
        if (saved_[i]) setenv(kEnv[i], saved_[i]->c_str(), 1);
        else unsetenv(kEnv[i]);
      }
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  // Starts the keyring; unlockWith unlocks (and at first creates) the "login" collection.
  // True once the service answers on the bus.
  bool StartKeyring(const char* unlockWith = nullptr) {
    if (busPid_ <= 0 || monitorPid_ <= 0) return false;
    StopKeyring();
    std::vector<std::string> argv{"gnome-keyring-daemon", "--foreground", "--components=secrets"};
    if (unlockWith) argv.push_back("--unlock");
    keyringPid_ = Spawn(argv, "/dev/null", unlockWith ? unlockWith : "");
    if (keyringPid_ <= 0) return false;
    // Ready once a lookup gets an answer, which takes no prompt.
    for (int i = 0; i < 50; ++i) {
      std::string none;
      const secret::Answer a = secret::DesktopSecretService()->Lookup("probe", &none);
      if (a == secret::Answer::kNotFound || a == secret::Answer::kLocked) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    StopKeyring();
    return false;
  }
  void StopKeyring() {
    if (keyringPid_ > 0) {
      kill(keyringPid_, SIGTERM);
      waitpid(keyringPid_, nullptr, 0);
      keyringPid_ = -1;
    }
  }

  // The calls seen on the bus so far that make, or ask for, a prompt: creating or unlocking
  // a collection, or showing a prompt. Empty when there were none.
  std::string PromptCalls() const { return Calls({"member=CreateCollection", "member=Unlock", "member=Prompt"}); }
  // The calls seen on the bus so far to any of members ("member=SearchItems").
  std::string Calls(std::initializer_list<const char*> members) const {
    std::string calls, out;
    safefile::ReadFile(dir_ + "/calls.txt", &calls);
    size_t pos = 0;
    while (pos < calls.size()) {
      size_t end = calls.find('\n', pos);
      if (end == std::string::npos) end = calls.size();
      const std::string line = calls.substr(pos, end - pos);
      pos = end + 1;
      if (line.rfind("method call", 0) != 0) continue;
      for (const char* m : members)
        if (line.find(m) != std::string::npos) out += line + "\n";
    }
    return out;
  }
  // The keyring files the service has written (a collection made on disk).
  std::string KeyringFiles() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir_ + "/data/keyrings", ec), end; !ec && it != end; it.increment(ec))
      names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += n + "\n";
    return out;
  }
  bool Ready() const { return busPid_ > 0 && monitorPid_ > 0; }

 private:
  // Starts argv with its output into outPath and, when given, input on its standard input.
  static pid_t Spawn(const std::vector<std::string>& argv, const std::string& outPath, const char* input) {
    int in[2] = {-1, -1};
    if (input && pipe(in) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
      if (input) {
        dup2(in[0], 0);
        close(in[1]);
      }
      const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    if (input) {
      close(in[0]);
      const size_t n = std::char_traits<char>::length(input);
      if (n && write(in[1], input, n) != static_cast<ssize_t>(n)) {
      }
      close(in[1]);
    }
    if (pid > 0) {
      // A program that is not installed ends at once with 127.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      int status;
      if (waitpid(pid, &status, WNOHANG) == pid) return -1;
    }
    return pid;
  }

  static constexpr std::array<const char*, 3> kEnv{"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "XDG_DATA_HOME"};
  std::string dir_, address_;
  std::array<std::optional<std::string>, 3> saved_;
  bool envSet_ = false;
  pid_t busPid_ = -1, monitorPid_ = -1, keyringPid_ = -1;
};

}  // namespace testsupport
