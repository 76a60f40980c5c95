// A page's MIDI sound through the renderer process: it plays, is silent, or is refused
// within bounded time and told once; a stop ends the renderer at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "midi_render.h"
#include "midi_stream.h"
#include "preview_sound.h"
#include "sound_fixtures.h"
#include "sound_test_util.h"

using namespace soundtest;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kHang = std::string(SUITE_FIXTURE_DIR) + "/hostile/midi-player-hang.mid";
const std::string kLongDelta = std::string(SUITE_FIXTURE_DIR) + "/hostile/midi-long-delta.mid";

// A quarter note at 120 beats per minute.
std::string Tune() { return soundfix::Midi(0, 96, {soundfix::Note(0, 96) + soundfix::EndOfTrack(0)}); }

template <class F>
bool WaitLong(F pred) {
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (!pred()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Processor time a process has used, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = all.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return utime + stime;
}

struct Taken {
  int64_t bytes = 0;
  int64_t energy = 0;
  bool ended = false;
};

// What a stream gives, as the player takes it, until its end or most bytes.
Taken Drain(midi::MidiStream& s, int64_t most) {
  Taken t;
  std::vector<char> buf(8000);
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (t.bytes < most && Clock::now() < end) {
    CByteBuffer b(buf.data(), static_cast<int>(buf.size()));
    if (!s.Read(&b)) {
      t.ended = true;
      break;
    }
    t.bytes += b.m_nLength;
    for (int i = 0; i + 1 < b.m_nLength; i += 2) t.energy += std::abs(static_cast<int16_t>(riff::GetLe16(&buf[i])));
  }
  return t;
}

class MidiStreamTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    if (midirender::DefaultSoundFont().empty()) GTEST_SKIP() << "no General MIDI soundfont";
    midi::SetRendererProgram(SUITE_MIDI_RENDERER);
    WriteFile(Path("01.mid"), Tune());
    WriteFile(Path("02.mid"), "ID3 not midi");
    // A renderer that crashes as soon as it starts.
    WriteFile(Path("crash.sh"), "#!/bin/sh\nkill -SEGV $$\n");
    ::chmod(Path("crash.sh").c_str(), 0755);
  }
  void TearDown() override {
    midi::SetRendererProgram(std::string());
    SoundTest::TearDown();
  }
};

TEST_F(MidiStreamTest, EachFileEndsAsItShould) {
  midi::StreamLimits quickCpu;
  quickCpu.stallMs = 60000;  // only the processor limit can end the spin
  quickCpu.renderer.cpuSeconds = 1;
  const struct {
    const char* what;
    std::string file;
    std::string program;  // empty: the real renderer
    midi::StreamLimits limits;
    midi::Refusal refusal;
    bool sound;
  } cases[] = {
      {"a tune plays out", Path("01.mid"), "", {}, midi::Refusal::kNone, true},
      {"no MIDI file is silence", Path("02.mid"), "", {}, midi::Refusal::kNone, false},
      {"the player that spins stalls", kHang, "", {}, midi::Refusal::kStalled, false},
      {"the spin meets the processor limit", kHang, "", quickCpu, midi::Refusal::kOverLimit, false},
      {"a renderer that crashes", Path("01.mid"), Path("crash.sh"), {}, midi::Refusal::kCrashed, false},
      {"no renderer", Path("01.mid"), Path("missing"), {}, midi::Refusal::kNoRenderer, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.program.empty()) midi::SetRendererProgram(c.program);
    int told = 0;
    midi::Refusal toldWhy = midi::Refusal::kNone;
    {
      midi::MidiStream s(c.limits, [&](midi::Refusal why, const std::string&) {
        ++told;
        toldWhy = why;
      });
      ASSERT_TRUE(s.Start(c.file, midirender::DefaultSoundFont()));
      const Taken t = Drain(s, int64_t{10} * midi::Format().avgBytesPerSec);
      EXPECT_TRUE(t.ended);
      EXPECT_EQ(s.Refused(), c.refusal);
      EXPECT_EQ(t.energy > 0, c.sound);
    }
    EXPECT_EQ(told, c.refusal == midi::Refusal::kNone ? 0 : 1);
    EXPECT_EQ(toldWhy, c.refusal);
    midi::SetRendererProgram(SUITE_MIDI_RENDERER);
  }
  midi::MidiStream none({}, nullptr);
  EXPECT_FALSE(none.Start(Path("missing.mid"), midirender::DefaultSoundFont()));
}

// The renderer spinning in the library, and one rendering a note held for days ahead of
// the player: a stop ends either at once, without a refusal.
TEST_F(MidiStreamTest, AStopEndsTheRendererAtOnce) {
  for (const std::string& file : {kHang, kLongDelta}) {
    SCOPED_TRACE(file);
    int told = 0;
    midi::MidiStream s({}, [&](midi::Refusal, const std::string&) { ++told; });
    ASSERT_TRUE(s.Start(file, midirender::DefaultSoundFont()));
    const pid_t pid = s.RendererPid();
    ASSERT_GT(pid, 0);
    if (file == kHang) {
      ASSERT_TRUE(WaitLong([&] { return CpuTicks(pid) >= 20; }));  // it spins
    } else {
      ASSERT_GT(Drain(s, midi::Format().avgBytesPerSec).energy, 0);  // it plays
    }
    s.Stop();
    EXPECT_TRUE(Gone(pid));
    EXPECT_TRUE(s.Ended());
    EXPECT_EQ(s.Refused(), midi::Refusal::kNone);
    EXPECT_EQ(told, 0);
  }
}

// The preview's own sound output: the spinning file is refused and told once, in Chinese;
// the file that once crashed the editor plays round after round; a tune plays.
TEST_F(MidiStreamTest, ThePreviewTellsARefusalOnceAndGoesOn) {
  fake_->SetAutomatic(true);
  WriteFile(Path("00.mid"), ReadFile(kHang));
  WriteFile(Path("03.mid"), ReadFile(kLongDelta));
  AsyncSound sound(std::make_unique<DeviceSound>());
  const std::string told = MidiRefusalText(Path("00.mid"), midi::Refusal::kStalled);
  EXPECT_EQ(told, "第1帧的声音无法播放：MIDI播放程序在规定时间内没有送出声音，已被停止。预览时不播放这个声音。");

  uint32_t d = sound.OpenMidi(Path("00.mid"));
  sound.PlayMidi(d);
  ASSERT_TRUE(WaitLong([&] { return !Warnings().empty(); }));
  sound.CloseMidi(d);
  d = sound.OpenMidi(Path("00.mid"));  // refused already: silence, and no second message
  sound.PlayMidi(d);
  sound.Drain();
  sound.CloseMidi(d);

  for (int round = 0; round < 10; ++round) {
    const size_t before = fake_->Played().size();
    d = sound.OpenMidi(Path("03.mid"));
    sound.PlayMidi(d);
    ASSERT_TRUE(WaitLong([&] { return fake_->Played().size() > before + 40000; })) << round;
    sound.CloseMidi(d);
  }
  const size_t before = fake_->Played().size();
  d = sound.OpenMidi(Path("01.mid"));
  sound.PlayMidi(d);
  ASSERT_TRUE(WaitLong([&] {
    const std::string played = fake_->Played();
    return played.find_first_not_of('\0', before) != std::string::npos;
  }));
  sound.CloseMidi(d);
  sound.Drain();
  EXPECT_EQ(Warnings(), std::vector<std::string>{told});

  // Without its renderer the preview says so once, for whichever file comes first.
  midi::SetRendererProgram(Path("missing"));
  for (const char* name : {"01.mid", "03.mid", "01.mid"}) {
    d = sound.OpenMidi(Path(name));
    sound.PlayMidi(d);
    sound.Drain();  // opened: a close before that would drop the open
    sound.CloseMidi(d);
  }
  sound.Drain();
  EXPECT_EQ(Warnings(), (std::vector<std::string>{told, MidiRefusalText(Path("01.mid"), midi::Refusal::kNoRenderer)}));
}

}  // namespace
