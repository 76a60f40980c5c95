// libFuzzer target for the AVI reader: the RIFF lists, the stream headers and the
// uncompressed and RLE8 frames, held to the reader's limits.
#include <cstdint>
#include <string>

#include "avi_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  anim::AviClip clip;
  QString error;
  if (!anim::ParseAvi(std::string(reinterpret_cast<const char*>(data), size), &clip, &error)) return 0;
  if (clip.width < 1 || clip.height < 1 || clip.width > anim::kMaxSide || clip.height > anim::kMaxSide ||
      clip.frames.empty() || static_cast<int>(clip.frames.size()) > anim::kMaxFrames ||
      static_cast<long long>(clip.width) * clip.height * static_cast<long long>(clip.frames.size()) >
          anim::kMaxTotalPixels)
    __builtin_trap();
  for (const QImage& f : clip.frames)
    if (f.width() != clip.width || f.height() != clip.height) __builtin_trap();
  return 0;
}
