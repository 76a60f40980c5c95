// The preview player: page steps, frames, layout and sound routing, with a recording host
// and sound outputs in place of the editor and the devices.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "document_test_util.h"
#include "gif_maker.h"
#include "mms_document.h"
#include "preview_fakes.h"
#include "preview_player.h"
#include "preview_sound.h"

using namespace doctest_util;

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// Everything the player does to the editor, as one line each.
class RecordingHost : public PreviewHost {
 public:
  std::vector<std::string> log;
  std::vector<int> textPages;
  std::function<void()> onText;  // what runs while the editor's prompt would be open
  int armedPageTimer = -1;  // interval of timer 100 while set, -1 when killed
  int armedFrameTimer = -1;

  void SetTimer(int id, int ms) override {
    log.push_back("set " + std::to_string(id) + " " + std::to_string(ms));
    (id == kPageTimer ? armedPageTimer : armedFrameTimer) = ms;
  }
  void KillTimer(int id) override { (id == kPageTimer ? armedPageTimer : armedFrameTimer) = -1; }
  void PostToEditor(int message) override { log.push_back("post " + std::to_string(message)); }
  void ShowMessage(const std::string& text) override { log.push_back("message " + text); }
  void RepaintPhone() override {}
  void DrawFrame() override { log.push_back("draw"); }
  void ShowText(int page) override {
    textPages.push_back(page);
    if (onText) onText();
  }
};

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir((dir / "MakeTemp").c_str(), 0755);
    doc.m_strWorkFolder = dir / "MakeTemp";
    doc.InitPages();
    player = std::make_unique<PreviewPlayer>(
        doc, PreviewFields{midiDevice, frames, running, frameCounter, currentPage}, host, sound);
  }
  void Name(int page, PageRecord::Slot slot, const std::string& name) {
    doc.Page(page).SetName(slot, name);
  }
  std::vector<std::string> Posts() const {
    std::vector<std::string> out;
    for (const std::string& l : host.log)
      if (l.compare(0, 4, "post") == 0 || l.compare(0, 7, "message") == 0) out.push_back(l);
    return out;
  }

  ScratchDir dir;
  CMmsDocument doc;
  uint32_t midiDevice = 0;
  FrameList frames;
  int32_t running = 0, frameCounter = 0, currentPage = 0;
  RecordingHost host;
  RecordingSound sound;
  std::unique_ptr<PreviewPlayer> player;
};

TEST_F(PreviewTest, OnlyPageSevenIsShownAgainAndAgainWithItsSound) {
  Name(7, PageRecord::kSound, "07.amr");
  doc.Page(7).playTime = 5;
  player->StartPreview();
  EXPECT_EQ(currentPage, 7);
  EXPECT_EQ(host.textPages, std::vector<int>{7});
  EXPECT_EQ(host.armedPageTimer, 5000);
  EXPECT_EQ(Posts(), std::vector<std::string>{"post 101"});

  player->OnPreviewTimer(kPageTimer);  // tries 8..39 and 0..6, then 7 again
  EXPECT_EQ(currentPage, 7);
  EXPECT_EQ(host.textPages, (std::vector<int>{7, 7}));
  EXPECT_EQ(host.armedPageTimer, 5000);
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"stop wave", "wave 07.wav", "stop wave",
                                                   "wave 07.wav"}));
  EXPECT_EQ(running, 1);
}

TEST_F(PreviewTest, EmptyMessageEndsAfterFiftyTriesWithTheMessage) {
  player->StartPreview();
  EXPECT_EQ(Posts(), (std::vector<std::string>{"message 没有设置任何可预览内容！", "post 102"}));
  EXPECT_TRUE(host.textPages.empty());
  EXPECT_TRUE(sound.calls.empty());
  EXPECT_EQ(running, 0);
  EXPECT_EQ(currentPage, 0);
  EXPECT_EQ(host.armedPageTimer, -1);
  player->OnPreviewTimer(kPageTimer);  // a late tick after the end does nothing
  EXPECT_EQ(Posts().size(), 2u);
}

TEST_F(PreviewTest, PagesFollowEachOtherAndWrapAtForty) {
  Name(2, PageRecord::kText, "02.txt");
  Name(39, PageRecord::kPicture, "39.jpg");
  Name(5, PageRecord::kFourth, "05.x");  // reserved names are no content
  player->StartPreview();
  player->OnPreviewTimer(kPageTimer);
  player->OnPreviewTimer(kPageTimer);
  EXPECT_EQ(host.textPages, (std::vector<int>{2, 39, 2}));
  player->OnPreviewTimer(999);  // other ids do nothing
  EXPECT_EQ(host.textPages.size(), 3u);
}

TEST(PreviewTiming, PlayTimeInMilliseconds) {
  const struct {
    int32_t seconds;
    int32_t ms;
  } kCases[] = {{5, 5000}, {1, 1000}, {999, 999000}, {0, 1000}, {-7, 1000}, {INT32_MIN, 1000},
                {2147483, 2147483000}, {2147484, INT32_MAX}, {INT32_MAX, INT32_MAX}};
  for (const auto& c : kCases)
    EXPECT_EQ(PreviewPlayer::PageMilliseconds(c.seconds), c.ms) << c.seconds;
}

TEST_F(PreviewTest, SoundsDuringThePreview) {
  // amr plays its WAV copy, mid goes to the sequencer and keeps playing into a page without
  // sound, mp3 is silent; every shown page stops the WAV player first.
  Name(0, PageRecord::kSound, "00.amr");
  Name(1, PageRecord::kSound, "01.mid");
  Name(2, PageRecord::kText, "02.txt");
  Name(3, PageRecord::kSound, "03.mp3");
  Name(4, PageRecord::kSound, "04.AMR");
  player->StartPreview();
  for (int i = 0; i < 4; ++i) player->OnPreviewTimer(kPageTimer);
  EXPECT_EQ(sound.calls, (std::vector<std::string>{
                             "stop wave", "wave 00.wav",                    // page 0
                             "stop wave", "open midi 01.mid", "play midi 7",  // page 1
                             "stop wave",                                   // page 2
                             "stop wave", "close midi 7",                   // page 3
                             "stop wave", "wave 04.wav"}));                 // page 4
  EXPECT_EQ(midiDevice, 0u);
}

// An output whose calls wait at a gate, as calls into a device that hangs do.
class GatedSound : public PreviewSound {
 public:
  void Open() {
    {
      std::lock_guard<std::mutex> l(mu);
      open = true;
    }
    cv.notify_all();
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> l(mu);
    return calls;
  }
  void PlayWave(const std::string& path) override { Call("wave " + RecordingSound::Base(path)); }
  void StopWave() override { Call("stop wave"); }
  uint32_t OpenMidi(const std::string& path) override {
    Call("open midi " + RecordingSound::Base(path));
    return 40;
  }
  void PlayMidi(uint32_t device) override { Call("play midi " + std::to_string(device)); }
  void CloseMidi(uint32_t device) override { Call("close midi " + std::to_string(device)); }

 private:
  void Call(const std::string& what) {
    std::unique_lock<std::mutex> l(mu);
    calls.push_back(what);
    cv.wait(l, [this] { return open; });
  }
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  std::vector<std::string> calls;
};

TEST_F(PreviewTest, PagesTurnOnTimeWhileTheSoundDeviceHangs) {
  for (int p = 0; p < 3; ++p) Name(p, PageRecord::kSound, p == 1 ? "01.mid" : "0" + std::to_string(p) + ".amr");
  auto gated = std::make_unique<GatedSound>();
  GatedSound* device = gated.get();
  AsyncSound async(std::move(gated));
  PreviewPlayer p(doc, PreviewFields{midiDevice, frames, running, frameCounter, currentPage}, host, async);
  p.StartPreview();
  // The device has taken the first call and hangs in it.
  const auto taken = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (device->Calls().empty() && std::chrono::steady_clock::now() < taken)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(device->Calls(), std::vector<std::string>{"stop wave"});
  const auto start = std::chrono::steady_clock::now();
  size_t mostWaiting = 0;
  for (int step = 0; step < 200; ++step) {
    p.OnPreviewTimer(kPageTimer);
    mostWaiting = std::max(mostWaiting, async.Waiting());
  }
  // Steps that each waited for the device, even 50 ms, would take longer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "no step waited for the device";
  EXPECT_EQ(currentPage, 200 % 3);
  EXPECT_EQ(host.armedPageTimer, 5000);
  EXPECT_LE(mostWaiting, 4u) << "plays overtaken by later steps are dropped";
  EXPECT_EQ(device->Calls(), std::vector<std::string>{"stop wave"}) << "the first call still hangs";

  device->Open();
  async.Drain();
  const std::vector<std::string> calls = device->Calls();
  ASSERT_GE(calls.size(), 3u);
  // What was overtaken never reached the device (a MIDI sound closed before its turn was
  // never opened); the last step's own calls come last.
  EXPECT_EQ(calls, (std::vector<std::string>{"stop wave", "stop wave", "wave 02.wav"}));
}

TEST(AsyncSound, MidiDevicesAreItsOwnAndACloseBeforeTheOpenSkipsBoth) {
  auto recording = std::make_unique<RecordingSound>();
  RecordingSound* inner = recording.get();
  AsyncSound async(std::move(recording));
  const uint32_t a = async.OpenMidi("/w/01.mid");
  async.PlayMidi(a);
  async.Drain();
  const uint32_t b = async.OpenMidi("/w/02.mid");
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, a);
  async.CloseMidi(a);
  async.Drain();
  EXPECT_EQ(inner->calls, (std::vector<std::string>{"open midi 01.mid", "play midi 7", "open midi 02.mid",
                                                    "close midi 7"}));
  // An unknown device or one whose file would not open plays nothing.
  inner->nextDevice = 0;
  const uint32_t c = async.OpenMidi("/w/bad.mid");
  async.PlayMidi(c);
  async.PlayMidi(999);
  async.Drain();
  async.CloseMidi(c);
  async.Drain();
  EXPECT_EQ(inner->calls.back(), "open midi bad.mid");
}

TEST_F(PreviewTest, StoppingEndsSoundsAndThePageTimer) {
  Name(1, PageRecord::kSound, "01.mid");
  player->StartPreview();
  ASSERT_EQ(host.armedPageTimer, 5000);
  sound.calls.clear();
  player->StopPreview();  // as the editor does before it selects a page
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"stop wave", "close midi 7"}));
  EXPECT_EQ(host.armedPageTimer, -1);
  sound.calls.clear();
  player->ShowPage(1);  // a selected page is shown without its sound
  EXPECT_TRUE(sound.calls.empty());
  EXPECT_EQ(currentPage, 1);
}

TEST_F(PreviewTest, CommandsRunUnderTheEditorsPrompt) {
  // The step itself dispatches nothing; only the editor's prompt for a field it cannot read
  // (shown by ShowText) runs a loop in which commands can come.
  Name(0, PageRecord::kSound, "00.amr");
  Name(1, PageRecord::kSound, "01.amr");

  // A stop meanwhile: no sound starts and the page timer stays off.
  host.onText = [this] { player->StopPreview(); };
  player->StartPreview();
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"stop wave"}));  // the stop's own
  EXPECT_EQ(host.armedPageTimer, -1);
  EXPECT_TRUE(Posts().empty());

  // A restart meanwhile: the inner step owns the screen, the outer one leaves quietly.
  sound.calls.clear();
  bool once = true;
  host.onText = [this, &once] {
    if (once) {
      once = false;
      player->StartPreview();
    }
  };
  player->StartPreview();
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"stop wave", "wave 00.wav"}));
  EXPECT_EQ(Posts(), std::vector<std::string>{"post 101"});
  EXPECT_EQ(currentPage, 0);

  // The editor (and with it the player) goes away meanwhile.
  host.onText = [this] { player.reset(); };
  host.log.clear();
  sound.calls.clear();
  PreviewPlayer* raw = player.get();
  raw->OnPreviewTimer(kPageTimer);
  EXPECT_EQ(player, nullptr);
  EXPECT_TRUE(sound.calls.empty());
  EXPECT_TRUE(host.log.empty());
}

TEST(PreviewRouting, SoundNames) {
  const std::string folder = "/w/MakeTemp";
  const struct {
    const char* name;
    SoundKind kind;
    const char* file;
  } kCases[] = {
      {"07.amr", SoundKind::kWave, "/w/MakeTemp/07.wav"},
      {"07.AMR", SoundKind::kWave, "/w/MakeTemp/07.wav"},
      {"07.mid", SoundKind::kMidi, "/w/MakeTemp/07.mid"},
      {"07.MID", SoundKind::kMidi, "/w/MakeTemp/07.MID"},
      {"07.mp3", SoundKind::kSilent, ""},
      {"07.mmf", SoundKind::kSilent, ""},
      {"07.aac", SoundKind::kSilent, ""},
      {"07.wav", SoundKind::kSilent, ""},
      {".amr", SoundKind::kSilent, ""},  // only after the first character
      {".mid", SoundKind::kSilent, ""},
      {"a.amr.mid", SoundKind::kWave, "/w/MakeTemp/a.amr.wav"},  // amr is tested first
      {"", SoundKind::kSilent, ""},
  };
  for (const auto& c : kCases) {
    const SoundRoute r = RouteSound(c.name, folder);
    EXPECT_EQ(r.kind, c.kind) << c.name;
    EXPECT_EQ(r.file, c.file) << c.name;
  }
}

TEST_F(PreviewTest, ThreeFrameGifCyclesEveryFrameStep) {
  WriteAll(doc.WorkFile("00.gif"), testsupport::AnimatedGif(20, 10, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, 3,
                                                            [](int, int, int f) { return f; }));
  Name(0, PageRecord::kPicture, "00.gif");
  player->ShowPicture(0);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(host.armedFrameTimer, kFrameIntervalMs);
  EXPECT_EQ(doc.m_pCurFrame, frames[0].get());
  std::vector<QRgb> shown;
  for (int i = 0; i < 4; ++i) {
    player->OnPreviewTimer(kFrameTimer);
    shown.push_back(doc.m_pCurFrame->Image().pixel(5, 5) & 0xFFFFFF);
  }
  EXPECT_EQ(shown, (std::vector<QRgb>{0xFF0000, 0x00FF00, 0x0000FF, 0xFF0000}));
  EXPECT_EQ(doc.m_pCurFrame->Width(), 20);

  // Frames past the pixel cap are left out, the first always stays.
  player->framePixelCap = 20 * 10 * 2;
  player->ShowPicture(0);
  EXPECT_EQ(frames.size(), 2u);
  player->framePixelCap = 1;
  player->ShowPicture(0);
  EXPECT_EQ(frames.size(), 1u);
}

TEST_F(PreviewTest, PictureThatDoesNotLoadShowsNothing) {
  WriteAll(doc.WorkFile("00.jpg"), "not a picture");
  Name(0, PageRecord::kPicture, "00.jpg");
  WriteAll(doc.WorkFile("01.jpg"), Encoded(Drawn(30, 20), "jpeg"));
  Name(1, PageRecord::kPicture, "01.jpg");

  player->ShowPicture(1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(player->CurrentFrameHeight(), 20);
  EXPECT_EQ(player->LoadPictureFrames(doc.WorkFile("00.jpg")), 0);  // the list stays
  EXPECT_EQ(frames.size(), 1u);
  EXPECT_EQ(player->LoadPictureFrames(dir / "noextension"), 0);

  player->ShowPicture(0);
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(doc.m_pCurFrame, nullptr);
  host.log.clear();
  player->OnPreviewTimer(kFrameTimer);  // the frame step does nothing once the list is empty
  EXPECT_TRUE(host.log.empty());
}

TEST_F(PreviewTest, ClearStopsEverythingAndForgetsTheFrames) {
  WriteAll(doc.WorkFile("01.jpg"), Encoded(Drawn(30, 20), "jpeg"));
  Name(1, PageRecord::kPicture, "01.jpg");
  Name(1, PageRecord::kSound, "01.mid");
  player->StartPreview();
  ASSERT_NE(doc.m_pCurFrame, nullptr);
  sound.calls.clear();
  player->Clear();
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"stop wave", "close midi 7"}));
  EXPECT_EQ(running, 0);
  EXPECT_EQ(currentPage, 0);
  EXPECT_EQ(doc.m_pCurFrame, nullptr);
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(host.armedPageTimer, -1);
  EXPECT_EQ(host.armedFrameTimer, -1);
}

}  // namespace
