#pragma once
// What the preview plays for a page sound, and the sound outputs it plays through.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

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

// Plays through another output on a thread of its own, so that the window thread never
// waits for a sound device (one that is slow to open, to stop or to start): every call
// returns at once and is carried out in order. A play that a later stop or close makes
// pointless is dropped before its turn, so what waits behind a slow call stays small.
// OpenMidi answers with a device id of its own at once; a file that cannot be played makes
// its later PlayMidi do nothing.
class AsyncSound : public PreviewSound {
 public:
  explicit AsyncSound(std::unique_ptr<PreviewSound> inner);
  // Drops what has not started, waits for the call under way, then ends the inner output.
  ~AsyncSound() override;
  void PlayWave(const std::string& path) override;
  void StopWave() override;
  uint32_t OpenMidi(const std::string& path) override;
  void PlayMidi(uint32_t device) override;
  void CloseMidi(uint32_t device) override;
  // Waits until every call made so far has been carried out.
  void Drain();
  // Calls waiting their turn (the one under way not counted).
  size_t Waiting();

 private:
  enum class Kind { kPlayWave, kStopWave, kOpenMidi, kPlayMidi, kCloseMidi };
  struct Call {
    Kind kind;
    std::string path;
    uint32_t device = 0;
  };
  void Post(Call call);
  void Run();
  void Carry(const Call& call);  // on the sound thread

  std::unique_ptr<PreviewSound> inner_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Call> queue_;
  bool busy_ = false;
  bool quit_ = false;
  uint32_t lastDevice_ = 0;
  std::map<uint32_t, uint32_t> devices_;  // ours -> the inner output's; the sound thread's own
  std::thread thread_;
};

class CWavePlayer;
namespace midi {
class MidiStream;
enum class Refusal;
}  // namespace midi

// The sounds of this machine, on the configured sound device: WAV files through the wave
// player, MIDI rendered by the MIDI renderer process (midi_stream.h) and played as PCM. A
// device that fails once is not tried again. A MIDI file the renderer is refused on is told
// once, in Chinese, and not rendered again while it is unchanged.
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
  void Refuse(const std::string& file, const std::string& key, midi::Refusal why);

  std::mutex refusedLock_;
  std::set<std::string> refused_;  // files (device, inode, size, time) refused
  std::unique_ptr<CWavePlayer> wave_;
  bool waveFailed_ = false;
  std::unique_ptr<CWavePlayer> midiOut_;
  bool midiFailed_ = false;
  std::unique_ptr<midi::MidiStream> midi_;  // opened, not playing yet
  uint32_t device_ = 0;  // the one open sequencer device, 0 when none
  uint32_t lastDevice_ = 0;
};

// The Chinese refusal of a page's MIDI sound, as DeviceSound tells it.
std::string MidiRefusalText(const std::string& file, midi::Refusal why);
