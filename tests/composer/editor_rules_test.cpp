// The editor's rules without windows: names, sizes and the 90K limit, play times, the
// message-name caption, the strip's clicks and scrolling, the phone layout, sound lengths.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "document_test_util.h"
#include "editor_rules.h"
#include "imaging.h"
#include "mms_document.h"
#include "page_details.h"
#include "page_strip.h"
#include "phone_layout.h"
#include "sound_fixtures.h"
#include "sound_length.h"

using namespace doctest_util;

namespace {

// The table pins where the extension is looked for: only in the last path component. A dot in a
// folder such as "my.app" yields nothing, and a name ending in a dot is found with an empty
// extension.
TEST(EditorRules, ExtensionsComeFromTheFileNameOnly) {
  const struct {
    const char* path;
    int found;
    const char* ext;
  } cases[] = {
      {"/home/u/MakeTemp/00.jpg", 1, "jpg"},
      {"/home/u/MakeTemp/00.tar.GIF", 1, "GIF"},
      {"/home/my.app/MakeTemp/", 0, ""},  // an empty picture name under a dotted folder
      {"/home/my.app/MakeTemp/00", 0, ""},
      {"noext", 0, ""},
      {"trailing.", 1, ""},
  };
  for (const auto& c : cases) {
    // The buffer is preset to "untouched" so a miss can be told from a write: the pointer form
    // must leave its buffer alone when it returns 0.
    std::string buffer = "untouched";
    EXPECT_EQ(GetFileExtension(c.path, &buffer), c.found) << c.path;
    EXPECT_EQ(buffer, c.found ? c.ext : "untouched") << c.path;
    // The string form returns the extension itself, which is empty both when there is none and for
    // a trailing dot.
    EXPECT_EQ(GetFileExtension(std::string(c.path)), c.ext) << c.path;
  }
  // Extensions map to image types without regard to case, and an unknown one maps to 0.
  EXPECT_EQ(ImageTypeFromExt("JPG"), imaging::kJpg);
  EXPECT_EQ(ImageTypeFromExt("Png"), imaging::kPng);
  EXPECT_EQ(ImageTypeFromExt("doc"), 0);
  // NameHolds compares the suffix without regard to case and only within the file name. "/x/.amr"
  // fails because a name made of the suffix alone does not count.
  EXPECT_TRUE(editor::NameHolds("/x/01.AMR", ".amr"));
  EXPECT_FALSE(editor::NameHolds("/x.amr.d/01.mid", ".amr")) << "a folder's name is no type";
  EXPECT_FALSE(editor::NameHolds("/x/.amr", ".amr")) << "only after the first character";
}

// Each row gives a stored time, what the up and down buttons store from it, and the number shown.
// A stored 0 or below counts as 5, so up gives 6 and down gives 4. Times stay within 1..999, so 1
// goes down to 1 and 999 goes up to 999. 1500 shows 999 and goes down to 998, counting from the
// clamped value.
TEST(EditorRules, PlayTimeTable) {
  const struct {
    int32_t stored, up, down, shown;
  } cases[] = {
      {0, 6, 4, 5},      {-3, 6, 4, 5}, {1, 2, 1, 1},   {5, 6, 4, 5},
      {998, 999, 997, 998}, {999, 999, 998, 999}, {1500, 1500, 998, 999},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(editor::PlayTimeUp(c.stored), c.up) << c.stored;
    EXPECT_EQ(editor::PlayTimeDown(c.stored), c.down) << c.stored;
    EXPECT_EQ(editor::PlayTimeShown(c.stored), c.shown) << c.stored;
  }
  const struct {
    int32_t typed, stored;
  } typed[] = {{0, 1}, {-7, 1}, {1, 1}, {42, 42}, {999, 999}, {1500, 999}};
  for (const auto& t : typed) EXPECT_EQ(editor::PlayTimeTyped(t.typed), t.stored) << t.typed;
}

// The caption names the file's folder and the file name without its extension. A file directly
// under the root, or with no folder, gives an empty name. "/d/abc", having no dot, leaves only
// "d/".
TEST(EditorRules, MessageNameCaptionAndOpenPaths) {
  const struct {
    const char* path;
    const char* name;  // empty: the new-message text stays
  } cases[] = {
      {"/home/u/mms/hello.qxm", "mms/hello"},
      {"/mms/hello.qxm", "mms/hello"},
      {"mms/hello.qxm", "mms/hello"},
      {"/hello.qxm", ""},
      {"hello.qxm", ""},
      {"", ""},
      {"/d/abc", "d/"},
  };
  for (const auto& c : cases) EXPECT_EQ(editor::MessageNameFromPath(c.path), c.name) << c.path;
  // A path counts as having a folder only when a named folder stands before the file; the root
  // alone is not one.
  EXPECT_TRUE(editor::OpenPathHasFolder("/home/u/a.qxm"));
  EXPECT_FALSE(editor::OpenPathHasFolder("/a.qxm"));
  EXPECT_FALSE(editor::OpenPathHasFolder("a.qxm"));
  // A missing extension is made from the first three characters of the default, so "QXMS" gives
  // ".QXM". An existing extension is kept, and a dot in a folder name does not count as one.
  EXPECT_EQ(editor::WithDefaultExtension("/d/card", "QXMS"), "/d/card.QXM");
  EXPECT_EQ(editor::WithDefaultExtension("/d/card.qxm", "QXMS"), "/d/card.qxm");
  EXPECT_EQ(editor::WithDefaultExtension("/d.x/card", "QXMS"), "/d.x/card.QXM");
}

// The click table's edges are these: x from 29 through 672 and y from 354 through 415 give a
// column. 92 begins column 1, and 670 still gives column 10, one past the ten slots.
TEST(EditorRules, StripClicksAndScrolling) {
  const struct {
    int x, y, column;
  } clicks[] = {
      {29, 354, 0}, {91, 380, 0}, {92, 380, 1}, {667, 380, 9}, {670, 380, 10},
      {28, 380, -1}, {673, 380, -1}, {100, 353, -1}, {100, 416, -1}, {100, 415, 1},
  };
  for (const auto& c : clicks) EXPECT_EQ(strip::ClickColumn(c.x, c.y), c.column) << c.x << "," << c.y;

  // This is preset to true, so a false after the call shows that the scroll wrote it.
  bool moved = true;
  EXPECT_EQ(strip::ScrollLeft(0, &moved), 0);
  EXPECT_FALSE(moved);
  // A first page below 0 comes back as 0 and does not count as a move.
  EXPECT_EQ(strip::ScrollLeft(-4, &moved), 0) << "below 0 is set back to 0";
  EXPECT_FALSE(moved);
  EXPECT_EQ(strip::ScrollLeft(3, &moved), 2);
  EXPECT_TRUE(moved);
  // The first visible page stops at 15, where the ten slots show pages 16 to 25, and 40 is brought
  // back to 15.
  EXPECT_EQ(strip::ScrollRight(14, &moved), 15);
  EXPECT_TRUE(moved);
  EXPECT_EQ(strip::ScrollRight(15, &moved), 15);
  EXPECT_FALSE(moved);
  EXPECT_EQ(strip::ScrollRight(40, &moved), 15);

  // A page's slot is its distance from the first visible page: 12 - 3 = 9. Page 13 would be slot
  // 10, and page 2 lies before the view, so both give -1.
  EXPECT_EQ(strip::SlotOfPage(12, 3), 9);
  EXPECT_EQ(strip::SlotOfPage(13, 3), -1);
  EXPECT_EQ(strip::SlotOfPage(2, 3), -1);
  // The label carries the one-based number, so page 24 shows 25, between fixed bytes of the
  // label's encoding.
  EXPECT_EQ(strip::PageButtonLabel(24), "\xB5\xDA" "25\xD2\xB3");
  // The rectangle's left edge is 25 + 65 * slot. Page 5 with first page 3 is slot 2, so the left
  // edge is 25 + 130 = 155, and the right edge is 65 further, at 220.
  const strip::Rect r = strip::ThumbnailRepaint(5, 3);
  EXPECT_EQ(r.left, 155);
  EXPECT_EQ(r.right, 220);
  const strip::Rect off = strip::ThumbnailRepaint(30, 3);
  EXPECT_EQ(off.left, 65 * 27 + 25) << "a page out of view still names its rectangle";

  // The marks: "[声音]" at 30 unless "[文字]" is wider; both must end within the slot.
  const struct {
    int text, sound, soundX;
    bool fit;
  } marks[] = {{28, 30, 30, true}, {30, 35, 30, true}, {32, 33, 32, true}, {32, 34, 32, false}, {40, 30, 40, false}};
  // The sound mark starts at the wider of 30 and the text mark's width. The pair fits while that
  // start plus the sound mark's width is at most 65: 32 + 33 = 65 fits, while 32 + 34 = 66 and 40
  // + 30 = 70 do not.
  for (const auto& m : marks) {
    EXPECT_EQ(strip::SoundMarkX(m.text), m.soundX) << m.text;
    EXPECT_EQ(strip::MarksFit(m.text, m.sound), m.fit) << m.text << "+" << m.sound;
  }
}

// A picture wider than 128 is scaled to 128 wide with its height scaled alike, so 300x100 becomes
// 128x42. Otherwise it keeps its width and its height is cut to 160. It is centred in the 128
// columns: 64 wide gives an offset of 32, and 100 wide gives 14.
TEST(EditorRules, PhoneScreenLayout) {
  const int x0 = 56, y0 = 103;
  const struct {
    int w, h;
    int x, dw, dh, paneTop, paneH;
  } cases[] = {
      {64, 64, x0 + 32, 64, 64, y0 + 64, 142},
      {160, 200, x0, 128, 160, y0 + 160, 46},
      {100, 300, x0 + 14, 100, 160, y0 + 160, 46},
      {300, 100, x0, 128, 42, y0 + 100, 106},
  };
  for (const auto& c : cases) {
    const phone::Rect p = phone::PictureRect(c.w, c.h, x0, y0);
    EXPECT_EQ(p.x, c.x) << c.w << "x" << c.h;
    EXPECT_EQ(p.y, y0);
    EXPECT_EQ(p.w, c.dw) << c.w << "x" << c.h;
    EXPECT_EQ(p.h, c.dh) << c.w << "x" << c.h;
    // The text pane starts under the picture's height cut to 160, not under its drawn height: for
    // 300x100 it starts at y0 + 100 though the picture is drawn 42 high. Its height is what is
    // left of 206, for example 206 - 64 = 142.
    const phone::Rect t = phone::TextPaneRect(c.h, x0, y0);
    EXPECT_EQ(t.x, x0 + 1);
    EXPECT_EQ(t.y, c.paneTop);
    EXPECT_EQ(t.w, 128);
    EXPECT_EQ(t.h, c.paneH);
  }
  // With no picture the pane takes all 206 rows, and a picture 0 wide is drawn 0 wide.
  EXPECT_EQ(phone::TextPaneRect(0, x0, y0).h, 206);
  EXPECT_EQ(phone::PictureRect(0, 10, x0, y0).w, 0);
}

// The first two WAVs are measured despite chunks before the data and an overstated data size. The
// last three fail: a data chunk with no format chunk, chunk sizes made of 0xFF bytes, and bytes
// that are not RIFF.
TEST(SoundLength, WavFiles) {
  int64_t ms = 0;
  EXPECT_TRUE(sound::WavLengthMs(soundfix::Wav(2500, -1, true), &ms));
  EXPECT_EQ(ms, 2500) << "chunks before the data are stepped over";
  EXPECT_TRUE(sound::WavLengthMs(soundfix::Wav(1000, 16000 * 10), &ms));
  EXPECT_EQ(ms, 1000) << "a stated size past the end counts the bytes present";
  EXPECT_FALSE(sound::WavLengthMs(std::string("RIFF\x10\0\0\0WAVEdata\0\0\0\0", 20), &ms)) << "no format chunk";
  EXPECT_FALSE(sound::WavLengthMs(std::string("RIFF") + std::string(4, '\xFF') + "WAVE" + "fmt " +
                                      std::string(4, '\xFF'),
                                  &ms));
  EXPECT_FALSE(sound::WavLengthMs(std::string("MThd"), &ms));
}

TEST(SoundLength, MidiFiles) {
  using namespace soundfix;
  int64_t ms = 0;
  // 12.3 s at the default 120 beats a minute, 480 ticks a beat.
  ASSERT_TRUE(sound::MidiLengthMs(Midi(0, 480, {Note(0, 11808) + EndOfTrack(0)}), &ms));
  EXPECT_EQ(ms, 12300);
  // A tempo map in the first track; the notes in the second run past the tempo change.
  ASSERT_TRUE(sound::MidiLengthMs(
      Midi(1, 480, {Tempo(0, 500000) + Tempo(480, 1000000) + EndOfTrack(0), Note(0, 960) + EndOfTrack(0)}), &ms));
  EXPECT_EQ(ms, 1500);
  // SMPTE: 25 frames of 40 ticks a second.
  ASSERT_TRUE(sound::MidiLengthMs(Midi(0, static_cast<uint16_t>((0x100 - 25) << 8 | 40), {Note(0, 2000) + EndOfTrack(0)}), &ms));
  EXPECT_EQ(ms, 2000);
  // A track cut short ends at its last whole event.
  std::string cut = Midi(0, 480, {Note(0, 480) + Note(0, 480)});
  // Dropping the last byte cuts the second note short, so only the first 480 ticks, 500 ms, count.
  cut.resize(cut.size() - 1);
  ASSERT_TRUE(sound::MidiLengthMs(cut, &ms));
  EXPECT_EQ(ms, 500);
  // A header with division 0 fails, and so do WAV bytes.
  EXPECT_FALSE(sound::MidiLengthMs(std::string("MThd\0\0\0\x06\0\0\0\x01\0\0", 14), &ms)) << "division 0";
  EXPECT_FALSE(sound::MidiLengthMs(Wav(10), &ms));
}

class PageFilesTest : public ::testing::Test {
 protected:
  // The work folder is made before the document is pointed at it and its pages are set up; mkdir's
  // result is not checked.
  void SetUp() override {
    ::mkdir((dir / "MakeTemp").c_str(), 0755);
    doc.m_strWorkFolder = dir / "MakeTemp";
    doc.InitPages();
  }
  // Names a page file and writes it with size bytes (no file when size < 0).
  void File(int page, PageRecord::Slot slot, const std::string& name, int64_t size) {
    doc.Page(page).SetName(slot, name);
    if (size >= 0) WriteAll(doc.WorkFile(name), std::string(static_cast<size_t>(size), 'x'));
  }
  // dir is declared before doc, so it is built first and destroyed last, outliving the document
  // that uses its folder.
  ScratchDir dir;
  CMmsDocument doc;
};

// Sizes in K are bytes / 1000 + 1: 0 and 999 give 1, and 1000 gives 2. A named but missing picture
// is not present.
TEST_F(PageFilesTest, SizeTable) {
  const struct {
    int64_t picture;  // -1: named but missing
    int64_t pictureK;
    bool present;
  } items[] = {{0, 1, true}, {999, 1, true}, {1000, 2, true}, {-1, 0, false}};
  for (const auto& c : items) {
    // Each row starts from fresh pages and removes its file at the end, so no row sees the
    // previous row's picture.
    doc.InitPages();
    File(0, PageRecord::kPicture, "00.jpg", c.picture);
    const editor::PageDetails d = editor::ComputePageDetails(doc, 0);
    EXPECT_EQ(d.picturePresent, c.present) << c.picture;
    if (c.present) {
      EXPECT_EQ(d.pictureK, c.pictureK) << c.picture;
    }
    ::unlink(doc.WorkFile("00.jpg").c_str());
  }

  doc.InitPages();
  // An empty message totals 0K, yet its label shows 1K.
  editor::PageDetails empty = editor::ComputePageDetails(doc, 0);
  EXPECT_EQ(empty.totalK, 0);
  EXPECT_EQ(editor::TotalLabelK(empty.totalK), 1) << "an empty message shows 1K";
  EXPECT_FALSE(empty.picturePresent);
  EXPECT_FALSE(empty.soundPresent);

  const struct {
    int64_t bytes;
    int32_t k;
    bool refused;
  } totals[] = {{89999, 90, false}, {90000, 91, true}};
  // The three files add up to the row's bytes: 10000 + 30000 + (bytes - 40000). Page 30 lies past
  // the strip yet counts, page 31's missing file adds nothing, and QXM.ini is left out. 89999
  // bytes give 89 + 1 = 90K and pass, while 90000 give 91K and are refused.
  for (const auto& t : totals) {
    doc.InitPages();
    File(0, PageRecord::kText, "00.txt", 10000);
    File(3, PageRecord::kPicture, "03.jpg", 30000);
    File(30, PageRecord::kSound, "30.mid", t.bytes - 40000);  // beyond the strip's reach
    File(31, PageRecord::kSound, "31.mid", -1);              // named, missing: nothing
    WriteAll(doc.WorkFile("QXM.ini"), std::string(5000, 'l'));  // the page list is not counted
    const editor::PageDetails d = editor::ComputePageDetails(doc, 0);
    EXPECT_EQ(d.totalBytes, t.bytes);
    EXPECT_EQ(d.totalK, t.k);
    EXPECT_EQ(editor::SizeRuleRefuses(d.totalK), t.refused) << t.bytes;
  }
  // The K count of a 64-bit byte total is clamped to INT32_MAX. 3 << 31 is 6442450944 bytes, which
  // gives 6442450 + 1 = 6442451K.
  EXPECT_EQ(editor::TotalSizeK(int64_t{1} << 62), INT32_MAX);
  EXPECT_EQ(editor::TotalSizeK(int64_t{3} << 31), 6442451) << "summed in 64 bits";
}

// The label shows whole seconds rounded up, and at least 1: 12300 ms gives 13, 2500 gives 3, 6300
// gives 7, and an unreadable file gives 1. An AMR is measured from a WAV copy beside it when there
// is one, so 4200 ms gives 5. A sound is told by its content, so a WAV named .mid gives 1200 ms
// and a label of 2.
TEST_F(PageFilesTest, SoundDetails) {
  using namespace soundfix;
  const struct {
    const char* name;
    std::string bytes;
    const char* wavCopy;  // nullptr: none
    int64_t seconds;
    bool amr;
  } cases[] = {
      {"00.mid", Midi(0, 480, {Note(0, 11808) + EndOfTrack(0)}), nullptr, 13, false},
      {"00.wav", Wav(2500), nullptr, 3, false},
      {"00.mp3", "ID3", nullptr, 21, false},
      {"00.amr", "#!AMR\n", nullptr, 1, true},
      {"00.amr", "#!AMR\n", "00.wav", 5, true},
      {"00.mid", "garbage", nullptr, 1, false},
      {"00.mid", Wav(1200), nullptr, 2, false},  // told by content
      // The data chunk after a large JUNK chunk, far past the file's first 64 KiB.
      {"00.wav", Wav(6300, -1, true, 3 << 20), nullptr, 7, false},
  };
  for (const auto& c : cases) {
    // Each row clears the work folder and the pages, so a WAV copy left from the row before cannot
    // be measured.
    doc.DeleteTempFiles();
    doc.InitPages();
    // The page is named with an empty file first; the next step gives the file the row's real
    // bytes.
    File(0, PageRecord::kSound, c.name, 0);
    WriteAll(doc.WorkFile(c.name), c.bytes);
    if (c.wavCopy) WriteAll(doc.WorkFile(c.wavCopy), Wav(4200));
    const editor::PageDetails d = editor::ComputePageDetails(doc, 0);
    ASSERT_TRUE(d.soundPresent) << c.name;
    EXPECT_EQ(d.soundIsAmr, c.amr) << c.name;
    EXPECT_EQ(editor::LengthLabelSeconds(d.soundMs), c.seconds) << c.name << (c.wavCopy ? " with copy" : "");
    // The total counts the sound file alone and never the WAV copy.
    EXPECT_EQ(d.totalBytes, static_cast<int64_t>(c.bytes.size())) << "the WAV copy is not part of the message";
  }
}

// A FIFO opened for reading waits for a writer, so the details must find it present yet read no
// length from it.
TEST_F(PageFilesTest, SoundsThatAreNotRegularFilesAreNotRead) {
  File(0, PageRecord::kSound, "00.mid", -1);
  ASSERT_EQ(::mkfifo(doc.WorkFile("00.mid").c_str(), 0600), 0);
  const editor::PageDetails d = editor::ComputePageDetails(doc, 0);  // must not block
  EXPECT_TRUE(d.soundPresent);
  EXPECT_EQ(d.soundMs, 0);
}

// Only the first twenty pages are looked at, so page 25's text is not counted. first gets the
// lowest page with content, or -1 when there is none, and a reserved slot's name alone is no
// content.
TEST_F(PageFilesTest, OnlyASingleContentPageAmongTheFirstTwentyCounts) {
  int first = 0;
  EXPECT_EQ(editor::CountContentPages(doc, &first), 0);
  EXPECT_EQ(first, -1);
  doc.Page(7).SetName(PageRecord::kSound, "07.mid");
  doc.Page(25).SetName(PageRecord::kText, "25.txt");
  EXPECT_EQ(editor::CountContentPages(doc, &first), 1);
  EXPECT_EQ(first, 7);
  doc.Page(2).SetName(PageRecord::kFourth, "x");
  EXPECT_EQ(editor::CountContentPages(doc, &first), 1) << "reserved names are no content";
  doc.Page(2).SetName(PageRecord::kPicture, "02.jpg");
  EXPECT_EQ(editor::CountContentPages(doc, &first), 2);
  EXPECT_EQ(first, 2);
}

}  // namespace

