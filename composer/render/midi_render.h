#pragma once
// What passes between the editor and its MIDI renderer, the program "midirender" beside it:
// its limits and the soundfont on its command line, the MIDI file on its standard input, and
// on its standard output the sound as raw interleaved stereo 16-bit PCM at kSampleRate. Its
// exit code says how it ended.
#include <cstdint>
#include <string>
#include <vector>

namespace midirender {

constexpr uint32_t kSampleRate = 44100;
constexpr uint32_t kFrameBytes = 4;

struct Limits {
  uint64_t maxFileBytes = 8ull << 20;   // the MIDI file
  uint64_t memoryBytes = 512ull << 20;  // the renderer's address space (a large soundfont fits)
  uint32_t cpuSeconds = 300;            // its processor time: far more than minutes of sound take
  uint64_t maxFrames = 0;               // frames it renders at most; 0: until the file ends
};

enum Exit : int {
  kPlayedOut = 0,    // the file ended (or maxFrames were rendered)
  kBadArguments = 2,
  kNoLimits = 3,     // the limits could not be set
  kOutputClosed = 4, // the editor stopped reading
  kNotPlayable = 5,  // no MIDI file or no soundfont: nothing to play
  kTooLarge = 6,     // the file is over maxFileBytes
};

// The installed General MIDI soundfont, or empty when none is found.
std::string DefaultSoundFont();

// The renderer's command line, and back. Parsing is false for anything else.
std::vector<std::string> Arguments(const std::string& program, const std::string& soundFont, const Limits& limits);
bool ParseArguments(int argc, const char* const* argv, std::string* soundFont, Limits* limits);

}  // namespace midirender
