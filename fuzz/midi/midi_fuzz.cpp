// libFuzzer target for the Standard MIDI File reader behind a page sound's length: tracks,
// running status, meta and system-exclusive events, the tempo map and SMPTE time.
#include <cstdint>
#include <string>

#include "mms_document.h"
#include "sound_length.h"

// The fuzz build links the document without the composer's settings.
PictureRule PictureRuleFromSettings() { return PictureRule(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  int64_t ms = -1;
  if (sound::MidiLengthMs(bytes, &ms) && ms < 0) __builtin_trap();
  // The same bytes after a cut: a track that ends early is read as far as it goes.
  if (size > 14) {
    int64_t cut = -1;
    if (sound::MidiLengthMs(bytes.substr(0, size - 1), &cut) && cut < 0) __builtin_trap();
  }
  return 0;
}
