#pragma once
// The outside sound converter "wta" in the composer's folder: started from an argument
// vector (never a shell), awaited with a time limit that grows with the sound it converts,
// and ended when it overruns or when the user closes the window that waits for it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QProcess;

// The converter as a wait sees it.
class Converter {
 public:
  virtual ~Converter() = default;
  // Starts the program of argv[0]; false, with *error, when it cannot be started.
  virtual bool Start(const std::vector<std::string>& argv, std::string* error) = 0;
  // True once the program last started has ended.
  virtual bool Exited() = 0;
  // Once it has ended: true when it ended by itself with status 0; otherwise *detail
  // says why (what it said on its error output, when it said anything).
  virtual bool Succeeded(std::string* detail) = 0;
  // Ends it at once and waits until it has gone; nothing when it has ended.
  virtual void End() = 0;
};

// The converter as a child process.
class ProcessConverter : public Converter {
 public:
  ProcessConverter();
  ~ProcessConverter() override;
  bool Start(const std::vector<std::string>& argv, std::string* error) override;
  bool Exited() override;
  bool Succeeded(std::string* detail) override;
  void End() override;

 private:
  void KeepErrorOutput();
  void RemoveLeftovers();
  std::unique_ptr<QProcess> process_;
  std::string said_;  // the start of its error output
  // Its output (wta VERB IN OUT ...), and the temporary names beside it that stood before it
  // started: a converter that ends early, by itself or by End(), leaves the one it was
  // writing, which is removed once its end is seen.
  std::string output_;
  std::vector<std::string> tempsBefore_;
};

// The time of a wait.
class PollClock {
 public:
  virtual ~PollClock() = default;
  virtual void Pause(int ms) = 0;
  // Milliseconds from a fixed point of the clock's choosing.
  virtual int64_t NowMs() = 0;
};

// Pauses in a local event loop with every event, so windows repaint and timers run; the
// caller holds a ui::DropUserInput for the whole wait, so the user's input is dropped.
class EventLoopClock : public PollClock {
 public:
  void Pause(int ms) override;
  int64_t NowMs() override;
};

// Time limits. A converter may take kConverterStartMs (starting a program and writing its
// file on a loaded machine) plus a share of the length of the sound it converts: decoding
// AMR a twentieth, encoding a fifth. Measured on this machine at a load of 30 on 8 cores,
// wta decoded at least 114 times and encoded 30 times as fast as the sound plays; the
// shares leave about six times that. No sound counts beyond kMaxConvertedSoundMs, the most
// wta writes (64 MiB of samples; it refuses a longer one), so no WAV copy is waited for
// four minutes; a recording (a minute at most) is waited for 22 seconds.
constexpr int64_t kConverterStartMs = 10000;
constexpr int64_t kDecodeShare = 20;
constexpr int64_t kEncodeShare = 5;
constexpr int64_t kAmrFrameMs = 20;
constexpr int64_t kMaxConvertedSoundMs = int64_t{64} * 1024 * 1024 / 16;
// For decoding the AMR bytes; extraBytes more that were not read count as one-byte frames.
int64_t AmrToWavLimitMs(const std::string& amrBytes, int64_t extraBytes = 0);
// For encoding a WAV file of wavBytes bytes of 8000 Hz 16-bit mono sound.
int64_t WavToAmrLimitMs(int64_t wavBytes);
// The sound of an AMR file's bytes, in ms: 20 ms for each frame, frames told by their
// header byte; anything after the last whole frame counts as one-byte frames.
int64_t AmrSoundMs(const std::string& amrBytes);

// How a wait ended.
enum class ConvertEnd {
  kExited,       // the converter ended by itself
  kSettled,      // the output was complete by the caller's rule; the converter was ended
  kNotStarted,   // the program could not be started
  kOverran,      // the time limit passed; the converter was ended
  kInterrupted,  // the user closed the waiting window; the converter was ended
};

struct ConvertWait {
  ConvertEnd end = ConvertEnd::kNotStarted;
  int polls = 0;
  std::string detail;  // why it failed to start
};

// Starts argv and polls every pollMs: after each pause the wait ends when stop() holds
// (interrupted), when the converter has ended, when settled() holds, or once limitMs have
// passed since the start. stop and settled may be empty.
ConvertWait AwaitConverter(Converter& converter, PollClock& clock, const std::vector<std::string>& argv,
                           int64_t limitMs, int pollMs, const std::function<bool()>& stop,
                           const std::function<bool()>& settled = {});

// What the user is told of a converter that failed; empty for a success or an interruption.
std::string ConverterFailureText(const ConvertWait& wait, Converter& converter, int64_t limitMs);

// Direction 1: wav2amr <wav> <amr> MR102; any other: amr2wav <amr> <wav>. Polls every
// 20 ms. True only when the converter ended with status 0 and left an output file beyond
// its header; otherwise *detail says why (empty when stop() ended the wait) and *end, if
// given, how the wait ended.
bool RunConverter(const std::string& wavPath, const std::string& amrPath, int direction, Converter& converter,
                  PollClock& clock, int64_t limitMs, const std::function<bool()>& stop, std::string* detail,
                  ConvertEnd* end = nullptr);
