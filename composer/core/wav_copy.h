#pragma once
// The playable WAV copy of an AMR page sound, made by the outside converter "wta" and
// awaited: the wait ends when the converter has exited, when the copy's size has stood
// still for three polls, at the converter's time limit, or when the user closes the editor.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "converter.h"

constexpr int kWavCopyPollMs = 100;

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
  // True only when a non-empty copy is there, from a converter that ended with status 0 or
  // whose copy stood still (it is then ended); a failed copy leaves no file behind.
  bool Copy(const std::string& amrPath);
  // The last Copy: its polls, how its wait ended, its time limit, and what the user is told
  // of a failure (empty after a success or an interruption).
  int LastPolls() const { return wait_.polls; }
  ConvertEnd LastEnd() const { return wait_.end; }
  int64_t LastLimitMs() const { return limitMs_; }
  const std::string& LastFailure() const { return failure_; }

  int pollMs = kWavCopyPollMs;
  // The time limit; 0: by the sound the AMR file holds (AmrToWavLimitMs).
  int64_t limitMs = 0;
  // Ends the wait early (the user is closing the editor); may be empty.
  std::function<bool()> stop;

 private:
  std::string appFolder_;
  Converter& converter_;
  PollClock& clock_;
  ConvertWait wait_;
  int64_t limitMs_ = 0;
  std::string failure_;
};
