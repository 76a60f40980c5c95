#include "sheet_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "sheet_frames.h"

namespace sheet {
namespace {

using Clock = std::chrono::steady_clock;

// The reader program set for this process (made on first use, so that it may be set at start).
struct ProgramSetting {
  std::mutex lock;
  std::string path;
};
ProgramSetting& Setting() {
  static ProgramSetting s;
  return s;
}

bool Fail(std::string* error, Failure* failure, Failure kind, const std::string& text) {
  if (error) *error = text;
  if (failure) *failure = kind;
  return false;
}

// An open descriptor, closed on leaving.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// The child while it runs: ended and reaped on leaving, however the read ends.
struct Child {
  pid_t pid = -1;
  int status = 0;
  ~Child() { Kill(); }
  void Kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);  // our own child, not reaped yet: the id cannot have been reused
    Reap();
  }
  void Reap() {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
  }
  // Waits until the child ends or DEADLINE passes; true when it ended (and was reaped).
  bool WaitUntil(Clock::time_point deadline) {
    for (;;) {
      const pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        pid = -1;
        return true;
      }
      if (r < 0 && errno != EINTR) {  // reaped elsewhere: its outcome is unknown
        pid = -1;
        status = 255 << 8;
        return true;
      }
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
};

std::string DefaultProgram() {
  std::string self(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
  if (n <= 0) return "sheetreader";
  self.resize(static_cast<size_t>(n));
  const size_t slash = self.rfind('/');
  return self.substr(0, slash + 1) + "sheetreader";
}

// Starts the reader with FILE as its standard input and OUT as its standard output, an empty
// environment and no other descriptor.
bool Spawn(const std::string& program, const Limits& limits, int file, int out, pid_t* pid, std::string* error) {
  std::vector<std::string> argv = {program};
  for (std::string& a : LimitArguments(limits)) argv.push_back(std::move(a));
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  char* env[] = {nullptr};

  Fd devnull(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, file, 0);
  posix_spawn_file_actions_adddup2(&fa, out, 1);
  if (devnull.fd >= 0) posix_spawn_file_actions_adddup2(&fa, devnull.fd, 2);
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int rc = posix_spawn(pid, program.c_str(), &fa, &attr, args.data(), env);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    *error = "cannot start the sheet reader " + program + ": " + std::strerror(rc);
    return false;
  }
  return true;
}

}  // namespace

std::string ReaderProgram() {
  ProgramSetting& s = Setting();
  std::lock_guard<std::mutex> lk(s.lock);
  return s.path.empty() ? DefaultProgram() : s.path;
}

void SetReaderProgram(const std::string& path) {
  ProgramSetting& s = Setting();
  std::lock_guard<std::mutex> lk(s.lock);
  s.path = path;
}

bool ReadFirstSheet(const std::string& path, const CellVisitor& visit, std::string* error, const Limits& limits,
                    Failure* failure) {
  if (failure) *failure = Failure::None;
  Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.fd < 0)
    return Fail(error, failure, Failure::Unreadable, std::string("cannot open the file: ") + std::strerror(errno));
  struct stat st;
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
    return Fail(error, failure, Failure::Unreadable, "not a regular file");
  if (static_cast<uint64_t>(st.st_size) > limits.maxFileBytes)
    return Fail(error, failure, Failure::TooLarge, "the file is too large");

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return Fail(error, failure, Failure::Crashed, std::string("cannot make a pipe: ") + std::strerror(errno));
  Fd in(ends[0]), out(ends[1]);
  const auto deadline = Clock::now() + std::chrono::seconds(limits.wallSeconds);
  Child child;
  std::string why;
  if (!Spawn(ReaderProgram(), limits, file.fd, out.fd, &child.pid, &why))
    return Fail(error, failure, Failure::NoReader, why);
  out.Close();
  file.Close();

  FrameDecoder decoder(limits);
  std::vector<char> buf(1 << 16);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Fail(error, failure, Failure::TooLarge, "reading the workbook took too long");
    pollfd p{in.fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready < 0 && errno != EINTR)
      return Fail(error, failure, Failure::Crashed, std::string("cannot wait for the reader: ") + std::strerror(errno));
    if (ready <= 0) continue;
    const ssize_t n = ::read(in.fd, buf.data(), buf.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0)
      return Fail(error, failure, Failure::Crashed, std::string("cannot read from the reader: ") + std::strerror(errno));
    if (n == 0) break;
    if (!decoder.Feed(buf.data(), static_cast<size_t>(n), visit))
      return Fail(error, failure, Failure::Crashed, decoder.Error());
  }
  if (!child.WaitUntil(deadline)) return Fail(error, failure, Failure::TooLarge, "reading the workbook took too long");
  const int status = child.status;
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    // SIGXCPU at the processor limit; SIGKILL at its hard limit, or from the system when
    // memory ran out.
    if (sig == SIGXCPU || sig == SIGKILL)
      return Fail(error, failure, Failure::TooLarge, "the workbook needs too much processor time or memory");
    return Fail(error, failure, Failure::Crashed, std::string("the sheet reader ended by ") + strsignal(sig));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !decoder.Ended())
    return Fail(error, failure, Failure::Crashed, "the sheet reader ended before its end");
  if (decoder.EndFailure() != Failure::None) return Fail(error, failure, decoder.EndFailure(), decoder.Message());
  return true;
}

}  // namespace sheet
