// libFuzzer target for the RIFF/WAVE readers: the chunk walk the player and the length
// reader share, the page sound's length, and the converter's reader of PCM.
#include <cstdint>
#include <string>
#include <vector>

#include "amr_codec.h"
#include "mms_document.h"
#include "riff.h"
#include "sound_length.h"

// The fuzz build links the document without the composer's settings.
PictureRule PictureRuleFromSettings() { return PictureRule(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const int64_t total = static_cast<int64_t>(size);
  riff::WaveLayout w;
  const riff::WaveError e = riff::FindWaveLayout(bytes, &w);
  // The samples found lie inside the file.
  if (e == riff::WaveError::kNone && (w.dataOffset < 12 || w.dataSize < 0 || w.dataOffset + w.dataSize > total))
    __builtin_trap();
  int64_t ms = -1;
  if (sound::WavLengthMs(bytes, &ms)) {
    if (e != riff::WaveError::kNone || ms < 0) __builtin_trap();  // told only what the walk found
  }
  std::vector<int16_t> pcm;
  std::string error;
  if (wta::ReadPcmWav(bytes, &pcm, &error) && static_cast<int64_t>(pcm.size()) * 2 > w.dataSize) __builtin_trap();
  return 0;
}
