#pragma once
// A MIDI file rendered to PCM by FluidSynth with a General MIDI soundfont. Only the MIDI
// renderer program uses it: FluidSynth's player meets hostile files there alone.
#include <cstdint>
#include <string>

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_player_t;

class FluidMidi {
 public:
  // An empty soundFont takes the installed one (midirender::DefaultSoundFont).
  explicit FluidMidi(std::string soundFont = std::string());
  ~FluidMidi();
  FluidMidi(const FluidMidi&) = delete;
  FluidMidi& operator=(const FluidMidi&) = delete;

  // Loads a standard MIDI file's bytes. False when they are not one, or there is no soundfont.
  bool Open(const std::string& bytes);
  // Plays the loaded file from its start; Render moves it on.
  void Play();
  // Stops, silences every voice and forgets the file.
  void Close();
  bool IsPlaying() const;

  // Renders interleaved stereo 16-bit frames at midirender::kSampleRate; frames rendered.
  int Render(int16_t* stereo, int frames);


 private:
  bool EnsureSynth();

  std::string soundFont_;
  bool failed_ = false;
  _fluid_hashtable_t* settings_ = nullptr;
  _fluid_synth_t* synth_ = nullptr;
  _fluid_player_t* player_ = nullptr;
};
