// Stop against the end of the data, and stop against the capture, run many times; built
// with ThreadSanitizer, which fails the run on any data race.
#include <gtest/gtest.h>

#include <random>

#include "recorder.h"
#include "sound_test_util.h"

using soundtest::FileSize;
using soundtest::Ramp;
using soundtest::ReadFile;
using soundtest::WaitFor;
using soundtest::WriteFile;
using sound::Direction;

namespace {
class Race : public soundtest::SoundTest {
 protected:
  // A fixed seed makes the delays repeat from run to run.
  std::mt19937 rng_{19};
  // Returns a uniform delay from 0 to maxUs microseconds.
  int Delay(int maxUs) { return std::uniform_int_distribution<int>(0, maxUs)(rng_); }
};
}  // namespace

TEST_F(Race, StopAgainstTheEndOfPlayback) {
  fake_->SetAutomatic(true);
  const std::string wav = Path("race.wav");
  WriteFile(wav, riff::Header46(riff::kVoiceFormat, 5000) + Ramp(5000));
  std::atomic<int> ends{0};
  CRecorder rec;
  rec.m_strFileName = wav;
  rec.SetNotifyWindow([&](int) { ++ends; });
  for (int i = 0; i < 300; ++i) {
    const int before = ends;
    rec.StartPlayback();
    // Random delays up to 3 ms make the stop land at varying points relative to the end of the
    // 5000 bytes.
    std::this_thread::sleep_for(std::chrono::microseconds(Delay(3000)));
    rec.StopPlayback();
    ASSERT_FALSE(rec.Player().Playing()) << i;
    // Stop and the natural end may meet, but each round yields at most one notice.
    ASSERT_LE(ends - before, 1) << i;
    ASSERT_FALSE(fake_->IsOpen(Direction::kPlayback)) << i;
    ASSERT_EQ(rec.Player().SoundOut().QueuedBlocks(), 0) << i;
  }
  // Each round opens and closes the device exactly once.
  EXPECT_EQ(fake_->Opens(Direction::kPlayback), 300);
  EXPECT_EQ(fake_->Closes(Direction::kPlayback), 300);
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(Race, StopAgainstTheCapture) {
  fake_->SetAutomatic(true);
  CRecorder rec;
  rec.m_strFileName = Path("Temp.wd");
  for (int i = 0; i < 200; ++i) {
    rec.StartRecording();
    std::this_thread::sleep_for(std::chrono::microseconds(Delay(2000)));
    rec.StopRecording();
    const std::string file = ReadFile(rec.m_strFileName);
    ASSERT_GE(file.size(), 46u) << i;
    // Wherever the stop lands, the file holds whole blocks and its header's data size matches
    // them.
    ASSERT_EQ((file.size() - 46) % 4000, 0u) << i;
    ASSERT_EQ(riff::GetLe32(&file[42]), file.size() - 46) << i;
    ASSERT_EQ(rec.SoundIn().QueuedBlocks(), 0) << i;
    ASSERT_FALSE(fake_->IsOpen(Direction::kCapture)) << i;
  }
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(Race, WarningsFromThePlaybackThreadWhileTheSinkChanges) {
  fake_->SetAutomatic(true);
  const std::string wav = Path("warn.wav");
  WriteFile(wav, riff::Header46(riff::kVoiceFormat, 20000) + Ramp(20000));
  CRecorder rec;
  rec.m_strFileName = wav;
  std::atomic<int> seen{0};
  std::atomic<bool> done{false};
  // A second thread keeps replacing the warning sink while the playback thread reports, and every
  // sink counts into the same atomic.
  std::thread t([&] {
    while (!done) SetWarningSink([&](const std::string&) { ++seen; });
  });
  for (int i = 0; i < 50; ++i) {
    // A refill on the playback thread fails, giving one warning per round, so 50 rounds give 50
    // warnings.
    fake_->queueFailAfter = 3;  // the refill on the playback thread fails
    rec.StartPlayback();
    ASSERT_TRUE(WaitFor([&] { return !rec.Player().Playing(); })) << i;
  }
  done = true;
  t.join();
  EXPECT_EQ(seen, 50);
}
