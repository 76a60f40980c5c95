#pragma once
// AMR-NB speech files (the "#!AMR\n" storage format) to and from 8000 Hz 16-bit mono PCM,
// and the converter's command line.
#include <cstdint>
#include <string>
#include <vector>

namespace wta {

constexpr int kFrameSamples = 160;  // 20 ms
extern const char kMagic[];          // "#!AMR\n"
constexpr int kMagicBytes = 6;

// "MR475".."MR122" -> 0..7; -1 for anything else.
int ModeFromName(const std::string& name);
// Bytes of a stored frame of a frame type, its header byte included; 0 for a reserved type.
int FrameBytes(int frameType);

// Encodes at the mode (0..7); the last frame is filled up with silence.
std::string EncodeAmr(const int16_t* samples, size_t count, int mode);
// False with *error on a missing header, a reserved frame type or a cut-off frame.
bool DecodeAmr(const std::string& amr, std::vector<int16_t>* samples, std::string* error);

// Reads 8000 Hz 16-bit mono PCM from a WAV file's bytes; false with *error otherwise.
bool ReadPcmWav(const std::string& bytes, std::vector<int16_t>* samples, std::string* error);
// A conventional (44-byte header) WAV file of the samples.
std::string PcmWav(const std::vector<int16_t>& samples);

// The command: wav2amr <wav> <amr> <mode> or amr2wav <amr> <wav>. Output files are
// written through a temporary file and renamed. Returns the exit status; *message says
// what went wrong.
int Run(const std::vector<std::string>& args, std::string* message);

}  // namespace wta
