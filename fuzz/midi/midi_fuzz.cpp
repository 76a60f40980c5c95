// libFuzzer target for the Standard MIDI File reader behind a page sound's length: tracks,
// running status, meta and system-exclusive events, the tempo map and SMPTE time; and for
// the path that plays a page sound: FluidSynth's loader and player, rendered without a device.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "midi_player.h"
#include "mms_document.h"
#include "sound_length.h"

// The fuzz build links the document without the composer's settings.
PictureRule PictureRuleFromSettings() { return PictureRule(); }

namespace {

// Plays bytes from a file of their own, as the preview plays a page's NN.mid, for a few
// blocks of sound (the player advances with what is rendered).
void Play(const uint8_t* data, size_t size) {
  static FluidMidi* midi = FluidMidi::DefaultSoundFont().empty() ? nullptr : new FluidMidi(false);
  static const std::string path = [] {
    const char* base = std::getenv("FUZZ_SCRATCH");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/midi-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl + "/00.mid";
  }();
  if (!midi) return;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  if (midi->Open(path)) {
    midi->Play();
    std::vector<int16_t> block(2 * 512);
    for (int i = 0; i < 16 && midi->IsPlaying(); ++i) midi->Render(block.data(), 512);
    midi->Close();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  int64_t ms = -1;
  if (sound::MidiLengthMs(bytes, &ms) && ms < 0) __builtin_trap();
  // The same bytes after a cut: a track that ends early is read as far as it goes.
  if (size > 14) {
    int64_t cut = -1;
    if (sound::MidiLengthMs(bytes.substr(0, size - 1), &cut) && cut < 0) __builtin_trap();
  }
  // FluidSynth's player can spin without end on some files (a hang inside
  // fluid_synth_write_s16, kept as tests/fixtures/hostile/midi-player-hang.mid), so the
  // playing path runs only when asked: MIDI_FUZZ_PLAY=1 scripts/fuzz midi.
  static const bool play = std::getenv("MIDI_FUZZ_PLAY") != nullptr;
  if (play) Play(data, size);
  return 0;
}
