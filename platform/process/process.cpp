/*
 * Starts child programs, reaps them, and finds and ends processes of this installation.
 * Child::Start builds posix_spawn file actions and attributes so that the child has only
 * descriptors 0 to 2 and a process group of its own. Reaped is the one waitpid path behind Wait,
 * WaitUntil, End and the destructor, and it zeroes pid_, after which End does nothing.
 * EndOthersNamed filters the /proc listing by real user id and executable path, then rechecks each
 * match through EndChecked just before the kill.
 */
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
    // The first number after "Uid:" is the real id; the ids after it are ignored. A status file
    // that cannot be opened yields no lines, so a process that has ended gives false.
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
  // A mark is stripped only when something precedes it: "/opt/x (deleted)" gives "/opt/x", while "
  // (deleted)" alone is kept.
  if (exePath.size() > k && exePath.compare(exePath.size() - k, k, kDeleted) == 0)
    return exePath.substr(0, exePath.size() - k);
  return exePath;
}

bool IsOurs(const ProcessInfo& p, const std::string& exePath) {
  return p.uid == getuid() && !p.exe.empty() && WithoutDeletedMark(p.exe) == exePath;
}

// Ends pid with SIGKILL after checking, through a handle that cannot be reused by
// another process, that it still is one of ours running that executable.
bool EndChecked(pid_t pid, const std::string& exePath) {
  // The pidfd is opened before the check, so the signal can only reach the process the handle was
  // opened on; if that process ended and its id was reused, sending through the handle fails. When
  // fd < 0, the check still runs and plain kill is used.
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

// A SIGCHLD that is ignored (or told not to keep ended children) makes the system reap our
// children itself, and their ends cannot be read: it is set back to its default.
void KeepChildEndsReadable() {
  struct sigaction sa;
  if (::sigaction(SIGCHLD, nullptr, &sa) != 0) return;
  // With SA_SIGINFO the handler field holds sa_sigaction, so SIG_IGN is tested only without that
  // flag. The change applies to the whole process and stays in place afterwards.
  const bool ignored = !(sa.sa_flags & SA_SIGINFO) && sa.sa_handler == SIG_IGN;
  if (!ignored && !(sa.sa_flags & SA_NOCLDWAIT)) return;
  if (ignored) sa.sa_handler = SIG_DFL;
  sa.sa_flags &= ~SA_NOCLDWAIT;
  ::sigaction(SIGCHLD, &sa, nullptr);
}

}  // namespace

Child::Child(Child&& other) noexcept : pid_(other.pid_), status_(other.status_) { other.pid_ = 0; }

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The target's own child is killed and reaped first, and the source's pid_ is zeroed so that
    // its destructor does nothing.
    End();
    pid_ = other.pid_;
    status_ = other.status_;
    other.pid_ = 0;
  }
  return *this;
}

Child::~Child() { End(); }

bool Child::Start(const std::vector<std::string>& argv, const ChildOptions& options, std::string* error) {
  End();
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (argv.empty() || argv[0].empty()) return fail("no program given");
  const bool lookUp = options.searchPath && argv[0].find('/') == std::string::npos;
  // Without a PATH search, argv[0] must be absolute, so "./tool" and "tool" are refused. A name
  // containing "/" is never searched, so "bin/tool" is refused as well.
  if (!lookUp && argv[0][0] != '/') return fail("cannot start " + argv[0] + ": not a full path");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  char* noEnvironment[] = {nullptr};

  KeepChildEndsReadable();
  const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  int target = 0;
  for (int fd : {options.in, options.out, options.err}) {
    const int from = fd == kNullDevice ? devnull : fd;
    if (from >= 0) posix_spawn_file_actions_adddup2(&fa, from, target);
    ++target;
  }
  // File actions run in order, so sources at 3 or above, /dev/null among them, are copied onto 0
  // to 2 before every descriptor from 3 up is closed.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // Group 0 makes the child's group id equal to its pid, which End relies on when it signals
  // -pid_. The flags are what make the mask, default and group settings take effect.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = 0;
  char** env = options.emptyEnvironment ? noEnvironment : environ;
  const int rc = lookUp ? posix_spawnp(&pid, args[0], &fa, &attr, args.data(), env)
                        : posix_spawn(&pid, args[0], &fa, &attr, args.data(), env);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  if (devnull >= 0) ::close(devnull);
  if (rc != 0) return fail("cannot start " + argv[0] + ": " + std::strerror(rc));
  pid_ = pid;
  status_ = 0;
  return true;
}

bool Child::Reaped(int options) {
  if (pid_ <= 0) return true;
  for (;;) {
    const pid_t r = ::waitpid(pid_, &status_, options);
    if (r == pid_) break;
    if (r == 0) return false;
    if (errno == EINTR) continue;
    // A failure other than EINTR, such as the child having been reaped elsewhere, ends here. 255
    // << 8 reads back through WIFEXITED and WEXITSTATUS as exit code 255.
    status_ = 255 << 8;  // reaped elsewhere: its outcome is unknown
    break;
  }
  pid_ = 0;
  return true;
}

bool Child::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  while (!Reaped(WNOHANG)) {
    // The deadline is checked only after a failed reap, so a child that has already ended is
    // reaped even after the deadline has passed.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void Child::Wait() { Reaped(0); }

void Child::End() {
  if (pid_ <= 0) return;
  // Not reaped yet, so the id is still the child's and its group's.
  ::kill(-pid_, SIGKILL);
  Reaped(0);
}

int Child::ExitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

std::string BesideOwnExecutable(const std::string& name) {
  const std::string self = WithoutDeletedMark(ReadLink("/proc/self/exe"));
  const size_t slash = self.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return self.substr(0, slash + 1) + name;
}

std::string SiblingProgram::Path() {
  std::lock_guard<std::mutex> l(lock_);
  return path_.empty() ? BesideOwnExecutable(name_) : path_;
}

void SiblingProgram::Set(const std::string& path) {
  std::lock_guard<std::mutex> l(lock_);
  path_ = path;
}

bool Start(const std::vector<std::string>& argv, std::string* error, pid_t* pidOut, ExitHandler ended) {
  Child child;
  ChildOptions options;
  options.out = 1;
  options.err = 2;
  options.searchPath = true;
  if (!child.Start(argv, options, error)) return false;
  if (pidOut) *pidOut = child.Pid();
  // The detached thread owns the moved child. Wait reaps it and zeroes its id, so when the lambda
  // is destroyed ~Child kills nothing. The pid was read before the move.
  std::thread([child = std::move(child), ended = std::move(ended)]() mutable {
    child.Wait();
    if (ended) ended(child.ExitCode());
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
  const std::string exePath = BesideOwnExecutable(name);
  if (exePath.empty()) return 0;
  const pid_t self = getpid();
  int ended = 0;
  for (const ProcessInfo& p : ListProcesses()) {
    // The listing may be stale, so this is only a first pass; EndChecked repeats the test on the
    // live process. The count is of signals sent, not of deaths confirmed.
    if (p.pid == self || !IsOurs(p, exePath)) continue;
    if (EndChecked(p.pid, exePath)) ++ended;
  }
  return ended;
}

void EndOthersThenSelf(const std::string& name) {
  if (!ValidName(name)) return;
  EndOthersNamed(name);
  // _exit leaves at once, without atexit handlers, static destructors or a flush of stdio buffers.
  // Comparing the base name is enough, since our own executable lies in the folder EndOthersNamed
  // searched.
  if (ExecutableBaseName(ReadLink("/proc/self/exe")) == name) _exit(0);
}

}  // namespace proc
