#pragma once
// The playable WAV copy of an AMR page sound, made by the outside converter "wta" and
// awaited: the wait ends when the converter has exited, when the copy's size has stood
// still for three polls, or after the poll limit.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// The outside converter as the wait sees it.
class Converter {
 public:
  virtual ~Converter() = default;
  // Starts the program of argv[0]; false when it cannot be started.
  virtual bool Start(const std::vector<std::string>& argv) = 0;
  // True once the program last started has ended.
  virtual bool Exited() = 0;
};

// The converter as a child process, started from its argument vector (never a shell).
class ProcessConverter : public Converter {
 public:
  ~ProcessConverter() override;
  bool Start(const std::vector<std::string>& argv) override;
  bool Exited() override;

 private:
  void Forget();
  int pidfd_ = -1;
  bool exited_ = true;
};

// The time between two polls.
class PollClock {
 public:
  virtual ~PollClock() = default;
  virtual void Pause(int ms) = 0;
};

// Pauses in a local event loop that holds back mouse and key input: windows repaint and
// timers run, the user's commands wait until the copy is done.
class EventLoopClock : public PollClock {
 public:
  void Pause(int ms) override;
};

constexpr int kWavCopyPollMs = 100;
constexpr int kWavCopyMaxPolls = 20000;

// "wta" in appFolder, "amr2wav", the two paths, and the trailing blank of its command line.
std::vector<std::string> WavCopyCommand(const std::string& appFolder, const std::string& amrPath,
                                        const std::string& wavPath);

// Names in folder that hold ".amr" after their first character (as spelled), regular files
// only, in name order.
std::vector<std::string> ListAmrFiles(const std::string& folder);

class WavCopier {
 public:
  WavCopier(std::string appFolder, Converter& converter, PollClock& clock)
      : appFolder_(std::move(appFolder)), converter_(converter), clock_(clock) {}

  // Makes the WAV copy beside amrPath (its name from WavCopyName) and waits for it.
  // True only when a non-empty copy is there; a failed copy leaves no file behind.
  bool Copy(const std::string& amrPath);
  // Polls made by the last Copy.
  int LastPolls() const { return polls_; }

  int maxPolls = kWavCopyMaxPolls;
  int pollMs = kWavCopyPollMs;

 private:
  std::string appFolder_;
  Converter& converter_;
  PollClock& clock_;
  int polls_ = 0;
};
