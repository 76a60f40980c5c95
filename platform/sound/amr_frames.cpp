/*
 * Walks an AMR-NB file frame by frame, reading only each frame's header byte. Bits 3 to 6 of that
 * byte give the frame type, and the table gives the frame's stored size, header included. The walk
 * stops at the first unused type or truncated frame.
 */
#include "amr_frames.h"

namespace amr {

const char kMagic[] = "#!AMR\n";

namespace {
// Speech modes 0..7, SID 8, no data 15; 9..14 are not used by AMR-NB.
constexpr int kFrameBytes[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 0, 0, 0, 0, 0, 0, 1};
}  // namespace

int FrameBytes(int frameType) { return frameType >= 0 && frameType < 16 ? kFrameBytes[frameType] : 0; }

FrameError CountFrames(const std::string& amr, int64_t* frames, int64_t* at) {
  *frames = 0;
  *at = 0;
  if (amr.size() < static_cast<size_t>(kMagicBytes) || amr.compare(0, kMagicBytes, kMagic) != 0)
    return FrameError::kNoMagic;
  size_t pos = kMagicBytes;
  int64_t n = 0;
  FrameError result = FrameError::kNone;
  while (pos < amr.size()) {
    // Example: header byte 0x3C gives (0x3C >> 3) & 0x0f = 7, a 32-byte frame.
    const int size = kFrameBytes[(static_cast<unsigned char>(amr[pos]) >> 3) & 0x0f];
    if (size == 0) {
      result = FrameError::kBadType;
      break;
    }
    if (amr.size() - pos < static_cast<size_t>(size)) {
      result = FrameError::kCutOff;
      break;
    }
    pos += static_cast<size_t>(size);
    ++n;
  }
  *frames = n;
  *at = static_cast<int64_t>(pos);
  return result;
}

}  // namespace amr
