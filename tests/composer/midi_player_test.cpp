// MIDI through FluidSynth, rendered without a device.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "document_test_util.h"
#include "midi_player.h"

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
  if (FluidMidi::DefaultSoundFont().empty()) GTEST_SKIP() << "no General MIDI soundfont";
  ScratchDir dir;
  WriteAll(dir / "07.mid", OneNote());
  WriteAll(dir / "07.mp3", "ID3 not midi");

  FluidMidi midi(false);
  EXPECT_FALSE(midi.Open(dir / "07.mp3"));
  EXPECT_FALSE(midi.Open(dir / "missing.mid"));
  ASSERT_TRUE(midi.Open(dir / "07.mid"));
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

  ASSERT_TRUE(midi.Open(dir / "07.mid"));  // again from the start
  midi.Play();
  EXPECT_GT(Energy(midi, 11025), playing / 2);
}

// Through the real driver thread, on ALSA's null device; a missing device plays nothing.
TEST(FluidMidi, Devices) {
  if (FluidMidi::DefaultSoundFont().empty()) GTEST_SKIP() << "no General MIDI soundfont";
  ScratchDir dir;
  WriteAll(dir / "07.mid", OneNote());
  FluidMidi null(true, std::string(), "null");
  ASSERT_TRUE(null.Open(dir / "07.mid"));
  null.Play();
  EXPECT_TRUE(null.IsPlaying());
  usleep(100 * 1000);
  null.Close();  // while the driver renders
  ASSERT_TRUE(null.Open(dir / "07.mid"));
  null.Play();

  FluidMidi none(true, std::string(), "no_such_device_here");
  EXPECT_FALSE(none.Open(dir / "07.mid"));
}

// A note held for 0x0FFFFFFF ticks, closed and opened again while the driver renders: the
// preview's page loop. The driver's thread once ran the timer of a player already deleted.
TEST(FluidMidi, ReopenedWhileTheDeviceRenders) {
  if (FluidMidi::DefaultSoundFont().empty()) GTEST_SKIP() << "no General MIDI soundfont";
  const std::string file = std::string(SUITE_FIXTURE_DIR) + "/hostile/midi-long-delta.mid";
  FluidMidi null(true, std::string(), "null");
  for (int round = 0; round < 25; ++round) {
    ASSERT_TRUE(null.Open(file)) << round;
    null.Play();
    usleep(static_cast<useconds_t>(20 + round * 7) * 1000);
    EXPECT_TRUE(null.IsPlaying()) << round;
    null.Close();
  }
  FluidMidi pulled(false);
  ASSERT_TRUE(pulled.Open(file));
  pulled.Play();
  EXPECT_GT(Energy(pulled, 22050), 0);
  EXPECT_TRUE(pulled.IsPlaying());  // the note-off is days away
}

TEST(FluidMidi, NoSoundfontPlaysNothing) {
  ScratchDir dir;
  WriteAll(dir / "07.mid", OneNote());
  FluidMidi midi(false, dir / "missing.sf2");
  EXPECT_FALSE(midi.Open(dir / "07.mid"));
  midi.Play();
  EXPECT_FALSE(midi.IsPlaying());
}

}  // namespace
