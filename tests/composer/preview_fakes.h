#pragma once
// Stand-ins of the preview's sound outputs and of the outside converter, for tests.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "preview_sound.h"
#include "wav_copy.h"

namespace {

// Every call, as one line; MIDI devices are numbered from nextDevice.
class RecordingSound : public PreviewSound {
 public:
  std::vector<std::string> calls;
  uint32_t nextDevice = 7;
  void PlayWave(const std::string& path) override { calls.push_back("wave " + Base(path)); }
  void StopWave() override { calls.push_back("stop wave"); }
  uint32_t OpenMidi(const std::string& path) override {
    calls.push_back("open midi " + Base(path));
    return nextDevice;
  }
  void PlayMidi(uint32_t device) override { calls.push_back("play midi " + std::to_string(device)); }
  void CloseMidi(uint32_t device) override { calls.push_back("close midi " + std::to_string(device)); }
  static std::string Base(const std::string& p) { return p.substr(p.find_last_of('/') + 1); }
};

// A converter that writes its output at once and ends, with a clock that does not wait.
// exitStatus other than 0 fails it; runs makes it never end (until ended); onStart runs as
// it starts.
class InstantConverter : public Converter, public PollClock {
 public:
  std::vector<std::vector<std::string>> started;
  std::string output = "RIFF\x24\x00\x00\x00WAVE";
  int64_t now = 0;
  int exitStatus = 0;
  bool runs = false;
  int ended = 0;
  bool running = false;
  std::function<void()> onStart;
  bool Start(const std::vector<std::string>& argv, std::string*) override {
    started.push_back(argv);
    if (onStart) onStart();
    running = runs;
    if (runs) return true;
    if (argv.size() > 3) {
      FILE* f = std::fopen(argv[3].c_str(), "wb");
      if (f) {
        std::fwrite(output.data(), 1, output.size(), f);
        std::fclose(f);
      }
    }
    return true;
  }
  bool Exited() override { return !running; }
  bool Succeeded(std::string* detail) override {
    if (exitStatus != 0 && detail) *detail = "wta: broken frame";
    return exitStatus == 0;
  }
  void End() override {
    if (running) ++ended;
    running = false;
  }
  void Pause(int ms) override { now += ms; }
  int64_t NowMs() override { return now; }
};

}  // namespace
