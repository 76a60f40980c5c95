// The WAV copy of an AMR sound: the converter's command, the wait and its endings, with a
// scripted converter and clock, and once with a real child process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "document_test_util.h"
#include "wav_copy.h"

using namespace doctest_util;

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// A converter whose output and end follow a script: at poll n the WAV gets sizes[n] bytes
// (-1: no file yet), and it has ended from poll exitAt on (-1: never) with exitStatus.
class ScriptedConverter : public Converter, public PollClock {
 public:
  std::vector<std::vector<std::string>> started;
  bool startable = true;
  std::vector<int> sizes;
  int exitAt = -1;
  int exitStatus = 0;
  bool ended = false;  // End was called while it ran
  std::string wav;
  int polls = 0;
  int pausedMs = 0;

  bool Start(const std::vector<std::string>& argv, std::string* error) override {
    started.push_back(argv);
    polls = 0;
    ended = false;
    if (argv.size() > 3) wav = argv[3];
    if (!startable && error) *error = argv[0] + ": No such file or directory";
    return startable;
  }
  bool Exited() override { return ended || (exitAt >= 0 && polls >= exitAt); }
  bool Succeeded(std::string* detail) override {
    if (exitStatus != 0 && detail) *detail = "wta: exit " + std::to_string(exitStatus);
    return !ended && exitStatus == 0;
  }
  void End() override {
    if (!Exited()) ended = true;
  }
  int64_t NowMs() override { return pausedMs; }
  void Pause(int ms) override {
    pausedMs += ms;
    ++polls;
    const size_t i = static_cast<size_t>(polls - 1);
    const int size = i < sizes.size() ? sizes[i] : (sizes.empty() ? -1 : sizes.back());
    if (size >= 0) WriteAll(wav, std::string(static_cast<size_t>(size), 'w'));
  }
};

class WavCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work = dir / "MakeTemp";
    ::mkdir(work.c_str(), 0755);
    WriteAll(work + "/03.amr", "#!AMR\n");
    copier.limitMs = 40 * kWavCopyPollMs;
  }
  ScratchDir dir;
  std::string work;
  ScriptedConverter conv;
  WavCopier copier{dir.path(), conv, conv};
};

TEST_F(WavCopyTest, CommandIsAnArgumentVector) {
  conv.sizes = {8};
  conv.exitAt = 1;
  EXPECT_TRUE(copier.Copy(work + "/03.amr"));
  ASSERT_EQ(conv.started.size(), 1u);
  EXPECT_EQ(conv.started[0], (std::vector<std::string>{dir / "wta", "amr2wav", work + "/03.amr",
                                                       work + "/03.wav", " "}));
  // Paths with blanks and quotes stay single arguments.
  EXPECT_EQ(WavCopyCommand("/a b", "/x \"y\"/00.amr", "/x \"y\"/00.wav"),
            (std::vector<std::string>{"/a b/wta", "amr2wav", "/x \"y\"/00.amr",
                                      "/x \"y\"/00.wav", " "}));
}

TEST_F(WavCopyTest, WaitEndings) {
  bool stopAsked = false;
  copier.stop = [&] { return stopAsked; };
  const struct {
    const char* what;
    bool startable;
    std::vector<int> sizes;
    int exitAt;
    int status;
    bool stop;
    bool ok;
    int polls;
    ConvertEnd end;
    bool ended;  // the converter was ended by the wait
    const char* told;
  } kCases[] = {
      // Growing in pieces: waits while the size changes, ends after three unchanged polls.
      {"growing", true, {-1, 10, 20, 30, 30, 30, 30}, -1, 0, false, true, 7, ConvertEnd::kSettled, true, ""},
      {"stable at once", true, {50}, -1, 0, false, true, 4, ConvertEnd::kSettled, true, ""},
      {"exits early", true, {-1, 60}, 2, 0, false, true, 2, ConvertEnd::kExited, false, ""},
      {"exits without a file", true, {}, 1, 0, false, false, 1, ConvertEnd::kExited, false, "没有生成"},
      {"exits with an empty file", true, {0}, 3, 0, false, false, 3, ConvertEnd::kExited, false, "没有生成"},
      // A copy from a converter that says it failed is not taken.
      {"exit status 1", true, {80}, 1, 1, false, false, 1, ConvertEnd::kExited, false, "wta: exit 1"},
      // An empty file that stands still is not a copy: the wait goes on to the limit.
      {"empty and running", true, {0}, -1, 0, false, false, 40, ConvertEnd::kOverran, true, "4秒内没有完成"},
      {"hangs", true, {}, -1, 0, false, false, 40, ConvertEnd::kOverran, true, "4秒内没有完成"},
      {"the editor closes", true, {10, 20}, -1, 0, true, false, 1, ConvertEnd::kInterrupted, true, ""},
      {"missing converter", false, {}, -1, 0, false, false, 0, ConvertEnd::kNotStarted, false, "无法启动"},
  };
  for (const auto& c : kCases) {
    conv.startable = c.startable;
    conv.sizes = c.sizes;
    conv.exitAt = c.exitAt;
    conv.exitStatus = c.status;
    conv.pausedMs = 0;
    stopAsked = c.stop;
    const bool ok = copier.Copy(work + "/03.amr");
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(copier.LastPolls(), c.polls) << c.what;
    EXPECT_EQ(copier.LastEnd(), c.end) << c.what;
    EXPECT_EQ(conv.ended, c.ended) << c.what;
    EXPECT_EQ(conv.pausedMs, c.polls * kWavCopyPollMs) << c.what;
    EXPECT_NE(copier.LastFailure().find(c.told), std::string::npos) << c.what << ": " << copier.LastFailure();
    EXPECT_EQ(copier.LastFailure().empty(), *c.told == '\0') << c.what;
    // A failed copy leaves no WAV for the preview to play.
    EXPECT_EQ(Exists(work + "/03.wav"), c.ok) << c.what;
    ::unlink((work + "/03.wav").c_str());
  }
}

TEST(ConverterLimits, GrowWithTheSoundConverted) {
  const std::string magic = "#!AMR\n";
  const struct {
    const char* what;
    std::string amr;
    int64_t soundMs;
  } kAmr[] = {
      {"empty", magic, 0},
      {"one MR102 frame", magic + std::string(1, '\x34') + std::string(26, 'x'), 20},
      {"three MR122 frames", magic + std::string(3 * 32, '\x3c'), 60},
      // NO_DATA frames are one byte each: the most sound per byte.
      {"1000 NO_DATA frames", magic + std::string(1000, '\x7c'), 20000},
      // Reserved types count as one-byte frames; a cut-off last frame as one frame.
      {"reserved", magic + std::string(5, '\x4c'), 100},
      {"cut off", magic + std::string(1, '\x3c') + "xy", 20},
      {"no header", std::string(2, '\x7c'), 40},
  };
  for (const auto& c : kAmr) {
    EXPECT_EQ(AmrSoundMs(c.amr), c.soundMs) << c.what;
    EXPECT_EQ(AmrToWavLimitMs(c.amr), kConverterStartMs + c.soundMs / kDecodeShare) << c.what;
  }
  EXPECT_EQ(AmrToWavLimitMs(magic, 50), kConverterStartMs + 50 * kAmrFrameMs / kDecodeShare) << "bytes not read";
  // A minute of recording: 960000 bytes of samples.
  EXPECT_EQ(WavToAmrLimitMs(960044), kConverterStartMs + 60002 / kEncodeShare);
  EXPECT_EQ(WavToAmrLimitMs(0), kConverterStartMs);
  // No sound counts beyond what the converter writes: a 4 MiB entry of NO_DATA frames
  // (23 hours "long") is waited for under four minutes, not the half hour of the old poll count.
  const int64_t most = AmrToWavLimitMs(magic + std::string(4 * 1024 * 1024, '\x7c'));
  EXPECT_EQ(most, kConverterStartMs + kMaxConvertedSoundMs / kDecodeShare);
  EXPECT_LT(most, 4 * 60 * 1000);
  EXPECT_EQ(WavToAmrLimitMs(int64_t{1} << 40), kConverterStartMs + kMaxConvertedSoundMs / kEncodeShare);
}

TEST_F(WavCopyTest, OldCopyIsRemovedBeforeTheConverterStarts) {
  WriteAll(work + "/03.wav", "old copy");
  conv.exitAt = 1;  // ends without writing
  EXPECT_FALSE(copier.Copy(work + "/03.amr"));
  EXPECT_FALSE(Exists(work + "/03.wav"));

  WriteAll(work + "/03.wav", "old copy");
  conv.startable = false;
  EXPECT_FALSE(copier.Copy(work + "/03.amr"));
  EXPECT_FALSE(Exists(work + "/03.wav"));
}

TEST_F(WavCopyTest, AmrFilesOfTheWorkingFolder) {
  for (const char* n : {"03.amr", "00.amr", "01.mid", "02.AMR", ".amr", "x.amr.txt", "04.wav"})
    WriteAll(work + "/" + n, "x");
  ::mkdir((work + "/05.amr").c_str(), 0755);
  ::symlink("00.amr", (work + "/06.amr").c_str());
  EXPECT_EQ(ListAmrFiles(work), (std::vector<std::string>{"00.amr", "03.amr", "x.amr.txt"}));
  EXPECT_TRUE(ListAmrFiles(dir / "missing").empty());
}

// A converter program of the test's own: checks its arguments, then writes the WAV.
TEST_F(WavCopyTest, RealConverterProcess) {
  const std::string wta = dir / "wta";
  WriteAll(wta,
           "#!/bin/sh\n"
           "[ \"$1\" = amr2wav ] && [ \"$4\" = \" \" ] && [ $# -eq 4 ] || exit 3\n"
           "printf 'RIFF....WAVE' > \"$3\"\n");
  ::chmod(wta.c_str(), 0755);
  ProcessConverter process;
  EventLoopClock clock;
  WavCopier real(dir.path(), process, clock);
  EXPECT_TRUE(real.Copy(work + "/03.amr"));
  EXPECT_EQ(ReadAll(work + "/03.wav"), "RIFF....WAVE");
  EXPECT_EQ(real.LastEnd(), ConvertEnd::kExited) << "its end is seen before the size could settle";
  EXPECT_EQ(real.LastLimitMs(), kConverterStartMs) << "by the sound of the AMR file: none";

  // A converter that writes its copy and then fails: nothing is kept, its words are told.
  WriteAll(wta, "#!/bin/sh\nprintf 'RIFF....WAVE' > \"$3\"\necho 'wta: bad frame' >&2\nexit 4\n");
  EXPECT_FALSE(real.Copy(work + "/03.amr"));
  EXPECT_EQ(real.LastFailure(), "wta: bad frame");
  EXPECT_FALSE(Exists(work + "/03.wav"));

  // One that never ends is ended at its limit, and gone afterwards.
  WriteAll(wta, "#!/bin/sh\necho $$ > \"$3.pid\"\nexec sleep 30\n");
  real.limitMs = 600;
  EXPECT_FALSE(real.Copy(work + "/03.amr"));
  EXPECT_EQ(real.LastEnd(), ConvertEnd::kOverran);
  const std::string pid = ReadAll(work + "/03.wav.pid");
  ASSERT_FALSE(pid.empty());
  EXPECT_NE(::kill(std::stoi(pid), 0), 0) << "the converter was ended";

  // The temporary file it was writing beside its output goes with it; one that stood
  // before it started stays.
  WriteAll(work + "/03.wav.tmpKEEPME", "the user's");
  WriteAll(wta, "#!/bin/sh\nprintf 'RIFF' > \"$3.tmpAbC123\"\nexec sleep 30\n");
  EXPECT_FALSE(real.Copy(work + "/03.amr"));
  EXPECT_EQ(real.LastEnd(), ConvertEnd::kOverran);
  EXPECT_FALSE(Exists(work + "/03.wav.tmpAbC123"));
  EXPECT_EQ(ReadAll(work + "/03.wav.tmpKEEPME"), "the user's");

  // One that ends by itself, however it ends, leaves nothing of its own either.
  struct Ending {
    const char* what;
    const char* how;
    bool copied;
    const char* told;
  };
  const Ending kEndings[] = {
      {"SIGSEGV", "kill -SEGV $$", false, "声音转换程序异常终止"},
      {"SIGKILL", "kill -KILL $$", false, "声音转换程序异常终止"},
      {"exit 5", "exit 5", false, "声音转换程序出错（退出码 5）"},
      {"success", "mv \"$3.tmpAbC123\" \"$3\"; printf 'RIFF' > \"$3.tmpXyZ789\"", true, ""},
  };
  for (const Ending& e : kEndings) {
    WriteAll(wta, std::string("#!/bin/sh\nhead -c 100000 /dev/zero > \"$3.tmpAbC123\"\n") + e.how + "\n");
    real.limitMs = kConverterStartMs;
    EXPECT_EQ(real.Copy(work + "/03.amr"), e.copied) << e.what;
    EXPECT_EQ(real.LastEnd(), ConvertEnd::kExited) << e.what;
    EXPECT_EQ(real.LastFailure(), e.told) << e.what;
    EXPECT_FALSE(Exists(work + "/03.wav.tmpAbC123")) << e.what;
    EXPECT_FALSE(Exists(work + "/03.wav.tmpXyZ789")) << e.what;
    EXPECT_EQ(Exists(work + "/03.wav"), e.copied) << e.what;
    EXPECT_EQ(ReadAll(work + "/03.wav.tmpKEEPME"), "the user's") << e.what;
  }

  ::unlink(wta.c_str());
  EXPECT_FALSE(real.Copy(work + "/03.amr"));
  EXPECT_EQ(real.LastPolls(), 0);
  EXPECT_EQ(real.LastEnd(), ConvertEnd::kNotStarted);
}

// Peak resident memory of this process since the last reset, in bytes.
int64_t PeakSinceReset(bool reset) {
  if (reset) {
    WriteAll("/proc/self/clear_refs", "5");
    return 0;
  }
  const std::string status = ReadAll("/proc/self/status");
  const size_t at = status.find("VmHWM:");
  return at == std::string::npos ? -1 : std::stoll(status.substr(at + 6)) * 1024;
}

// A converter that floods its error output: the start is told, the rest is dropped as it
// arrives instead of piling up in the editor until the converter ends.
TEST_F(WavCopyTest, FloodedErrorOutputIsNotKept) {
  const std::string wta = dir / "wta";
  WriteAll(wta, "#!/bin/sh\nyes 'wta: flood' | head -c 400000000 >&2\nexit 6\n");
  ::chmod(wta.c_str(), 0755);
  ProcessConverter process;
  EventLoopClock clock;
  WavCopier real(dir.path(), process, clock);
  real.limitMs = 120000;
  PeakSinceReset(true);
  const int64_t before = PeakSinceReset(false);
  ASSERT_GT(before, 0);
  EXPECT_FALSE(real.Copy(work + "/03.amr"));
  EXPECT_EQ(real.LastEnd(), ConvertEnd::kExited);
  EXPECT_EQ(real.LastFailure().substr(0, 21), "wta: flood\nwta: flood");
  EXPECT_LE(real.LastFailure().size(), 400u);
  EXPECT_LT(PeakSinceReset(false) - before, 16 << 20) << "of 400 MB it wrote";
}

}  // namespace
