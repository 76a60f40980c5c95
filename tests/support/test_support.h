#pragma once
// Small helpers the window and file tests share.
#include <QApplication>

#include "window_font.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace testsupport {

// The test program's application object, made on first use; closing the last window never quits.
inline QApplication* App() {
  static int argc = 1;
  static char name[] = "suite_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    a->setQuitOnLastWindowClosed(false);
    ui::UseChineseWindowFont();  // the programs' font, so that texts are measured as shown
    return a;
  }();
  return app;
}

// A file's bytes, or "<missing>" when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return "<missing>";
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& s) {
  std::ofstream(p, std::ios::binary) << s;
}

// An executable shell script at p, for a test to run as a program.
inline void WriteScript(const std::filesystem::path& p, const std::string& body) {
  WriteBytes(p, "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(p, std::filesystem::perms::owner_all);
}

// Whether process pid has ended within ms: gone, or a zombie nobody reaps yet.
inline bool ProcessEnds(pid_t pid, int ms = 30000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')');
    if (!stat || close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z') return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Where a test saves a window grab: $SUITE_GRAB_DIR when set, else "test-grabs" in the
// build folder (never a fixed /tmp path, which runs of other worktrees would share).
inline QString GrabPath(const QString& name) {
  const char* env = std::getenv("SUITE_GRAB_DIR");
#ifdef SUITE_BINARY_DIR
  std::string dir = env && *env ? env : SUITE_BINARY_DIR "/test-grabs";
#else
  std::string dir = env && *env ? env : "test-grabs";
#endif
  std::filesystem::create_directories(dir);
  return QString::fromStdString(dir) + QLatin1Char('/') + name;
}

// Runs f while no file may grow beyond limit bytes: a full disk, also for root.
template <typename F>
auto WithFileSizeLimit(rlim_t limit, F f) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = limit;
  setrlimit(RLIMIT_FSIZE, &small);
  auto result = f();
  setrlimit(RLIMIT_FSIZE, &old);
  return result;
}

// Runs f while the process may map at most extra bytes beyond what it maps now, so that a
// reader that would set aside room for a huge file fails instead of taking it.
template <typename F>
auto WithAddressSpaceLeft(rlim_t extra, F f) {
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  rlimit old{};
  getrlimit(RLIMIT_AS, &old);
  rlimit bound = old;
  bound.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extra;
  setrlimit(RLIMIT_AS, &bound);
  auto result = f();
  setrlimit(RLIMIT_AS, &old);
  return result;
}

// Whether a file whose path holds part (a library's soname) is mapped into this process.
inline bool Mapped(const std::string& part) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// A FIFO at p (in place of a file a program reads).
inline bool MakeFifo(const std::filesystem::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }

inline bool IsFifo(const std::filesystem::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Runs fn, which reads or writes the FIFO at fifo, on a thread of its own; true when it
// returned by itself within a few seconds. A reader or writer stuck on the FIFO is then
// let go by opening the other end, so that a failing test ends instead of hanging.
inline bool ReturnsDespiteFifo(const std::filesystem::path& fifo, const std::function<void()>& fn) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    fn();
    done = true;
  });
  for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool returned = done;
  while (!done) {
    for (int mode : {O_WRONLY, O_RDONLY}) {
      int fd = ::open(fifo.c_str(), mode | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  t.join();
  return returned;
}

}  // namespace testsupport
