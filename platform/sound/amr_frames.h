#pragma once
// AMR-NB speech files in the "#!AMR\n" storage format: the frame sizes by frame type and the
// walk over the frames, without decoding them. Each frame decodes to 20 ms of 8000 Hz
// 16-bit mono sound, whatever its size, so a frame count tells the decoded size.
#include <cstdint>
#include <string>

namespace amr {

extern const char kMagic[];  // "#!AMR\n"
constexpr int kMagicBytes = 6;
constexpr int kFrameSamples = 160;
constexpr int kFramePcmBytes = kFrameSamples * 2;

// Bytes of a stored frame of a frame type (0..15), its header byte included; 0 for the
// types AMR-NB does not use.
int FrameBytes(int frameType);

enum class FrameError { kNone, kNoMagic, kBadType, kCutOff };

// Walks the frames of an AMR file's bytes. *frames is the count of whole frames; on an
// error *at is the offset where the walk stopped.
FrameError CountFrames(const std::string& amr, int64_t* frames, int64_t* at);

// Bytes of 16-bit PCM that a count of frames decodes to.
inline int64_t PcmBytes(int64_t frames) { return frames * kFramePcmBytes; }

}  // namespace amr
