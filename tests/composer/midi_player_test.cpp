// MIDI rendered by FluidSynth, as the renderer program renders it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "document_test_util.h"
#include "midi_player.h"
#include "midi_render.h"

using namespace doctest_util;

namespace {

// A format-0 MIDI file: one note of a quarter at 120 beats per minute, on the piano.
std::string OneNote() {
  const std::string track = std::string("\x00\xC0\x00", 3) + std::string("\x00\x90\x3C\x64", 4) +
                            std::string("\x83\x60\x80\x3C\x40", 5) + std::string("\x00\xFF\x2F\x00", 4);
  std::string s = "MThd" + std::string("\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0", 10) + "MTrk";
  const uint32_t n = static_cast<uint32_t>(track.size());
  s += static_cast<char>(n >> 24);
  s += static_cast<char>(n >> 16);
  s += static_cast<char>(n >> 8);
  s += static_cast<char>(n);
  return s + track;
}

int64_t Energy(FluidMidi& midi, int frames) {
  std::vector<int16_t> buf(static_cast<size_t>(frames) * 2);
  int64_t sum = 0;
  for (int done = 0; done < frames; done += 512) {
    if (midi.Render(buf.data(), 512) != 512) return -1;
    for (int i = 0; i < 1024; ++i) sum += std::abs(buf[static_cast<size_t>(i)]);
  }
  return sum;
}

TEST(FluidMidi, PlaysANoteAndStopsOnClose) {
  if (midirender::DefaultSoundFont().empty()) GTEST_SKIP() << "no General MIDI soundfont";
  FluidMidi midi;
  EXPECT_FALSE(midi.Open("ID3 not midi"));
  EXPECT_FALSE(midi.Open(std::string()));
  ASSERT_TRUE(midi.Open(OneNote()));
  const int64_t before = Energy(midi, 11025);  // only the output's dither
  midi.Play();
  EXPECT_TRUE(midi.IsPlaying());
  const int64_t playing = Energy(midi, 11025);
  EXPECT_GT(playing, 20 * before);
  midi.Close();
  EXPECT_FALSE(midi.IsPlaying());
  // The note is cut at once; what is left is the reverb's fading tail.
  EXPECT_LT(Energy(midi, 11025), playing / 4);
  EXPECT_LT(Energy(midi, 11025), playing / 100);

  ASSERT_TRUE(midi.Open(OneNote()));  // again from the start
  midi.Play();
  EXPECT_GT(Energy(midi, 11025), playing / 2);
}

TEST(FluidMidi, NoSoundfontPlaysNothing) {
  ScratchDir dir;
  FluidMidi midi(dir / "missing.sf2");
  EXPECT_FALSE(midi.Open(OneNote()));
  midi.Play();
  EXPECT_FALSE(midi.IsPlaying());
}

}  // namespace
