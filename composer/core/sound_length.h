#pragma once
// Lengths of page sounds, read from the files themselves: RIFF WAVE and Standard MIDI File.
#include <cstdint>
#include <string>

#include "riff.h"

namespace sound {

// Length of a RIFF WAVE file of fileSize bytes in milliseconds, read through read: the chunks
// are walked by their sizes as the player walks them (riff::FindWaveLayout), so a data chunk
// may stand anywhere in the file; one that runs past the end counts only the bytes present.
// False when it is not a WAV whose length can be told.
bool WavLengthMs(const riff::ReadAt& read, int64_t fileSize, int64_t* ms);
// The same for a whole file in memory.
bool WavLengthMs(const std::string& file, int64_t* ms);

// Length of a Standard MIDI File in milliseconds: the last event of any track, through the
// tempo map (quarter-note division) or the SMPTE frame rate. False when it is not one.
bool MidiLengthMs(const std::string& file, int64_t* ms);

// Milliseconds the editor assumes for a sound it does not measure.
constexpr int64_t kUnmeasuredMs = 20000;

// The editor's measure of a page sound at path: for a ".amr" its WAV copy beside it
// (the name's last three characters replaced by "wav"); ".mid" and ".wav" files measured
// (0 when the file cannot be read or told); any other type kUnmeasuredMs.
int64_t MeasureSoundMs(const std::string& path);

}  // namespace sound
