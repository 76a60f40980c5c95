// The WAV copy of an AMR sound: the converter's command, the wait and its endings, with a
// scripted converter and clock, and once with a real child process.
#include <gtest/gtest.h>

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
// (-1: no file yet), and it has ended from poll exitAt on (-1: never).
class ScriptedConverter : public Converter, public PollClock {
 public:
  std::vector<std::vector<std::string>> started;
  bool startable = true;
  std::vector<int> sizes;
  int exitAt = -1;
  std::string wav;
  int polls = 0;
  int pausedMs = 0;

  bool Start(const std::vector<std::string>& argv) override {
    started.push_back(argv);
    polls = 0;
    if (argv.size() > 3) wav = argv[3];
    return startable;
  }
  bool Exited() override { return exitAt >= 0 && polls >= exitAt; }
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
    copier.maxPolls = 40;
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
  const struct {
    const char* what;
    bool startable;
    std::vector<int> sizes;
    int exitAt;
    bool ok;
    int polls;
  } kCases[] = {
      // Growing in pieces: waits while the size changes, ends after three unchanged polls.
      {"growing", true, {-1, 10, 20, 30, 30, 30, 30}, -1, true, 7},
      {"stable at once", true, {50}, -1, true, 4},
      {"exits early", true, {-1, 60}, 2, true, 2},
      {"exits without a file", true, {}, 1, false, 1},
      {"exits with an empty file", true, {0}, 3, false, 3},
      // An empty file that stands still is not a copy: the wait goes on to the limit.
      {"empty and running", true, {0}, -1, false, 40},
      {"hangs", true, {}, -1, false, 40},
      {"missing converter", false, {}, -1, false, 0},
  };
  for (const auto& c : kCases) {
    conv.startable = c.startable;
    conv.sizes = c.sizes;
    conv.exitAt = c.exitAt;
    conv.pausedMs = 0;
    const bool ok = copier.Copy(work + "/03.amr");
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(copier.LastPolls(), c.polls) << c.what;
    EXPECT_EQ(conv.pausedMs, c.polls * kWavCopyPollMs) << c.what;
    // A failed copy leaves no WAV for the preview to play.
    EXPECT_EQ(Exists(work + "/03.wav"), c.ok) << c.what;
    ::unlink((work + "/03.wav").c_str());
  }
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
  EXPECT_LT(real.LastPolls(), 4);  // its end is seen before the size could settle

  ::unlink(wta.c_str());
  EXPECT_FALSE(real.Copy(work + "/03.amr"));
  EXPECT_EQ(real.LastPolls(), 0);
}

}  // namespace
