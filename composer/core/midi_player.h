#pragma once
// MIDI playback through FluidSynth with a General MIDI soundfont.
#include <cstdint>
#include <string>

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_audio_driver_t;
struct _fluid_player_t;

class FluidMidi {
 public:
  // With a device the sound goes to the ALSA device of that name; without one, Render
  // pulls it. An empty soundFont takes the installed one.
  explicit FluidMidi(bool withDevice = true, std::string soundFont = std::string(),
                     std::string device = "default");
  ~FluidMidi();
  FluidMidi(const FluidMidi&) = delete;
  FluidMidi& operator=(const FluidMidi&) = delete;

  // Loads a standard MIDI file. False when it is not one, or there is no soundfont or device.
  bool Open(const std::string& path);
  // Plays the loaded file from its start, without waiting.
  void Play();
  // Stops, silences every voice and forgets the file; with a device, closes it first.
  void Close();
  bool IsPlaying() const;

  // Renders interleaved stereo 16-bit frames (only without a device); frames rendered.
  int Render(int16_t* stereo, int frames);

  // The installed General MIDI soundfont, or empty when none is found.
  static std::string DefaultSoundFont();

 private:
  bool EnsureSynth();
  bool StartDriver();

  bool withDevice_;
  std::string soundFont_;
  std::string device_;
  bool failed_ = false;
  bool deviceFailed_ = false;
  _fluid_hashtable_t* settings_ = nullptr;
  _fluid_synth_t* synth_ = nullptr;
  _fluid_audio_driver_t* driver_ = nullptr;
  _fluid_player_t* player_ = nullptr;
};
