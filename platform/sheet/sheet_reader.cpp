/*
 * Runs the sheet reader program as a child process, with the workbook as its standard input and a
 * pipe as its standard output. It then decodes the frames the child writes and hands each cell to
 * the caller's visitor. The file is opened and checked for kind and size before the child starts.
 * Reading polls the pipe against one wall-clock deadline. A failure is mapped to a Failure kind
 * from the end frame, a broken stream, the deadline or the signal that ended the child.
 */
#include "sheet_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "process.h"
#include "sheet_frames.h"

namespace sheet {
namespace {

using Clock = std::chrono::steady_clock;

// Made on first use, so that it may be set at start.
proc::SiblingProgram& Reader() {
  // Built on the first call to Reader(), so SetReaderProgram can replace the path before any read
  // takes it.
  static proc::SiblingProgram p("sheetreader");
  return p;
}

// Sets whichever of the two outputs the caller asked for and returns false, so every failure path
// is a single return.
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
  // Leaves -1 behind, so an early Close followed by the destructor closes the descriptor only
  // once.
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// The reader's arguments: the limits.
std::vector<std::string> ReaderArguments(const std::string& program, const Limits& limits) {
  std::vector<std::string> argv = {program};
  for (std::string& a : LimitArguments(limits)) argv.push_back(std::move(a));
  return argv;
}

}  // namespace

std::string ReaderProgram() { return Reader().Path(); }

void SetReaderProgram(const std::string& path) { Reader().Set(path); }

bool ReadFirstSheet(const std::string& path, const CellVisitor& visit, std::string* error, const Limits& limits,
                    Failure* failure) {
  if (failure) *failure = Failure::None;
  // O_NONBLOCK keeps open from waiting on a special file such as a FIFO with no writer; the fstat
  // check below then turns away anything that is not a regular file.
  Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.fd < 0)
    return Fail(error, failure, Failure::Unreadable, std::string("cannot open the file: ") + std::strerror(errno));
  struct stat st;
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
    return Fail(error, failure, Failure::Unreadable, "not a regular file");
  if (static_cast<uint64_t>(st.st_size) > limits.maxFileBytes)
    return Fail(error, failure, Failure::TooLarge, "the file is too large");

  int ends[2];
  // Both ends are close-on-exec, so an exec inherits neither of them unless it is handed on
  // explicitly.
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return Fail(error, failure, Failure::Crashed, std::string("cannot make a pipe: ") + std::strerror(errno));
  Fd in(ends[0]), out(ends[1]);
  const auto deadline = Clock::now() + std::chrono::seconds(limits.wallSeconds);
  // Found beside our executable only, never in the current folder.
  const std::string program = ReaderProgram();
  if (program.empty())
    return Fail(error, failure, Failure::NoReader, "cannot find the sheet reader: the program's own folder cannot be read");
  // Its standard input is the file, its output the pipe; it has an empty environment.
  proc::ChildOptions options;
  options.in = file.fd;
  options.out = out.fd;
  options.emptyEnvironment = true;
  proc::Child child;
  std::string why;
  if (!child.Start(ReaderArguments(program, limits), options, &why))
    return Fail(error, failure, Failure::NoReader, "the sheet reader " + why);
  // The parent drops its copies of the write end and the file. Once the child's copy of the write
  // end also closes, read returns 0 and the loop ends; with the parent's copy still open, that
  // would never happen.
  out.Close();
  file.Close();

  FrameDecoder decoder(limits);
  std::vector<char> buf(1 << 16);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Fail(error, failure, Failure::TooLarge, "reading the workbook took too long");
    pollfd p{in.fd, POLLIN, 0};
    // Waits at most one second per round, so the deadline is checked again even when nothing
    // arrives. A timeout or EINTR just goes round the loop again.
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready < 0 && errno != EINTR)
      return Fail(error, failure, Failure::Crashed, std::string("cannot wait for the reader: ") + std::strerror(errno));
    if (ready <= 0) continue;
    const ssize_t n = ::read(in.fd, buf.data(), buf.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0)
      return Fail(error, failure, Failure::Crashed, std::string("cannot read from the reader: ") + std::strerror(errno));
    // End of output before an end frame: the child's exit status, checked below, decides the
    // failure.
    if (n == 0) break;
    // A broken stream is reported as a crash with the decoder's reason; cells fed before it have
    // already been visited.
    if (!decoder.Feed(buf.data(), static_cast<size_t>(n), visit))
      return Fail(error, failure, Failure::Crashed, decoder.Error());
    if (decoder.Ended()) {
      // Every cell is in: whatever the reader does next (it may keep its output open), its
      // group ends here.
      child.End();
      // An 'F' end frame passes the reader's own failure kind and message through unchanged.
      if (decoder.EndFailure() != Failure::None) return Fail(error, failure, decoder.EndFailure(), decoder.Message());
      return true;
    }
  }
  if (!child.WaitUntil(deadline)) return Fail(error, failure, Failure::TooLarge, "reading the workbook took too long");
  const int status = child.Status();
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    // SIGXCPU at the processor limit; SIGKILL at its hard limit, or from the system when
    // memory ran out.
    if (sig == SIGXCPU || sig == SIGKILL)
      return Fail(error, failure, Failure::TooLarge, "the workbook needs too much processor time or memory");
    return Fail(error, failure, Failure::Crashed, std::string("the sheet reader ended by ") + strsignal(sig));
  }
  // A normal exit without an end frame counts as a crash, whatever the exit code.
  return Fail(error, failure, Failure::Crashed, "the sheet reader ended before its end");
}

}  // namespace sheet
