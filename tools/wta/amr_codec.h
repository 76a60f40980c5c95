#pragma once
// AMR-NB speech files (the "#!AMR\n" storage format) to and from 8000 Hz 16-bit mono PCM,
// and the converter's command line.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "amr_frames.h"

namespace wta {

constexpr int kFrameSamples = amr::kFrameSamples;  // 20 ms
constexpr int kMagicBytes = amr::kMagicBytes;
// The largest sound amr2wav writes: 64 MiB of PCM, about 70 minutes. Each frame of one byte
// decodes to 320, so the cap is what keeps a small file from filling the disk.
constexpr int64_t kMaxPcmBytes = 64LL << 20;

// "MR475".."MR122" -> 0..7; -1 for anything else.
int ModeFromName(const std::string& name);

// Encodes at the mode (0..7); the last frame is filled up with silence.
std::string EncodeAmr(const int16_t* samples, size_t count, int mode);
// Decodes frame by frame, handing each frame's 160 samples to sink, which may stop the
// decode by returning false. False with *error on a missing header, a reserved frame type,
// a cut-off frame or a stop; frames before the fault have been handed on.
bool DecodeAmrFrames(const std::string& amr, const std::function<bool(const int16_t*)>& sink,
                     std::string* error);
// All samples at once; false with *error as DecodeAmrFrames.
bool DecodeAmr(const std::string& amr, std::vector<int16_t>* samples, std::string* error);

// Counts and checks the frames: false with *error for a bad file, or one whose sound would
// exceed maxPcmBytes.
bool CheckAmrForWav(const std::string& amr, int64_t maxPcmBytes, int64_t* frames, std::string* error);
// Writes a conventional WAV file of the AMR file's sound to out, decoding into it as it
// goes, through a temporary file beside out that is renamed at the end. Checks the frames
// first (CheckAmrForWav): a file it refuses writes nothing. On any failure out is unchanged
// and no temporary file is left.
bool WriteWavOfAmr(const std::string& amr, const std::string& out, int64_t maxPcmBytes, std::string* error);

// Reads 8000 Hz 16-bit mono PCM from a WAV file's bytes; false with *error otherwise.
bool ReadPcmWav(const std::string& bytes, std::vector<int16_t>* samples, std::string* error);
// A conventional (44-byte header) WAV file of the samples.
std::string PcmWav(const std::vector<int16_t>& samples);

// The command: wav2amr <wav> <amr> <mode> or amr2wav <amr> <wav>. Output files are
// written through a temporary file and renamed. Returns the exit status; *message says
// what went wrong.
int Run(const std::vector<std::string>& args, std::string* message);

}  // namespace wta
