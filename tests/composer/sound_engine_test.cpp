// The sound engine on the fake device: the recording file's bytes, playback to the end,
// the open failures and their messages, the device state rules.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "recorder.h"
#include "sound_test_util.h"
#include "voice_files.h"

using soundtest::FileSize;
using soundtest::Ramp;
using soundtest::ReadFile;
using soundtest::WaitFor;
using soundtest::WriteFile;
using sound::Direction;

namespace {

// Turns pairs of hex digits into bytes and skips spaces, e.g. "0a 1f" gives two bytes. A final
// lone digit is dropped because each step needs i + 1 in range.
std::string Hex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size();) {
    if (h[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

// Each Recording case writes its capture to Temp.wd in the fixture's folder.
class Recording : public soundtest::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    rec_.m_strFileName = Path("Temp.wd");
  }
  // Records n whole blocks and stops.
  void Record(int blocks, uint32_t extraBytes = 0) {
    rec_.StartRecording();
    ASSERT_TRUE(rec_.SoundIn().Running());
    FillBlocks(blocks);
    // A recording is a 46-byte header followed by whole 4000-byte blocks, so n blocks are on disk
    // once the file reaches 46 + 4000*n bytes, e.g. 12046 for three.
    ASSERT_TRUE(WaitFor([&] { return FileSize(rec_.m_strFileName) == 46 + 4000 * blocks; }));
    if (extraBytes) {
      // Waits until both capture blocks are queued again, then hands the device only part of a
      // block, so the stop comes in the middle of a block.
      ASSERT_TRUE(WaitFor([&] { return fake_->Queued(Direction::kCapture) == 2; }));
      fake_->FillCapture(0, extraBytes);
    }
    rec_.StopRecording();
  }
  CRecorder rec_;
};

}  // namespace

TEST_F(Recording, FileBytesForNoBlockAndThreeBlocks) {
  struct Case {
    int blocks;
    const char* header;
  } cases[] = {
      {0, "52494646 26000000 57415645 666d7420 12000000 0100 0100 401f0000 803e0000 0200 1000 0000"
          " 64617461 00000000"},
      {3, "52494646 062f0000 57415645 666d7420 12000000 0100 0100 401f0000 803e0000 0200 1000 0000"
          " 64617461 e02e0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks);
    ::unlink(rec_.m_strFileName.c_str());
    sound::FakeBackend* f = fake_.get();
    // Opens are counted before each recording, so every case must open the device exactly once.
    const int opens = f->Opens(Direction::kCapture);
    Record(c.blocks);
    const std::string file = ReadFile(rec_.m_strFileName);
    ASSERT_EQ(file.size(), 46u + 4000u * c.blocks);
    // The 46-byte header must match byte for byte, including its size fields for the data written.
    EXPECT_EQ(file.substr(0, 46), Hex(c.header));
    // The fake's samples count up over its device's life: whole blocks in order.
    EXPECT_EQ(file.substr(46), Ramp(4000u * c.blocks));
    EXPECT_EQ(f->Opens(Direction::kCapture), opens + 1);
    EXPECT_FALSE(f->IsOpen(Direction::kCapture));
    EXPECT_EQ(f->LastFormat(Direction::kCapture), riff::kVoiceFormat);
    EXPECT_EQ(f->CaptureDevice(), sound::DeviceName());
  }
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(Recording, StopInsideABlockKeepsOnlyWholeBlocks) {
  Record(2, 1000);
  const std::string file = ReadFile(rec_.m_strFileName);
  // Two blocks plus 1000 bytes were captured, and the partial block is dropped. That gives 46 +
  // 8000 bytes, a data size of 8000 at offset 42 and a RIFF size of 8046 - 8 = 8038 at offset 4.
  ASSERT_EQ(file.size(), 8046u);
  EXPECT_EQ(riff::GetLe32(&file[42]), 8000u);
  EXPECT_EQ(riff::GetLe32(&file[4]), 8038u);
  EXPECT_EQ(rec_.SoundIn().QueuedBlocks(), 0);
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(Recording, DeviceThatCannotOpenLeavesAnEmptyRecording) {
  fake_->openError = 2;
  rec_.StartRecording();
  EXPECT_FALSE(rec_.SoundIn().Running());
  rec_.StopRecording();
  // Even when the device never opened, stopping still writes a header with a data size of zero.
  EXPECT_EQ(ReadFile(rec_.m_strFileName), riff::Header46(riff::kVoiceFormat, 0));
  ASSERT_EQ(Warnings().size(), 1u);
  // With no device name set, the message names "default" and gives the reason for code 2.
  EXPECT_NE(Warnings()[0].find("无法打开声音设备“default”（没有这个设备）"), std::string::npos) << Warnings()[0];
}

// A device that cannot be opened is told once per run, in Chinese, with the device's name
// and the setting that names another; other open errors stay technical.
TEST_F(Recording, MissingDeviceIsToldOnceInChinese) {
  // Codes 2 and 19 share one reason; each other code has its own.
  const struct {
    int code;
    const char* why;
  } kCases[] = {{2, "没有这个设备"}, {19, "没有这个设备"}, {16, "设备正被其他程序使用"}, {13, "没有使用这个设备的权限"}};
  WriteFile(Path("play.wav"), riff::Header46(riff::kVoiceFormat, 4) + "abcd");
  sound::SetDeviceName("hw:9,0");
  CWavePlayer player;
  for (const auto& c : kCases) {
    // Clears the once-per-run memory, so each code gets its own warning.
    ForgetDeviceOpenError();
    const size_t before = Warnings().size();
    fake_->openError = c.code;
    rec_.StartRecording();
    rec_.StopRecording();
    // Set again, so playback meets the same code whatever the recording attempt left in the fake.
    fake_->openError = c.code;
    EXPECT_EQ(player.Play(Path("play.wav"), nullptr), CWavePlayer::kDeviceError);
    const std::vector<std::string> w = Warnings();
    // Recording and playback both fail, yet only one warning is added.
    ASSERT_EQ(w.size(), before + 1) << c.code << ": once for both directions";
    EXPECT_EQ(w.back(), std::string("无法打开声音设备“hw:9,0”（") + c.why +
                            "），不能播放和录制声音。\r\n要使用另一个声音设备，请先把环境变量 VEXORIN_SOUND_DEVICE "
                            "设为它的ALSA设备名（例如 hw:0；没有声音设备时设为 null），再启动本程序。");
  }
  // A format error is not told in the device-name form; it keeps the technical code:text in place
  // form.
  fake_->openError = sound::kErrFormat;
  EXPECT_EQ(player.Play(Path("play.wav"), nullptr), CWavePlayer::kDeviceError);
  EXPECT_EQ(Warnings().back(), "WAVEOUT:204:The device does not take this format. in start()");
  // Clears the name, so later cases use the default device.
  sound::SetDeviceName(std::string());
}

TEST_F(Recording, StartErrorsReportTheirPlaceAndReleaseTheDevice) {
  // Start fails with code 5. The device must be closed again, with no block left queued.
  fake_->startError = 5;
  rec_.StartRecording();
  EXPECT_FALSE(rec_.SoundIn().Running());
  EXPECT_FALSE(fake_->IsOpen(Direction::kCapture));
  EXPECT_EQ(rec_.SoundIn().QueuedBlocks(), 0);
  rec_.StopRecording();
  // The first block queues and the next queue call fails, reported with the place
  // AddInputBufferToQueue.
  fake_->queueFailAfter = 1;
  rec_.StartRecording();
  rec_.StopRecording();
  const std::vector<std::string> w = Warnings();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0], "WAVEIN:5:Input/output error in Start()");
  EXPECT_EQ(w[1], "WAVEIN:205:The block has no data. in AddInputBufferToQueue()");
}

TEST_F(Recording, StartWhileRunningChangesNothingAndStopWhileIdleDoesNothing) {
  CSoundIn& in = rec_.SoundIn();
  // Stop while idle opens nothing.
  in.Stop();
  EXPECT_EQ(fake_->Opens(Direction::kCapture), 0);
  rec_.StartRecording();
  ASSERT_TRUE(WaitFor([&] { return fake_->Queued(Direction::kCapture) == 2; }));
  // A second Start while running returns false, and it neither reopens the device nor queues more
  // blocks.
  EXPECT_FALSE(in.Start(nullptr));
  EXPECT_EQ(fake_->Opens(Direction::kCapture), 1);
  EXPECT_EQ(fake_->Queued(Direction::kCapture), 2);
  EXPECT_EQ(in.QueuedBlocks(), 2);
  rec_.StopRecording();
  // A second Stop does not close again: one close in all.
  in.Stop();
  EXPECT_EQ(fake_->Closes(Direction::kCapture), 1);

  CSoundOut out;  // no callback: refused
  // Without a callback, start is refused and no warning is written.
  EXPECT_FALSE(out.start(nullptr));
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(Recording, FailedWriteStopsCaptureOnItsOwnThread) {
  // Writes past 46 + 2 blocks fail (EFBIG instead of the signal).
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Ignoring SIGXFSZ makes an oversize write return an error instead of ending the process.
  auto oldSig = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // The file may not grow past the header and two blocks, so writing the third block fails.
  small.rlim_cur = 46 + 8000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  rec_.StartRecording();
  FillBlocks(3);  // the third cannot be written
  // The capture thread closes the device by itself after the failed write, before StopRecording is
  // called.
  const bool stopped = WaitFor([&] { return !fake_->IsOpen(Direction::kCapture); });
  const bool running = rec_.SoundIn().Running();
  rec_.StopRecording();
  // The limit and the signal are restored before the checks, so no check can leave the process
  // running with the small limit.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSig);
  EXPECT_TRUE(stopped) << "the capture thread did not stop its device";
  EXPECT_FALSE(running);
  EXPECT_EQ(rec_.SoundIn().QueuedBlocks(), 0);
  EXPECT_EQ(fake_->Closes(Direction::kCapture), 1);
  const std::string file = ReadFile(rec_.m_strFileName);
  ASSERT_GE(file.size(), 46u);
  // The header's data size covers only the two blocks that were written.
  EXPECT_EQ(riff::GetLe32(&file[42]), 8000u);
  EXPECT_TRUE(Warnings().empty());
}

namespace {

class Playback : public soundtest::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    rec_.m_strFileName = Path("play.wav");
    // Only end-of-playback messages are counted. ends_ is atomic because WaitFor reads it while
    // the callback may run on the playback thread.
    rec_.SetNotifyWindow([this](int m) {
      if (m == kMsgPlaybackEnd) ++ends_;
    });
  }
  std::atomic<int> ends_{0};
  CRecorder rec_;
};

// Inserts a chunk at offset 36 of a 44-byte header, which is after the 12-byte RIFF header and the
// 8 + 16-byte fmt chunk and before the data chunk header.
std::string WithChunk(const std::string& header44, const std::string& chunk) {
  return header44.substr(0, 36) + chunk + header44.substr(36);
}

}  // namespace

TEST_F(Playback, PlaysEveryFormatChunkLayoutToTheLastSample) {
  const std::string samples = Ramp(5000, 7);  // two and a half blocks
  // Stereo 16-bit at 22050 Hz is 4 bytes a frame, so 88200 bytes a second.
  riff::WaveFormat stereo{1, 2, 22050, 88200, 4, 16, 0};
  struct Case {
    const char* name;
    std::string file;
    riff::WaveFormat format;
  } cases[] = {
      {"18-byte format", riff::Header46(riff::kVoiceFormat, 5000) + samples, riff::kVoiceFormat},
      {"16-byte format", riff::Header44(riff::kVoiceFormat, 5000) + samples, riff::kVoiceFormat},
      {"odd chunk before data",
       WithChunk(riff::Header44(riff::kVoiceFormat, 5000), std::string("LIST\x03\0\0\0abc\0", 12)) + samples,
       riff::kVoiceFormat},
      {"longer format chunk", [&] {
         std::string h = riff::Header46(riff::kVoiceFormat, 5000);
         // States a fmt body of 22 bytes instead of 18.
         riff::PutLe32(&h[16], 22);
         // Puts 4 filler bytes at offset 38, right after the 18-byte body (20 + 18), so the reader
         // must skip by the stated size to reach data.
         return h.substr(0, 38) + std::string(4, 'x') + h.substr(38) + samples;
       }(), riff::kVoiceFormat},
      {"stereo 22050", riff::Header44(stereo, 5000) + samples, stereo},
  };
  // The fake plays queued blocks by itself, so each playback runs to its end.
  fake_->SetAutomatic(true);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    const std::string before = fake_->Played();
    WriteFile(rec_.m_strFileName, c.file);
    rec_.StartPlayback();
    // n counts the cases, so the nth end notice belongs to this case.
    ASSERT_TRUE(WaitFor([&] { return ends_ == n; }));
    ASSERT_TRUE(WaitFor([&] { return !fake_->IsOpen(Direction::kPlayback); }));
    // Drained, not cut off: every sample was played.
    EXPECT_EQ(fake_->Played().substr(before.size()), samples);
    // One drained close per case, never a cut-off one.
    EXPECT_EQ(fake_->DrainedCloses(), n);
    // The device is opened with the format read from the file.
    EXPECT_EQ(fake_->LastFormat(Direction::kPlayback), c.format);
  }
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(Playback, EmptyDataEndsAtOnceWithoutQueueing) {
  WriteFile(rec_.m_strFileName, riff::Header46(riff::kVoiceFormat, 0));
  rec_.StartPlayback();
  // An empty data chunk opens and closes the device and sends the end notice inside StartPlayback
  // itself.
  EXPECT_EQ(ends_, 1);  // within the start, before any block
  EXPECT_EQ(fake_->Opens(Direction::kPlayback), 1);
  EXPECT_EQ(fake_->Closes(Direction::kPlayback), 1);
  EXPECT_TRUE(fake_->Played().empty());
  EXPECT_FALSE(rec_.Player().Playing());
  // Stopping after the end sends no second notice.
  rec_.StopPlayback();
  EXPECT_EQ(ends_, 1);
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(Playback, StopCutsOffWithoutAnEndNotice) {
  WriteFile(rec_.m_strFileName, riff::Header46(riff::kVoiceFormat, 20000) + Ramp(20000));
  rec_.StartPlayback();
  // 20000 bytes is ten 2000-byte blocks, and three are queued at start.
  EXPECT_EQ(fake_->Queued(Direction::kPlayback), 3);
  // After one block is played, the fake holds 2000 bytes.
  EXPECT_EQ(fake_->PlayBlocks(1), 1);
  rec_.StopPlayback();
  EXPECT_FALSE(fake_->IsOpen(Direction::kPlayback));
  EXPECT_FALSE(rec_.Player().Playing());
  EXPECT_EQ(fake_->Played(), Ramp(2000));
  // Stop closes without draining and sends no end notice.
  EXPECT_EQ(fake_->DrainedCloses(), 0);
  EXPECT_EQ(ends_, 0);
  // Plays again from the start.
  fake_->SetAutomatic(false);
  // Starting again reads from the beginning and queues three blocks once more.
  rec_.StartPlayback();
  EXPECT_EQ(fake_->Queued(Direction::kPlayback), 3);
  rec_.StopPlayback();
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(Playback, OpenFailuresShowTheirMessages) {
  const std::string h44 = riff::Header44(riff::kVoiceFormat, 4);
  // Keeps the 44-byte header up to the end of the fmt body, with a stated fmt size that runs past
  // the end of the file and no data chunk header.
  std::string fmtPastEnd = h44.substr(0, 16) + std::string("\x28\0\0\0", 4) + h44.substr(20, 16);
  struct Case {
    const char* name;
    std::string file;  // empty: no file
    std::vector<std::string> messages;
  } cases[] = {
      {"missing", "", {"Unable to open file"}},
      {"text", "hello, not a sound", {"Error descending into file", "Unable to open file"}},
      {"RIFF of another form", "RIFF\x04\0\0\0AVI ", {"Error descending into file", "Unable to open file"}},
      {"no format chunk", std::string("RIFF\x10\0\0\0WAVELIST\x04\0\0\0abcd", 24),
       {"Error descending in wave file", "Unable to open file"}},
      {"format past the end", fmtPastEnd, {"Error ascending in File", "Unable to open file"}},
      {"no data chunk", h44.substr(0, 36), {"error reading data chunk", "Unable to open file"}},
      {"data before format", std::string("RIFF\x2c\0\0\0WAVEdata\0\0\0\0", 20) + h44.substr(12, 24),
       {"error reading data chunk", "Unable to open file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(rec_.m_strFileName.c_str());
    if (!c.file.empty()) WriteFile(rec_.m_strFileName, c.file);
    {
      // warnings_ is guarded by mu_, so it is cleared under the lock.
      std::lock_guard<std::mutex> l(mu_);
      warnings_.clear();
    }
    rec_.StartPlayback();
    // Each failure gives its own message, then the general one, and the device is never opened.
    EXPECT_EQ(Warnings(), c.messages);
    EXPECT_EQ(fake_->Opens(Direction::kPlayback), 0);
  }
}

TEST_F(Playback, NoRegularFileIsOpenedAndNoneBlocks) {
  const std::string fifo = Path("fifo.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& p : {fifo, dir_}) {
    SCOPED_TRACE(p);
    // Opening a FIFO for reading would wait for a writer. The file class must refuse both the FIFO
    // and the directory without blocking.
    CWaveFile f(p, nullptr);
    EXPECT_FALSE(f.IsOpen());
  }
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(Playback, DeviceOpenFailureIsReported) {
  WriteFile(rec_.m_strFileName, riff::Header46(riff::kVoiceFormat, 4) + "abcd");
  fake_->openError = 5;
  rec_.StartPlayback();
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_EQ(Warnings()[0], "WAVEOUT:5:Input/output error in start()");
  EXPECT_FALSE(rec_.Player().Playing());
  EXPECT_EQ(ends_, 0);
}

TEST_F(Playback, NotifyWindowClearedGetsNothing) {
  WriteFile(rec_.m_strFileName, riff::Header46(riff::kVoiceFormat, 0));
  // With the callback cleared, the immediate end notice of the empty file goes nowhere.
  rec_.SetNotifyWindow(nullptr);
  rec_.StartPlayback();
  EXPECT_EQ(ends_, 0);
}

TEST(RecordedSeconds, FromFileSizes) {
  struct Case {
    int64_t size;
    int seconds;
  } cases[] = {{-1, 0}, {0, 0}, {46, 0}, {12046, 0}, {16045, 0}, {16046, 1}, {60046, 3}, {960046, 60}};
  // The result is (size - 46) / 16000, rounded down, and 0 below the header. 16045 leaves 15999
  // bytes, so 0, and 60046 gives 3.75, so 3.
  for (const Case& c : cases) EXPECT_EQ(voice::RecordedSeconds(c.size), c.seconds) << c.size;
}

namespace {

class Rebuild : public soundtest::SoundTest {
 protected:
  std::string Rec() const { return Path("Temp.wd"); }
  std::string Wh() const { return Path("wh.dat"); }
  std::string Out() const { return Path("CurR.dat"); }
};

}  // namespace

TEST_F(Rebuild, HeaderFromTemplateWithTheFilesOwnRiffSize) {
  const std::string samples = Ramp(12000, 3);
  WriteFile(Rec(), riff::Header46(riff::kVoiceFormat, 12000) + samples);
  std::string wh = voice::BuiltInHeader();
  // The template's RIFF size is not used; the output gets its own.
  riff::PutLe32(&wh[4], 0xFFFFFFFF);  // whatever the template says
  // Offset 24 lies in the fmt fields copied to the output, so the changed byte must show up there.
  wh[24] = 0x11;                       // a template's own rate byte is kept
  WriteFile(Wh(), wh + "trailing bytes are not used");
  std::string error;
  ASSERT_TRUE(voice::RebuildWav(Rec(), Wh(), Out(), &error)) << error;
  const std::string out = ReadFile(Out());
  ASSERT_EQ(out.size(), 40u + 4u + 12000u);
  // The RIFF size is the output's size minus 8, here 12036.
  EXPECT_EQ(riff::GetLe32(&out[4]), out.size() - 8);
  // Bytes 8 to 39 come from the template. The data size at 40 and the samples after it come from
  // the recording, whose samples start at offset 46.
  EXPECT_EQ(out.substr(8, 32), wh.substr(8, 32));
  EXPECT_EQ(riff::GetLe32(&out[40]), 12000u);
  EXPECT_EQ(out.substr(44), samples);
}

TEST_F(Rebuild, MissingOrShortTemplateFallsBackToTheBuiltInHeader) {
  WriteFile(Rec(), riff::Header46(riff::kVoiceFormat, 4000) + Ramp(4000));
  // With no template, or one only 12 bytes long, the built-in header is used.
  for (const std::string& wh : {std::string(), std::string("RIFF\0\0\0\0WAVE", 12)}) {
    ::unlink(Wh().c_str());
    if (!wh.empty()) WriteFile(Wh(), wh);
    ASSERT_TRUE(voice::RebuildWav(Rec(), Wh(), Out(), nullptr));
    const std::string out = ReadFile(Out());
    EXPECT_EQ(out, riff::Header44(riff::kVoiceFormat, 4000) + Ramp(4000));
  }
  // The template shipped with the composer is that header.
  EXPECT_EQ(ReadFile(SUITE_SOURCE_DIR "/composer/data/wh.dat"), voice::BuiltInHeader());
}

TEST_F(Rebuild, UnreadableRecordingWritesNothing) {
  // An output that already exists must be left untouched when rebuilding fails.
  WriteFile(Out(), "old");
  struct Case {
    const char* name;
    std::string rec;  // empty: none
  } cases[] = {{"missing", ""}, {"shorter than its header", std::string(30, 'x')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(Rec().c_str());
    if (!c.rec.empty()) WriteFile(Rec(), c.rec);
    std::string error;
    EXPECT_FALSE(voice::RebuildWav(Rec(), Wh(), Out(), &error));
    // The error names the recording file.
    EXPECT_NE(error.find("Temp.wd"), std::string::npos);
    EXPECT_EQ(ReadFile(Out()), "old");
  }
  // The smallest recording, its header alone, gives a 44-byte WAV.
  WriteFile(Rec(), riff::Header46(riff::kVoiceFormat, 0));
  ASSERT_TRUE(voice::RebuildWav(Rec(), Wh(), Out(), nullptr));
  EXPECT_EQ(ReadFile(Out()), riff::Header44(riff::kVoiceFormat, 0));
}

TEST_F(Recording, NullAlsaDeviceRecordsAndPlays) {
  // Uses the real ALSA backend and its null device instead of the fake.
  sound::SetBackend(sound::AlsaBackend());
  sound::SetDeviceName("null");
  rec_.StartRecording();
  const bool running = rec_.SoundIn().Running();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  rec_.StopRecording();
  EXPECT_TRUE(running);
  const std::string file = ReadFile(rec_.m_strFileName);
  ASSERT_GE(file.size(), 46u);
  // Even with a real device, only whole 4000-byte blocks are kept.
  EXPECT_EQ((file.size() - 46) % 4000, 0u);
  // The null device has no clock of its own; capture keeps to 16000 bytes a second.
  EXPECT_GE(file.size(), 46u + 4000u);
  // 600 ms at 16000 bytes a second is 9600 bytes, about 2.4 blocks; the bounds allow 1 to 4 blocks
  // for timing.
  EXPECT_LE(file.size(), 46u + 4 * 4000u);
  EXPECT_EQ(riff::GetLe32(&file[42]), file.size() - 46);

  std::atomic<int> ends{0};
  rec_.SetNotifyWindow([&](int) { ++ends; });
  WriteFile(rec_.m_strFileName, riff::Header46(riff::kVoiceFormat, 6000) + Ramp(6000));
  rec_.StartPlayback();
  // Waits for both the end notice and the player stopping.
  EXPECT_TRUE(WaitFor([&] { return ends == 1 && !rec_.Player().Playing(); }));
  rec_.SetNotifyWindow(nullptr);
  // Resets the device name for later cases.
  sound::SetDeviceName("");
  EXPECT_TRUE(Warnings().empty()) << (Warnings().empty() ? "" : Warnings()[0]);
}
