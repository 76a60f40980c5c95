#include "process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace proc {
namespace {

const char kDeleted[] = " (deleted)";

bool AllDigits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

std::string ReadLink(const std::string& path) {
  std::string buf(4096, '\0');
  ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
  if (n < 0) return std::string();
  buf.resize(static_cast<size_t>(n));
  return buf;
}

// Real user id from /proc/<pid>/status; false when the process is gone.
bool RealUid(pid_t pid, uid_t* uid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 4, "Uid:") == 0) {
      char* end = nullptr;
      unsigned long v = std::strtoul(line.c_str() + 4, &end, 10);
      if (end == line.c_str() + 4) return false;
      *uid = static_cast<uid_t>(v);
      return true;
    }
  }
  return false;
}

bool Describe(pid_t pid, ProcessInfo* info) {
  uid_t uid;
  if (!RealUid(pid, &uid)) return false;
  info->pid = pid;
  info->uid = uid;
  info->exe = ReadLink("/proc/" + std::to_string(pid) + "/exe");
  return true;
}

// An executable path without the mark the system adds once the file was replaced.
std::string WithoutDeletedMark(const std::string& exePath) {
  const size_t k = sizeof kDeleted - 1;
  if (exePath.size() > k && exePath.compare(exePath.size() - k, k, kDeleted) == 0)
    return exePath.substr(0, exePath.size() - k);
  return exePath;
}

// The file `name` in the folder of our own executable; empty when that cannot be read.
std::string OwnFolderFile(const std::string& name) {
  const std::string self = WithoutDeletedMark(ReadLink("/proc/self/exe"));
  const size_t slash = self.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return self.substr(0, slash + 1) + name;
}

bool IsOurs(const ProcessInfo& p, const std::string& exePath) {
  return p.uid == getuid() && !p.exe.empty() && WithoutDeletedMark(p.exe) == exePath;
}

// Ends pid with SIGKILL after checking, through a handle that cannot be reused by
// another process, that it still is one of ours running that executable.
bool EndChecked(pid_t pid, const std::string& exePath) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  ProcessInfo now;
  if (!Describe(pid, &now) || !IsOurs(now, exePath)) {
    if (fd >= 0) close(fd);
    return false;
  }
  int rc;
  if (fd >= 0) {
    rc = static_cast<int>(syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0));
    close(fd);
  } else {
    rc = kill(pid, SIGKILL);  // kernels without pidfd
  }
  return rc == 0;
}

bool ValidName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

}  // namespace

bool Start(const std::vector<std::string>& argv, std::string* error, pid_t* pidOut, ExitHandler ended) {
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "no program given";
    return false;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, deflt;
  sigemptyset(&none);
  sigemptyset(&deflt);
  sigaddset(&deflt, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &deflt);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = argv[0].find('/') == std::string::npos
               ? posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ)
               : posix_spawn(&pid, args[0], nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    if (error) *error = "cannot start " + argv[0] + ": " + std::strerror(rc);
    return false;
  }
  if (pidOut) *pidOut = pid;
  std::thread([pid, ended = std::move(ended)] {
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (ended) ended(r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }).detach();
  return true;
}

bool OpenWithDesktop(const std::string& fileOrUrl, std::string* error, ExitHandler ended) {
  if (fileOrUrl.empty()) {
    if (error) *error = "nothing to open";
    return false;
  }
  // A leading "-" would be read as an option of the opener.
  std::string target = fileOrUrl[0] == '-' ? "./" + fileOrUrl : fileOrUrl;
  return Start({"xdg-open", target}, error, nullptr, std::move(ended));
}

std::vector<ProcessInfo> ListProcesses() {
  std::vector<ProcessInfo> out;
  DIR* d = opendir("/proc");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    if (!AllDigits(e->d_name)) continue;
    ProcessInfo info;
    if (Describe(static_cast<pid_t>(std::strtol(e->d_name, nullptr, 10)), &info)) out.push_back(info);
  }
  closedir(d);
  return out;
}

std::string ExecutableBaseName(const std::string& exePath) {
  const std::string p = WithoutDeletedMark(exePath);
  size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

int EndOthersNamed(const std::string& name) {
  if (!ValidName(name)) return 0;
  const std::string exePath = OwnFolderFile(name);
  if (exePath.empty()) return 0;
  const pid_t self = getpid();
  int ended = 0;
  for (const ProcessInfo& p : ListProcesses()) {
    if (p.pid == self || !IsOurs(p, exePath)) continue;
    if (EndChecked(p.pid, exePath)) ++ended;
  }
  return ended;
}

void EndOthersThenSelf(const std::string& name) {
  if (!ValidName(name)) return;
  EndOthersNamed(name);
  if (ExecutableBaseName(ReadLink("/proc/self/exe")) == name) _exit(0);
}

}  // namespace proc
