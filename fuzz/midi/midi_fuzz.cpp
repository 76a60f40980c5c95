// libFuzzer target for the Standard MIDI File reader behind a page sound's length: tracks,
// running status, meta and system-exclusive events, the tempo map and SMPTE time; and for
// the path that plays a page sound: the renderer process (FluidSynth's loader and player)
// and the editor's side of it, for a few blocks of sound under tight limits.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "midi_render.h"
#include "midi_stream.h"
#include "mms_document.h"
#include "sound_length.h"

// The fuzz build links the document without the composer's settings.
PictureRule PictureRuleFromSettings() { return PictureRule(); }

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "MIDI renderer promise broken: %s\n", what);
  std::abort();
}

// Plays bytes from a file of their own, as the preview plays a page's NN.mid. A file on
// which the library crashes or spins is a refusal of the renderer, within its limits; the
// stream must end in whole frames, and a refusal is told once.
void Play(const uint8_t* data, size_t size) {
  static const std::string font = midirender::DefaultSoundFont();
  static const std::string path = [] {
    const char* base = std::getenv("FUZZ_SCRATCH");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/midi-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    midi::SetRendererProgram(MIDI_FUZZ_RENDERER);
    return tmpl + "/00.mid";
  }();
  if (font.empty()) return;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  midi::StreamLimits limits;
  limits.renderer.maxFrames = 16 * 512;
  limits.renderer.cpuSeconds = 2;
  limits.renderer.memoryBytes = 256ull << 20;
  limits.stallMs = 500;  // a renderer slow to start is refused too, which the promises allow
  limits.readWaitMs = 20;
  int told = 0;
  midi::Refusal toldWhy = midi::Refusal::kNone;
  midi::MidiStream stream(limits, [&](midi::Refusal why, const std::string&) {
    ++told;
    toldWhy = why;
  });
  if (!stream.Start(path, font)) Broken("a regular file not started");
  std::vector<char> buf(4096);
  for (int reads = 0;; ++reads) {
    CByteBuffer block(buf.data(), static_cast<int>(buf.size()));
    if (!stream.Read(&block)) break;
    if (block.m_nLength <= 0 || block.m_nLength % midirender::kFrameBytes != 0) Broken("a block of a wrong size");
    // Silence while the renderer is behind: 20 ms a read, the stall limit bounds them.
    if (reads > 2000) Broken("a stream that does not end");
  }
  stream.Stop();  // the refusal, told on the stream's thread, is in
  const midi::Refusal why = stream.Refused();
  if (why == midi::Refusal::kNoRenderer) Broken("the renderer did not start");
  if (told != (why == midi::Refusal::kNone ? 0 : 1) || toldWhy != why) Broken("a refusal not told once");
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
  // Only a file that begins as one is rendered (the renderer refuses the rest unread): in
  // the first eight inputs of a run (the seeds, or the one input given to reproduce a
  // failure), then in one input of 16, as a renderer process costs some 70 ms and the
  // length reader above should keep most of the run.
  static uint64_t calls = 0;
  ++calls;
  if (bytes.compare(0, 4, "MThd") == 0 && (calls <= 8 || calls % 16 == 0)) Play(data, size);
  return 0;
}
