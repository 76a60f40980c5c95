// The converter: frames for every mode, the padded last frame, a round trip, and bad
// command lines and files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "amr_codec.h"
#include "riff.h"
#include "temp_folder.h"

extern char** environ;

namespace {

// n samples of a sine at 8000 samples a second. 8100 samples make 50 frames of 160 samples with
// 100 left over.
std::vector<int16_t> Tone(size_t n, double hz = 440, double amp = 8000) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(amp * std::sin(2 * M_PI * hz * i / 8000.0));
  return s;
}

// The root mean square over [from, to); from must be below to.
double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(to - from));
}

std::string Read(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  // A file that cannot be opened reads as "<missing>", so a failed comparison prints something
  // readable.
  if (!in) return "<missing>";
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The temporary stream is flushed and closed at the end of the statement.
void Write(const std::string& p, const std::string& d) { std::ofstream(p, std::ios::binary) << d; }

class Wta : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.Valid());
  }
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  // Runs the program from an argument vector; its status, and what it wrote to stderr in *err.
  int Exec(const std::vector<std::string>& args, std::string* err) {
    // The file lies in the test's folder; the file counts skip it by name.
    const std::string errFile = P("stderr.txt");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Only stderr is redirected, and it is truncated for each run.
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The arguments are passed one by one with no shell, so names holding quotes, $() or ; reach
    // the program unchanged.
    std::vector<char*> argv{const_cast<char*>(WTA_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    EXPECT_EQ(posix_spawn(&pid, WTA_BINARY, &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    waitpid(pid, &status, 0);
    *err = Read(errFile);
    // A run ended by a signal gives -1, which no case expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  testsupport::TempFolder tmp_{"wta_test"};
  // dir_ is declared after tmp_ and so is initialized after it; swapping the two would read an
  // unmade folder.
  const std::string dir_ = tmp_.Str();
};

}  // namespace

TEST(WtaCodec, FramesOfEveryMode) {
  const char* names[] = {"MR475", "MR515", "MR59", "MR67", "MR74", "MR795", "MR102", "MR122"};
  const int bytes[] = {13, 14, 16, 18, 20, 21, 27, 32};
  const std::vector<int16_t> pcm = Tone(8100);  // 50 frames and a part
  for (int mode = 0; mode < 8; ++mode) {
    SCOPED_TRACE(names[mode]);
    EXPECT_EQ(wta::ModeFromName(names[mode]), mode);
    const std::string amr = wta::EncodeAmr(pcm.data(), pcm.size(), mode);
    // The size is a 6-byte header plus 51 frames of the mode's size: for MR475, 6 + 51 * 13 = 669.
    ASSERT_EQ(amr.size(), 6u + 51u * bytes[mode]);
    EXPECT_EQ(amr.substr(0, 6), "#!AMR\n");
    for (size_t at = 6; at < amr.size(); at += bytes[mode])
      ASSERT_EQ(static_cast<unsigned char>(amr[at]), (mode << 3) | 0x04) << "frame at " << at;
  }
  // Names must match exactly: a trailing blank, lower case, an unknown rate and MRDTX are all
  // refused.
  for (const char* bad : {"", "MR102 ", "mr102", "MR123", "MRDTX"}) EXPECT_EQ(wta::ModeFromName(bad), -1) << bad;
}

TEST(WtaCodec, LastFrameIsPaddedWithSilence) {
  std::vector<int16_t> pcm = Tone(8100);
  const std::string cut = wta::EncodeAmr(pcm.data(), pcm.size(), 6);
  // Padding the 8100 samples with zeros to 8160 gives the same bytes, so the part frame is filled
  // with silence.
  pcm.resize(51 * 160, 0);
  EXPECT_EQ(wta::EncodeAmr(pcm.data(), pcm.size(), 6), cut);
  // No samples give only the header.
  EXPECT_EQ(wta::EncodeAmr(nullptr, 0, 6), "#!AMR\n");
}

TEST(WtaCodec, RoundTripKeepsTheSound) {
  // 16000 samples are 100 frames, so the decode returns exactly as many samples.
  const std::vector<int16_t> pcm = Tone(16000);
  std::vector<int16_t> back;
  std::string error;
  ASSERT_TRUE(wta::DecodeAmr(wta::EncodeAmr(pcm.data(), pcm.size(), 6), &back, &error)) << error;
  ASSERT_EQ(back.size(), 16000u);
  // The codec delays and colours the tone but keeps its level.
  const double in = Rms(pcm, 4000, 12000), out = Rms(back, 4000, 12000);
  EXPECT_GT(out, in * 0.6);
  EXPECT_LT(out, in * 1.4);
}

TEST(WtaCodec, BadAmrIsRefused) {
  // 320 samples are two MR102 frames of 27 bytes each, so good is 60 bytes long. The second frame
  // starts at 6 + 27 = 33, which explains the cut-frame offset, and the appended 0x64 (12 << 3 |
  // 4) sits at byte 60.
  const std::vector<int16_t> pcm = Tone(320);
  const std::string good = wta::EncodeAmr(pcm.data(), pcm.size(), 6);
  struct Case {
    const char* name;
    std::string amr;
    const char* error;
  } cases[] = {
      {"no header", good.substr(6), "not an AMR file"},
      {"cut frame", good.substr(0, good.size() - 1), "frame cut off at byte 33"},
      {"reserved type", good + "\x64", "bad frame type 12 at byte 60"},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> out;
    std::string error;
    EXPECT_FALSE(wta::DecodeAmr(c.amr, &out, &error)) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
  std::vector<int16_t> out;
  std::string error;
  // 0x7C is type 15 (15 << 3 | 4), and it still decodes to one frame of 160 samples.
  EXPECT_TRUE(wta::DecodeAmr("#!AMR\n\x7c", &out, &error));  // a no-data frame
  EXPECT_EQ(out.size(), 160u);
}

// The WAV written frame by frame is the one the whole decode gives; a file whose sound
// passes the cap, a bad file and a folder that cannot be written leave nothing and keep out.
TEST_F(Wta, WavOfAmrIsStreamedAndCapped) {
  // 48007 samples make 301 MR122 frames, and five no-data frames follow.
  const std::vector<int16_t> pcm = Tone(1600 * 30 + 7);
  const std::string amr = wta::EncodeAmr(pcm.data(), pcm.size(), 7) + std::string(5, '\x7C');  // and no-data frames
  std::vector<int16_t> whole;
  std::string error;
  ASSERT_TRUE(wta::DecodeAmr(amr, &whole, &error));
  // The cap is compared with the WAV's sample bytes, so a cap equal to them passes and one byte
  // less fails.
  const int64_t bytes = static_cast<int64_t>(whole.size()) * 2;
  const struct {
    const char* name;
    std::string amr;
    int64_t cap;
    std::string out;
    bool written;
    const char* error;
  } cases[] = {
      {"at the cap", amr, bytes, P("out.wav"), true, ""},
      {"one frame past the cap", amr, bytes - 1, P("out.wav"), false, "the sound would exceed"},
      {"reserved frame type", amr + "\x64", 1 << 20, P("out.wav"), false, "bad frame type 12"},
      {"cut frame", amr + "\x3C", 1 << 20, P("out.wav"), false, "frame cut off"},
      {"no such folder", amr, 1 << 20, P("none/out.wav"), false, "cannot create a temporary file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The old output is rewritten before each case, so a failing case can be seen to leave it
    // alone.
    Write(P("out.wav"), "old output");
    std::string e;
    EXPECT_EQ(wta::WriteWavOfAmr(c.amr, c.out, c.cap, &e), c.written) << e;
    EXPECT_NE(e.find(c.error), std::string::npos) << e;
    EXPECT_EQ(Read(P("out.wav")), c.written ? wta::PcmWav(whole) : "old output");
    int files = 0;
    // No file but out.wav may remain, so no case leaves a temporary file behind.
    for (auto& f : std::filesystem::directory_iterator(dir_)) files += f.path().filename() != "stderr.txt";
    EXPECT_EQ(files, 1) << "no temporary file is left";
  }
}

TEST_F(Wta, ProgramConvertsBothWaysThroughItsArguments) {
  const std::vector<int16_t> pcm = Tone(4000);
  // The input has a 46-byte header, while the output checked below has a 44-byte one.
  std::string wav = riff::Header46(riff::kVoiceFormat, 8000);  // the recorder's layout
  for (int16_t v : pcm) wav.append(reinterpret_cast<const char*>(&v), 2);
  const std::string in = P("voice \"one\" $(x).wav"), amr = P("out; rm -rf x.amr"), back = P("back.wav");
  Write(in, wav);
  std::string err;
  ASSERT_EQ(Exec({"wav2amr", in, amr, "MR102"}, &err), 0) << err;
  const std::string a = Read(amr);
  // 4000 samples are 25 frames of 27 bytes at MR102.
  EXPECT_EQ(a.size(), 6u + 25u * 27u);
  // For amr2wav, a blank fourth argument is accepted, but a second blank in place of the output,
  // or any other word, gives usage.
  ASSERT_EQ(Exec({"amr2wav", amr, back, " "}, &err), 0) << err;  // the composer's trailing blank
  const std::string w = Read(back);
  // 25 frames of 160 samples at two bytes each, after the 44-byte header: 8044 bytes.
  ASSERT_EQ(w.size(), 44u + 25u * 160u * 2u);
  EXPECT_EQ(w.substr(0, 44), riff::Header44(riff::kVoiceFormat, 8000));
  // Nothing but the outputs was left behind.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_)) files += e.path().filename() != "stderr.txt";
  // Three files remain: the input, the AMR file and the WAV made back from it.
  EXPECT_EQ(files, 3);
}

TEST_F(Wta, BadArgumentsAndFilesFailWithAMessage) {
  Write(P("ok.wav"), riff::Header44(riff::kVoiceFormat, 4) + "abcd");
  Write(P("cd.wav"), riff::Header44({1, 2, 44100, 176400, 4, 16, 0}, 4) + "abcd");
  Write(P("text.wav"), "just text");
  // 0x34 opens an MR102 frame, and only one of its bytes follows.
  Write(P("bad.amr"), "#!AMR\n\x34\x01");
  Write(P("out.amr"), "old output");
  // Integer division gives 209715 frames; one more makes 209716 frames of 320 bytes, which is
  // 67109120 bytes, above 67108864.
  Write(P("long.amr"), "#!AMR\n" + std::string((64 << 20) / 320 + 1, '\x7C'));  // 64 MiB of sound and 20 ms
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{}, 2, "usage: wta wav2amr"},
      {{"convert", P("ok.wav"), P("out.amr")}, 2, "usage:"},
      {{"wav2amr", P("ok.wav"), P("out.amr")}, 2, "usage:"},
      {{"wav2amr", P("ok.wav"), P("out.amr"), "MR102", "extra"}, 2, "usage:"},
      {{"wav2amr", P("ok.wav"), P("out.amr"), "MR999"}, 2, "unknown mode MR999"},
      {{"amr2wav", P("bad.amr")}, 2, "usage:"},
      {{"amr2wav", P("bad.amr"), " ", " "}, 2, "usage:"},
      {{"amr2wav", P("bad.amr"), P("out.amr"), "x"}, 2, "usage:"},
      {{"wav2amr", P("none.wav"), P("out.amr"), "MR102"}, 1, "cannot read the file"},
      {{"wav2amr", dir_, P("out.amr"), "MR102"}, 1, "cannot read the file"},
      {{"wav2amr", P("cd.wav"), P("out.amr"), "MR102"}, 1, "need 8000 Hz 16-bit mono PCM"},
      {{"wav2amr", P("text.wav"), P("out.amr"), "MR102"}, 1, "not a WAV file"},
      {{"amr2wav", P("bad.amr"), P("out.amr")}, 1, "frame cut off"},
      {{"amr2wav", P("long.amr"), P("out.amr")}, 1, "the sound would exceed 64 MiB"},
      {{"wav2amr", P("ok.wav"), P("no/such/dir.amr"), "MR102"}, 1, "no/such/dir.amr"},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& a : c.args) what += " " + a;
    SCOPED_TRACE(what);
    std::string err;
    EXPECT_EQ(Exec(c.args, &err), c.status);
    // Every message, usage included, begins with "wta: ".
    EXPECT_EQ(err.rfind("wta: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // out.amr keeps its old content in every case, including amr2wav runs that name it as their
    // output.
    EXPECT_EQ(Read(P("out.amr")), "old output");
  }
}
