#pragma once
// What the preview plays for a page sound, and the sound outputs it plays through.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum class SoundKind { kSilent, kWave, kMidi };

struct SoundRoute {
  SoundKind kind = SoundKind::kSilent;
  std::string file;  // full path of what is played; empty when silent
};

// Bare name of the WAV copy made for an AMR page sound: its last four characters become ".wav".
std::string WavCopyName(const std::string& amrName);

// True when name holds ".amr" after its first character, as spelled (case-sensitive).
bool NamesAmr(const std::string& name);

// ".amr" (any letter case) plays the page's WAV copy, ".mid" the MIDI file itself; every
// other sound is silent in the preview.
SoundRoute RouteSound(const std::string& soundName, const std::string& workFolder);

// The preview's sound outputs: the system's one-shot WAV player and a MIDI sequencer.
class PreviewSound {
 public:
  virtual ~PreviewSound() = default;
  // Plays a WAV file asynchronously; a missing or unplayable file plays nothing.
  virtual void PlayWave(const std::string& path) = 0;
  virtual void StopWave() = 0;
  // Opens a MIDI file on the sequencer: a device id above 0, or 0 when it cannot be played.
  virtual uint32_t OpenMidi(const std::string& path) = 0;
  // Plays an open device from its start, without waiting.
  virtual void PlayMidi(uint32_t device) = 0;
  // Stops and closes an open device.
  virtual void CloseMidi(uint32_t device) = 0;
};

// Plays nothing (no device, or tests that only count calls elsewhere).
class SilentSound : public PreviewSound {
 public:
  void PlayWave(const std::string&) override {}
  void StopWave() override {}
  uint32_t OpenMidi(const std::string&) override { return 0; }
  void PlayMidi(uint32_t) override {}
  void CloseMidi(uint32_t) override {}
};

class FluidMidi;
class CWavePlayer;

// The sounds of this machine, on the configured sound device: WAV files through the wave
// player, MIDI through FluidSynth. A device that fails once is not tried again.
class DeviceSound : public PreviewSound {
 public:
  DeviceSound();
  ~DeviceSound() override;
  void PlayWave(const std::string& path) override;
  void StopWave() override;
  uint32_t OpenMidi(const std::string& path) override;
  void PlayMidi(uint32_t device) override;
  void CloseMidi(uint32_t device) override;

 private:
  std::unique_ptr<CWavePlayer> wave_;
  bool waveFailed_ = false;
  std::unique_ptr<FluidMidi> midi_;
  uint32_t device_ = 0;  // the one open sequencer device, 0 when none
  uint32_t lastDevice_ = 0;
};
