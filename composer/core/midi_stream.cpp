/*
 * Streams a MIDI file's sound from a separate renderer program through a pipe into a buffer that
 * Read drains. Start opens the file and starts the renderer with the file as its input and the
 * pipe as its output. It then hands the pipe and the child to a thread running Run. Run appends to
 * buffer_ under mu_, up to limits_.bufferBytes, and judges how the renderer ended. Finish records
 * ended_ and refusal_ and tells the refused handler. cv_ wakes Read when sound arrives and Run
 * when Read frees room, and Stop ends the thread.
 */
#include "midi_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "process.h"
#include "safe_file.h"

namespace midi {
namespace {

using Clock = std::chrono::steady_clock;

// A function-local static, created at first use and shared by every stream.
proc::SiblingProgram& Renderer() {
  static proc::SiblingProgram p("midirender");
  return p;
}

// What the renderer's end means.
Refusal Judge(int status, std::string* detail) {
  // A file that played out and one that is not playable both end without a refusal. Any other exit
  // code counts as a crash.
  if (WIFEXITED(status)) {
    switch (WEXITSTATUS(status)) {
      case midirender::kPlayedOut:
      case midirender::kNotPlayable: return Refusal::kNone;
      case midirender::kTooLarge: *detail = "the file is too large"; return Refusal::kOverLimit;
      default: *detail = "exit code " + std::to_string(WEXITSTATUS(status)); return Refusal::kCrashed;
    }
  }
  const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // SIGXCPU at the processor limit; SIGKILL at its hard limit, or from the system when
  // memory ran out.
  if (sig == SIGXCPU || sig == SIGKILL) {
    *detail = "processor time or memory";
    return Refusal::kOverLimit;
  }
  *detail = std::string("ended by ") + (sig ? strsignal(sig) : "an unknown cause");
  return Refusal::kCrashed;
}

}  // namespace

riff::WaveFormat Format() {
  // One frame is kFrameBytes, and the bytes per second are the rate times that.
  riff::WaveFormat f;
  f.channels = 2;
  f.samplesPerSec = midirender::kSampleRate;
  f.blockAlign = midirender::kFrameBytes;
  f.avgBytesPerSec = midirender::kSampleRate * midirender::kFrameBytes;
  f.bitsPerSample = 16;
  return f;
}

std::string RendererProgram() { return Renderer().Path(); }

void SetRendererProgram(const std::string& path) { Renderer().Set(path); }

MidiStream::MidiStream(StreamLimits limits, RefusedHandler refused)
    : limits_(limits), refused_(std::move(refused)) {}

MidiStream::~MidiStream() { Stop(); }

bool MidiStream::Start(const std::string& path, const std::string& soundFont) {
  // A stream starts at most once: a running thread or an ended stream refuses.
  if (thread_.joinable() || Ended()) return false;
  struct stat st;
  const int file = safefile::OpenRegular(path, false, &st);
  if (file < 0) return false;
  int ends[2];
  // O_CLOEXEC keeps both ends out of any program started later by exec.
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    ::close(file);
    return false;
  }
  // Found beside our executable only; the file is its input, the pipe its output, and it
  // has an empty environment.
  const std::string program = RendererProgram();
  proc::ChildOptions options;
  options.in = file;
  options.out = ends[1];
  options.emptyEnvironment = true;
  proc::Child child;
  std::string why = "the program's own folder cannot be read";
  const bool started = !program.empty() &&
                       child.Start(midirender::Arguments(program, soundFont, limits_.renderer), options, &why);
  ::close(ends[1]);
  ::close(file);
  if (!started) {
    ::close(ends[0]);
    // Start still returns true: the stream ends at once, and the refusal goes to the handler.
    Finish(Refusal::kNoRenderer, why);
    return true;
  }
  {
    std::lock_guard<std::mutex> l(mu_);
    // pid_ is set under mu_ because RendererPid reads it from other threads.
    pid_ = child.Pid();
  }
  // The child is moved into the thread, which then owns it and ends it.
  thread_ = std::thread([this, fd = ends[0], child = std::move(child)]() mutable { Run(fd, std::move(child)); });
  return true;
}

void MidiStream::Run(int fd, proc::Child child) {
  std::vector<char> chunk(1 << 16);
  auto lastSound = Clock::now();
  Refusal why = Refusal::kNone;
  std::string detail;
  bool closed = false;
  while (!stop_) {
    size_t room;
    {
      std::unique_lock<std::mutex> l(mu_);
      const size_t held = buffer_.size() - taken_;
      // Room counts only bytes not yet taken: with bufferBytes of 1 MiB and 900 KiB held, 124 KiB
      // is left.
      room = held < limits_.bufferBytes ? limits_.bufferBytes - held : 0;
      if (room == 0) {
        // Far enough ahead: the renderer waits on its output, which is no stall.
        cv_.wait_for(l, std::chrono::milliseconds(50));
        // Time spent waiting for the reader is not counted toward a stall.
        lastSound = Clock::now();
        continue;
      }
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 50);
    if (ready > 0) {
      // Reads at most room, so the held bytes never pass bufferBytes.
      const ssize_t n = ::read(fd, chunk.data(), std::min(room, chunk.size()));
      // EINTR and EAGAIN are retried; zero bytes or any other error marks the output closed.
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        closed = true;
        break;
      }
      {
        std::lock_guard<std::mutex> l(mu_);
        // Compacts once half or more is taken: with 1000 bytes and 600 taken, the 600 are erased.
        if (taken_ > 0 && taken_ * 2 >= buffer_.size()) {
          buffer_.erase(0, taken_);
          taken_ = 0;
        }
        buffer_.append(chunk.data(), static_cast<size_t>(n));
      }
      cv_.notify_all();
      lastSound = Clock::now();
      continue;
    }
    if (ready < 0 && errno != EINTR) {
      why = Refusal::kCrashed;
      detail = std::string("cannot wait for the renderer: ") + std::strerror(errno);
      break;
    }
    // A stall means no bytes for stallMs while there was room; each poll waits 50 ms.
    if (Clock::now() - lastSound > std::chrono::milliseconds(limits_.stallMs)) {
      why = Refusal::kStalled;
      break;
    }
  }
  ::close(fd);
  // After a stop the child is ended and no refusal is told.
  if (stop_) {
    child.End();
    Finish(Refusal::kNone, std::string());
    return;
  }
  // After end-of-file the child gets up to stallMs more for its exit status to be judged.
  if (closed && child.WaitUntil(Clock::now() + std::chrono::milliseconds(limits_.stallMs))) {
    why = Judge(child.Status(), &detail);
  } else if (closed) {
    why = Refusal::kStalled;  // its output closed, the process stayed
  }
  child.End();
  Finish(why, detail);
}

void MidiStream::Finish(Refusal why, const std::string& detail) {
  // Decided before the end is seen: a stop that follows it still lets the refusal be told.
  const bool tell = why != Refusal::kNone && refused_ && !stop_;
  {
    std::lock_guard<std::mutex> l(mu_);
    ended_ = true;
    refusal_ = why;
    pid_ = 0;
  }
  cv_.notify_all();
  if (tell) refused_(why, detail);
}

bool MidiStream::Read(CByteBuffer* block) {
  if (!block || !block->m_pData || block->m_nLength <= 0) return false;
  // Rounded down to whole frames, so no block ever splits a frame.
  const size_t want = static_cast<size_t>(block->m_nLength) / midirender::kFrameBytes * midirender::kFrameBytes;
  size_t n;
  {
    std::unique_lock<std::mutex> l(mu_);
    // Waits up to readWaitMs for a full block or the end, then takes what is held.
    cv_.wait_for(l, std::chrono::milliseconds(limits_.readWaitMs),
                 [&] { return ended_ || buffer_.size() - taken_ >= want; });
    const size_t held = buffer_.size() - taken_;
    n = std::min(held, want) / midirender::kFrameBytes * midirender::kFrameBytes;
    // Returning false with length 0 marks the end of the stream.
    if (n == 0 && ended_) {
      block->m_nLength = 0;
      return false;
    }
    if (n > 0) {
      std::memcpy(block->m_pData, buffer_.data() + taken_, n);
      taken_ += n;
    }
  }
  // Nothing arrived in time, so a block of silence is returned.
  if (n == 0) {
    // The renderer is behind: silence, so that the device keeps its pace.
    std::memset(block->m_pData, 0, want);
    n = want;
  }
  // Wakes Run, which may be waiting for room.
  cv_.notify_all();
  block->m_nLength = static_cast<int>(n);
  return true;
}

void MidiStream::Stop() {
  // stop_ is set before the notify so that Run wakes and leaves its loop; then the thread is
  // joined.
  stop_ = true;
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> l(mu_);
  // Set even when no thread ran, so a later Start refuses.
  ended_ = true;
}

bool MidiStream::Ended() {
  std::lock_guard<std::mutex> l(mu_);
  return ended_;
}

Refusal MidiStream::Refused() {
  std::lock_guard<std::mutex> l(mu_);
  return refusal_;
}

pid_t MidiStream::RendererPid() {
  std::lock_guard<std::mutex> l(mu_);
  return pid_;
}

}  // namespace midi
