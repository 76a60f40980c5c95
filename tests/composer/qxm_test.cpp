/*
 * Checks the QXM resource file of a CMmsDocument. The writer packs a page list (QXM.ini) and each
 * page's named files into a run of length-prefixed entries. The reader unpacks such a file into
 * freshly numbered page files in the working folder. The fixture gives each test a scratch folder
 * with a MakeTemp working folder: Put names a slot and writes its file, ReadBytes opens raw bytes
 * through ReadResourceFile, and PagesWithNames counts what a read left behind. Expected bytes are
 * built with Entry and U32, the helpers DecodeEntries and ParsePageList are tabled on their own,
 * and later tests cover shared files, the WAV copy plan, symbolic links and the fuzz seeds.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "amr_copies.h"
#include "document_test_util.h"
#include "mms_document.h"
#include "qxm_format.h"

using namespace doctest_util;

namespace {

// Registers the GUI environment with gtest once for the whole binary; the pointer is kept only so
// the call runs during static initialisation.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// Each page block of the page list opens with this tag, then "=" and the play time, for example
// tag + "=5".
const std::string kTag = "[\xB2\xA5\xB7\xC5\xCA\xB1\xBC\xE4]";  // "[播放时间]"

// Encodes a 32-bit value as four little-endian bytes: U32(0x01020304) yields 04 03 02 01.
std::string U32(uint32_t v) {
  return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                     char((v >> 24) & 0xFF)};
}
// Builds one container record the way the writer lays it out: name length and data length as
// little-endian 32-bit values, then the name and the data with no terminator or padding.
// Entry("00.txt", "t") is 8 + 6 + 1 = 15 bytes.
std::string Entry(const std::string& name, const std::string& data) {
  return U32(static_cast<uint32_t>(name.size())) + U32(static_cast<uint32_t>(data.size())) + name +
         data;
}

class QxmTest : public ::testing::Test {
 protected:
  // The working folder is set before InitPages, since page files are kept in it.
  void SetUp() override {
    ::mkdir((dir / "MakeTemp").c_str(), 0755);
    doc.m_strWorkFolder = dir / "MakeTemp";
    doc.InitPages();
  }
  std::string Work(const std::string& name) const { return dir / ("MakeTemp/" + name); }
  // Names page p's item and writes its file.
  void Put(int page, PageRecord::Slot slot, const std::string& name, const std::string& data) {
    doc.Page(page).SetName(slot, name);
    // The file goes into the working folder under the same name the slot holds, which is where the
    // writer looks for it.
    WriteAll(Work(name), data);
  }
  // Opens a file made of the given bytes.
  int ReadBytes(const std::string& bytes) {
    // The input sits in the scratch folder, outside MakeTemp, because a resource file inside the
    // working folder is refused. Clear runs first so names from earlier steps cannot survive into
    // PagesWithNames.
    WriteAll(dir / "in.qxm", bytes);
    doc.Clear();
    doc.m_strPath = dir / "in.qxm";
    return doc.ReadResourceFile();
  }
  // Counts the pages, out of kMaxPages, that have a name in any slot; a refused read must leave
  // this at 0.
  int PagesWithNames() const {
    int n = 0;
    for (int p = 0; p < kMaxPages; ++p) n += doc.Page(p).HasAnyName() ? 1 : 0;
    return n;
  }

  ScratchDir dir;
  CMmsDocument doc;
};

TEST_F(QxmTest, TwoPageExampleGoldenBytesAndRoundTrip) {
  // With auto-turn on, each page's own play time follows the tag.
  doc.m_bAutoTurn = 1;
  Put(0, PageRecord::kPicture, "00.jpg", "JPEGDATA");
  Put(0, PageRecord::kSound, "00.amr", "#!AMR\n");
  Put(0, PageRecord::kText, "00.txt", "\xC4\xE3\xBA\xC3");
  doc.Page(0).playTime = 5;
  Put(1, PageRecord::kText, "01.txt", "second");
  doc.Page(1).playTime = 8;
  doc.m_strPath = dir / "Example.QXM";
  // Writing also leaves the page list as QXM.ini in the working folder, checked next.
  ASSERT_EQ(doc.WriteResourceFile(), 1);

  // Names go in picture, sound, text order, and each line ends in CRLF. Blocks are split by one
  // empty line, and no empty line follows the last block.
  const std::string list = kTag + "=5\r\n00.jpg\r\n00.amr\r\n00.txt\r\n\r\n" + kTag + "=8\r\n01.txt\r\n";
  EXPECT_EQ(ReadAll(Work("QXM.ini")), list);
  // The page list is the first entry, then every named file in page order and in the same slot
  // order as the list.
  const std::string golden = Entry("QXM.ini", list) + Entry("00.jpg", "JPEGDATA") +
                             Entry("00.amr", "#!AMR\n") + Entry("00.txt", "\xC4\xE3\xBA\xC3") +
                             Entry("01.txt", "second");
  // On disk the file gets the lower-case name "example.qxm" and nothing exists under the
  // mixed-case path, while m_strPath keeps the case it was given.
  EXPECT_EQ(ReadAll(dir / "example.qxm"), golden);
  EXPECT_FALSE(Exists(dir / "Example.QXM"));
  EXPECT_EQ(doc.m_strPath, dir / "Example.QXM");
  // The GBK bytes of the tag, as written.
  EXPECT_EQ(list.substr(0, 10), std::string("\x5B\xB2\xA5\xB7\xC5\xCA\xB1\xBC\xE4\x5D"));

  // A second document shares the working folder. Its auto-turn flag starts at 0, so the 1 checked
  // below must come from reading the list, whose play times are not 1000.
  CMmsDocument back;
  back.m_strWorkFolder = doc.m_strWorkFolder;
  back.InitPages();
  back.m_bAutoTurn = 0;
  back.m_strPath = dir / "example.qxm";
  ASSERT_EQ(back.ReadResourceFile(), 1);
  EXPECT_EQ(back.m_bAutoTurn, 1);
  EXPECT_EQ(back.Page(0).Name(PageRecord::kPicture), "00.jpg");
  EXPECT_EQ(back.Page(0).Name(PageRecord::kSound), "00.amr");
  EXPECT_EQ(back.Page(0).Name(PageRecord::kText), "00.txt");
  EXPECT_EQ(back.Page(0).playTime, 5);
  EXPECT_EQ(back.Page(1).Name(PageRecord::kText), "01.txt");
  EXPECT_EQ(back.Page(1).playTime, 8);
  EXPECT_FALSE(back.Page(2).HasAnyName());
  EXPECT_EQ(ReadAll(back.WorkFile("00.txt")), "\xC4\xE3\xBA\xC3");
  // Writing what was read gives the same bytes as the first write, so names, order and times all
  // survive a round trip.
  back.m_strPath = dir / "again.qxm";
  ASSERT_EQ(back.WriteResourceFile(), 1);
  EXPECT_EQ(ReadAll(dir / "again.qxm"), golden);
}

TEST_F(QxmTest, PageListWithAutoTurnOffAndSkippedPages) {
  // With auto-turn off, every block is written with 1000 in place of the page's time, so the times
  // 3 and 9 are lost.
  doc.m_bAutoTurn = 0;
  Put(0, PageRecord::kText, "00.txt", "a");
  doc.Page(0).playTime = 3;
  // Pages 1 to 4 are empty and get no block, so page 5 becomes the second block.
  Put(5, PageRecord::kPicture, "05.jpg", "J");
  Put(5, PageRecord::kFifth, "05.x", "fifth");
  doc.Page(5).playTime = 9;
  ASSERT_EQ(doc.WritePageList(), 1);
  EXPECT_EQ(ReadAll(Work("QXM.ini")),
            kTag + "=1000\r\n00.txt\r\n\r\n" + kTag + "=1000\r\n05.jpg\r\n05.x\r\n");
  doc.m_strPath = dir / "off.qxm";
  ASSERT_EQ(doc.WriteResourceFile(), 1);
  // The fifth name is saved but never read back; every page gets 8 and the flag ends 0.
  EXPECT_NE(ReadAll(dir / "off.qxm").find(Entry("05.x", "fifth")), std::string::npos);
  doc.Clear();
  // Set to 1 so that the 0 seen after reading can only come from the 1000 in the list.
  doc.m_bAutoTurn = 1;
  doc.m_strPath = dir / "off.qxm";
  ASSERT_EQ(doc.ReadResourceFile(), 1);
  EXPECT_EQ(doc.m_bAutoTurn, 0);
  // A block whose time is 1000 reads back as 8, the same value a block with no time line gets.
  EXPECT_EQ(doc.Page(0).playTime, 8);
  EXPECT_EQ(doc.Page(1).playTime, 8);
  // Reading renumbers pages: the second block becomes page 1, and its file is stored as 01.jpg.
  EXPECT_EQ(doc.Page(1).Name(PageRecord::kPicture), "01.jpg");
  EXPECT_EQ(doc.Page(1).Name(PageRecord::kFifth), "");
  EXPECT_EQ(ReadAll(Work("01.jpg")), "J");
  EXPECT_EQ(PagesWithNames(), 2);
}

TEST_F(QxmTest, WriterSkipsMissingAndEmptyFilesButListsThem) {
  // An empty file and a name with no file both stay in the page list, but neither gets an entry;
  // only 00.jpg is packed.
  Put(0, PageRecord::kText, "00.txt", "");
  doc.Page(0).SetName(PageRecord::kSound, "00.amr");  // no file
  Put(0, PageRecord::kPicture, "00.jpg", "J");
  doc.m_bAutoTurn = 1;
  doc.m_strPath = dir / "m.qxm";
  ASSERT_EQ(doc.WriteResourceFile(), 1);
  const std::string list = kTag + "=5\r\n00.jpg\r\n00.amr\r\n00.txt\r\n";
  EXPECT_EQ(ReadAll(dir / "m.qxm"), Entry("QXM.ini", list) + Entry("00.jpg", "J"));
}

TEST_F(QxmTest, SaveTargetName) {
  Put(0, PageRecord::kText, "00.txt", "t");
  ::mkdir((dir / "Sub").c_str(), 0755);
  doc.m_strPath = dir / "Sub/MyMsg.QXM";
  ASSERT_EQ(doc.WriteResourceFile(), 1);
  // A new file is created under the lower-cased name.
  EXPECT_EQ(ListFolder(dir / "Sub"), std::set<std::string>{"mymsg.qxm"});
  // An existing file in another letter case is overwritten under its own name.
  WriteAll(dir / "Sub/Old.Qxm", "old");
  doc.m_strPath = dir / "Sub/OLD.QXM";
  ASSERT_EQ(doc.WriteResourceFile(), 1);
  EXPECT_EQ(ListFolder(dir / "Sub"), (std::set<std::string>{"mymsg.qxm", "Old.Qxm"}));
  EXPECT_NE(ReadAll(dir / "Sub/Old.Qxm"), "old");
  // A target in a folder that does not exist makes the write return 0.
  doc.m_strPath = dir / "Missing/a.qxm";
  EXPECT_EQ(doc.WriteResourceFile(), 0);
}

TEST_F(QxmTest, EntryDecoderRefusals) {
  const std::string list = Entry("QXM.ini", kTag + "=5\r\n00.txt\r\n");
  // Each case gives raw container bytes and whether DecodeEntries accepts them; the decoder judges
  // framing and entry names only, not the page list inside.
  const struct {
    const char* what;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"valid", list + Entry("00.txt", "t"), true},
      {"empty file", "", true},
      {"data beyond the end", list + U32(6) + U32(100) + "00.txt" + "short", false},
      {"name beyond the end", U32(30) + U32(0) + "QXM.ini", false},
      {"length near 4 GiB", list + U32(6) + U32(0xFFFFFFF0u) + "00.txt", false},
      {"fewer than 8 bytes left", list + "\x01\x00\x00", false},
      {"name length 0", list + U32(0) + U32(1) + "x", false},
      {"name of 39 bytes", list + Entry(std::string(35, 'a') + ".txt", "t"), true},
      {"name of 40 bytes", list + Entry(std::string(36, 'a') + ".txt", "t"), false},
      {"backslash", list + Entry("a\\b.txt", "t"), false},
      {"slash", list + Entry("../b.txt", "t"), false},
      {"NUL", list + Entry(std::string("a\0.txt", 6), "t"), false},
      {"dot", list + Entry(".", "t"), false},
      {"dot dot", list + Entry("..", "t"), false},
      {"GBK trail byte 0x5C", list + Entry("\x95\x5C.txt", "t"), true},
  };
  // Taken together, the cases show the rules. Each header needs 8 bytes, name and data must fit in
  // what remains, and a length near 4 GiB is refused. A name has 1 to 39 bytes, holds no slash,
  // backslash or NUL, and is not "." or "..". Empty input is accepted. A 0x5C byte that follows
  // the GBK lead byte 0x95 counts as part of that character, not as a backslash.
  for (const auto& c : cases) {
    std::vector<qxm::Entry> entries;
    EXPECT_EQ(qxm::DecodeEntries(c.bytes, &entries), c.ok) << c.what;
  }
  std::vector<qxm::Entry> entries;
  // Zero-length data is allowed, and entries keep file order; entry 0 is the page list, so "a" is
  // at index 1.
  ASSERT_TRUE(qxm::DecodeEntries(list + Entry("a", "") + Entry("b", "xy"), &entries));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].name, "a");
  EXPECT_EQ(entries[1].data, "");
  EXPECT_EQ(entries[2].data, "xy");
}

// Each expected page is a list of strings: the play time as std::to_string prints it, then the
// text, picture and sound names, with "" for an empty slot.
struct ListCase {
  const char* what;
  std::string list;
  bool ok;
  int32_t autoTurn;
  std::vector<std::vector<std::string>> pages;  // play time, then text, picture, sound
};

TEST(QxmPageList, ParserTable) {
  const std::string t = kTag;
  // The slot is picked by the name's last extension, ignoring case: .txt is text; .jpg, .gif and
  // .png are pictures; .amr, .mid, .wav and .adp are sounds. Any other line, including a bare
  // ".txt", is ignored however long it is. Stored names have ASCII letters lowered while the GBK
  // trail byte 0x41 stays as it is, and a later name for a slot replaces an earlier one.
  const ListCase cases[] = {
      {"two blocks", t + "=5\r\n00.jpg\r\n00.amr\r\n00.txt\r\n\r\n" + t + "=8\r\n01.txt\r\n", true, 1,
       {{"5", "00.txt", "00.jpg", "00.amr"}, {"8", "01.txt", "", ""}}},
      {"1000 in the third block", t + "=12\r\na.txt\r\n\r\n" + t + "=7\r\nb.txt\r\n\r\n" + t +
           "=1000\r\nc.txt\r\n\r\n" + t + "=3\r\nd.txt\r\n",
       true, 0, {{"12", "a.txt", "", ""}, {"7", "b.txt", "", ""}, {"8", "c.txt", "", ""}, {"8", "d.txt", "", ""}}},
      {"no play-time line", "00.txt\r\n", true, 1, {{"8", "00.txt", "", ""}}},
      {"no digits", t + "=\r\n00.txt\r\n", true, 1, {{"0", "00.txt", "", ""}}},
      {"blanks and sign", t + "=  -3x\r\n00.txt\r\n", true, 1, {{"-3", "00.txt", "", ""}}},
      {"tag without =", t + "\r\n00.txt\r\n", true, 1, {{"8", "00.txt", "", ""}}},
      {"= first in the block", "=" + t + "\r\n00.txt\r\n", true, 1, {{"8", "00.txt", "", ""}}},
      {"many line breaks", t + "=4\r\na.txt\r\n\r\n\r\n\r\n\r\n" + t + "=6\r\nb.jpg", true, 1,
       {{"4", "a.txt", "", ""}, {"6", "", "b.jpg", ""}}},
      {"white space only", " \r\n\t\r\n\v\f ", true, 1, {}},
      {"empty", "", true, 1, {}},
      {"upper case and ignored lines", "00.TXT\r\n.txt\r\nreadme\r\nX.MiD\r\n", true, 1,
       {{"8", "00.txt", "", "x.mid"}}},
      {"later line replaces", "a.gif\r\nb.png\r\nc.wav\r\nd.adp\r\n", true, 1,
       {{"8", "", "b.png", "d.adp"}}},
      {"text wins over picture", "a.jpg.txt\r\n", true, 1, {{"8", "a.jpg.txt", "", ""}}},
      {"GBK name", "\xB0\x41\xB1\x5C.TXT\r\n", true, 1, {{"8", "\xB0\x41\xB1\x5C.txt", "", ""}}},
      {"name of 39 bytes", std::string(35, 'n') + ".txt", true, 1,
       {{"8", std::string(35, 'n') + ".txt", "", ""}}},
      {"name of 40 bytes", std::string(36, 'n') + ".txt", false, 1, {}},
      {"backslash", "a\\b.txt", false, 1, {}},
      {"slash", "../b.jpg", false, 1, {}},
      {"ignored line may be long", std::string(60, 'z') + "\r\n00.txt", true, 1, {{"8", "00.txt", "", ""}}},
  };
  // A play time is read like atoi: leading blanks are skipped, an optional sign is taken, then
  // digits up to the first other character, giving 0 when there are none. A block without the tag
  // at its start, or without "=" after it, gets 8. The first 1000 turns autoTurn from 1 to 0 and
  // gives that block and every later one 8, so 12, 7, 1000, 3 becomes 12, 7, 8, 8.
  for (const ListCase& c : cases) {
    std::vector<qxm::ListedPage> pages;
    // Starts at -1, so a parse that never writes the flag shows up in the comparison.
    int32_t autoTurn = -1;
    ASSERT_EQ(qxm::ParsePageList(c.list, &pages, &autoTurn), c.ok) << c.what;
    // Only accepted lists have their pages and flag compared.
    if (!c.ok) continue;
    EXPECT_EQ(autoTurn, c.autoTurn) << c.what;
    ASSERT_EQ(pages.size(), c.pages.size()) << c.what;
    for (size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(std::to_string(pages[i].playTime), c.pages[i][0]) << c.what << " page " << i;
      EXPECT_EQ(pages[i].text, c.pages[i][1]) << c.what << " page " << i;
      EXPECT_EQ(pages[i].picture, c.pages[i][2]) << c.what << " page " << i;
      EXPECT_EQ(pages[i].sound, c.pages[i][3]) << c.what << " page " << i;
    }
  }
}

TEST(QxmPageList, FortyBlocksAtMost) {
  std::string forty;
  // Forty blocks of one text name each, every block closed by an empty line.
  for (int i = 0; i < 40; ++i) forty += kTag + "=2\r\n" + PageFileName(i, ".txt") + "\r\n\r\n";
  std::vector<qxm::ListedPage> pages;
  int32_t autoTurn = 0;
  ASSERT_TRUE(qxm::ParsePageList(forty, &pages, &autoTurn));
  EXPECT_EQ(pages.size(), 40u);
  // A forty-first block holding a name makes the whole list fail.
  EXPECT_FALSE(qxm::ParsePageList(forty + "x.txt\r\n", &pages, &autoTurn));
  // Empty blocks fill no page.
  EXPECT_TRUE(qxm::ParsePageList(forty + " \r\n\r\n \r\n", &pages, &autoTurn));
}

TEST_F(QxmTest, ReaderRefusalsLeaveAnEmptyMessage) {
  const std::string good = Entry("QXM.ini", kTag + "=5\r\n00.txt\r\n") + Entry("00.txt", "t");
  std::string fortyOne;
  // Forty-one blocks of one name each: one over the limit.
  for (int i = 0; i < 41; ++i) fortyOne += "a.txt\r\n\r\n";
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"truncated entry", good.substr(0, good.size() - 1)},
      {"41 blocks", Entry("QXM.ini", fortyOne)},
      {"long listed name", Entry("QXM.ini", std::string(45, 'a') + ".txt") + Entry("00.txt", "t")},
      {"no page list", Entry("00.txt", "t")},
      {"empty file", ""},
      {"over the size cap", good + Entry("big.bin", std::string(qxm::kMaxFileBytes, 'x'))},
  };
  // Each refusal must leave no named page, no page file and no stale.txt, so the working folder
  // ends up empty even when the read fails. stale.txt is rewritten before every case so that each
  // case shows this. The size-cap case adds an entry of kMaxFileBytes bytes to an otherwise good
  // file.
  for (const auto& c : cases) {
    WriteAll(Work("stale.txt"), "stale");
    EXPECT_EQ(ReadBytes(c.bytes), 0) << c.what;
    EXPECT_EQ(PagesWithNames(), 0) << c.what;
    EXPECT_FALSE(Exists(Work("00.txt"))) << c.what;
    EXPECT_FALSE(Exists(Work("stale.txt"))) << c.what;
  }
  // The good input still reads after all the refusals.
  EXPECT_EQ(ReadBytes(good), 1);
  EXPECT_EQ(ReadAll(Work("00.txt")), "t");
  doc.m_strPath = dir / "absent.qxm";
  // A missing file and an empty path both return 0.
  EXPECT_EQ(doc.ReadResourceFile(), 0);
  doc.m_strPath = "";
  EXPECT_EQ(doc.ReadResourceFile(), 0);
  EXPECT_EQ(ReadBytes(Entry("QXM.ini", "\r\n \r\n")), 1);  // a list of white space: no pages
  EXPECT_EQ(PagesWithNames(), 0);
}

TEST_F(QxmTest, ReaderMatchesNamesWithoutCaseAndKeepsFilesInsideTheFolder) {
  const std::string list = kTag + "=6\r\nPIC.JPG\r\nVoice.AMR\r\nNote.Txt\r\n\r\n" + kTag +
                           "=7\r\nmissing.txt\r\n";
  // The entry "qxm.INI" is taken as the page list, and entry names match listed names ignoring
  // case. Two entries match pic.jpg, and unused.bin matches nothing listed.
  ASSERT_EQ(ReadBytes(Entry("qxm.INI", list) + Entry("pic.jpg", "old") + Entry("Pic.Jpg", "J") +
                      Entry("VOICE.amr", "A") + Entry("note.TXT", "T") + Entry("unused.bin", "U")),
            1);
  // Slots hold the page's own numbered names, not the names from the list.
  EXPECT_EQ(doc.Page(0).Name(PageRecord::kPicture), "00.jpg");
  EXPECT_EQ(doc.Page(0).Name(PageRecord::kSound), "00.amr");
  EXPECT_EQ(doc.Page(0).Name(PageRecord::kText), "00.txt");
  EXPECT_EQ(doc.Page(0).playTime, 6);
  EXPECT_EQ(ReadAll(Work("00.jpg")), "J");  // the later entry of the same name
  EXPECT_EQ(ReadAll(Work("00.amr")), "A");
  EXPECT_EQ(ReadAll(Work("00.txt")), "T");
  // A listed file without an entry is still named, and shows nothing.
  EXPECT_EQ(doc.Page(1).Name(PageRecord::kText), "01.txt");
  EXPECT_FALSE(Exists(Work("01.txt")));
  // Only page files and the page list land in the folder: no name from the file is used.
  EXPECT_EQ(ListFolder(Work("")), (std::set<std::string>{"00.amr", "00.jpg", "00.txt", "QXM.ini"}));
  // The page list in the folder is rewritten with the numbered names.
  EXPECT_EQ(ReadAll(Work("QXM.ini")),
            kTag + "=6\r\n00.jpg\r\n00.amr\r\n00.txt\r\n\r\n" + kTag + "=7\r\n01.txt\r\n");
}

// Pages that name one entry get one file under their own names (links of it), so a file
// forty pages name is written once; a change to one page's file reaches no other page.
TEST_F(QxmTest, PagesNamingOneEntryShareOneFileUntilOneChanges) {
  std::string list;
  // Three blocks list the same two entries.
  for (int p = 0; p < 3; ++p) list += kTag + "=5\r\nshared.txt\r\npic.jpg\r\n\r\n";
  ASSERT_EQ(ReadBytes(Entry("QXM.ini", list) + Entry("shared.txt", "T") + Entry("pic.jpg", "J")), 1);
  struct stat first, st;
  ASSERT_EQ(::stat(Work("00.txt").c_str(), &first), 0);
  for (const char* name : {"01.txt", "02.txt"}) {
    ASSERT_EQ(::stat(Work(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_ino, first.st_ino) << name << " is the same file";
  }
  // One file has three names; it is not copied once per page.
  EXPECT_EQ(first.st_nlink, 3u);
  ASSERT_EQ(::stat(Work("02.jpg").c_str(), &st), 0);
  EXPECT_NE(st.st_ino, first.st_ino) << "another entry, another file";
  // Changing page 1 and deleting page 2's text leave 00.txt as it was, so an edit replaces that
  // page's name instead of writing through the shared file.
  ASSERT_EQ(doc.SetText(1, "changed", 0), 1);
  ASSERT_EQ(doc.DeleteText(2), 1);
  EXPECT_EQ(ReadAll(Work("00.txt")), "T");
  EXPECT_EQ(ReadAll(Work("01.txt")), "changed");
  EXPECT_FALSE(Exists(Work("02.txt")));
  // Saved, every page carries its own entry again.
  doc.m_strPath = dir / "out.qxm";
  ASSERT_EQ(doc.WriteResourceFile(), 1);
  // Reading the saved bytes back shows each page kept its own data.
  ASSERT_EQ(ReadBytes(ReadAll(dir / "out.qxm")), 1);
  EXPECT_EQ(ReadAll(Work("00.txt")), "T");
  EXPECT_EQ(ReadAll(Work("01.txt")), "changed");
  EXPECT_EQ(ReadAll(Work("02.jpg")), "J");
}

// An opened message's AMR sounds get one WAV copy a file, in order, while their sound fits
// in the budget; the names of one file share its copy.
TEST(WavCopies, OneForEachFileWithinTheBudget) {
  ScratchDir dir;
  // Each frame is one 0x7C byte after the AMR header; 100 frames count as 32000 PCM bytes, so 320
  // a frame.
  auto noData = [](int frames) { return "#!AMR\n" + std::string(static_cast<size_t>(frames), '\x7C'); };
  WriteAll(dir / "a.amr", noData(100));  // 32000 bytes of sound
  // b.amr is a hard link of a.amr: two names, one file.
  ASSERT_EQ(::link((dir / "a.amr").c_str(), (dir / "b.amr").c_str()), 0);
  WriteAll(dir / "c.amr", noData(200));
  WriteAll(dir / "d.amr", "not AMR");
  WriteAll(dir / "e.amr", noData(50));
  ASSERT_EQ(::link((dir / "e.amr").c_str(), (dir / "f.amr").c_str()), 0);
  std::vector<std::string> leftOut;
  const std::vector<WavCopyGroup> plan =
      PlanWavCopies(dir.path(), {"a.amr", "b.amr", "c.amr", "d.amr", "e.amr", "gone.amr", "f.amr"}, 100000, &leftOut);
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_EQ(plan[0].first, "a.amr");
  EXPECT_EQ(plan[0].sharers, std::vector<std::string>{"b.amr"});
  EXPECT_EQ(plan[0].pcmBytes, 32000);
  EXPECT_EQ(plan[1].first, "c.amr");
  EXPECT_EQ(plan[1].pcmBytes, 64000);
  EXPECT_EQ(plan[2].first, "d.amr") << "the converter judges what is no AMR file";
  EXPECT_EQ(plan[2].pcmBytes, 0);  // e.amr would pass the budget
  EXPECT_EQ(leftOut, (std::vector<std::string>{"e.amr", "f.amr"})) << "told, with the names of its file";

  // ShareWavCopy fails while a.wav is missing; once it exists, the stale b.wav is replaced by a
  // link to a.wav, as the equal inodes show.
  EXPECT_FALSE(ShareWavCopy(dir.path(), "a.amr", "b.amr")) << "no copy of a yet";
  WriteAll(dir / "a.wav", "RIFF");
  WriteAll(dir / "b.wav", "stale");
  ASSERT_TRUE(ShareWavCopy(dir.path(), "a.amr", "b.amr"));
  struct stat a, b;
  ASSERT_EQ(::stat((dir / "a.wav").c_str(), &a), 0);
  ASSERT_EQ(::stat((dir / "b.wav").c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);
}

TEST_F(QxmTest, LinksInTheWorkingFolderAreNotFollowed) {
  WriteAll(dir / "secret", "secret bytes");
  // 00.txt in the working folder is a symbolic link to a file outside it.
  ASSERT_EQ(::symlink((dir / "secret").c_str(), Work("00.txt").c_str()), 0);
  doc.Page(0).SetName(PageRecord::kText, "00.txt");
  Put(0, PageRecord::kPicture, "00.jpg", "J");
  doc.m_strPath = dir / "l.qxm";
  ASSERT_EQ(doc.WriteResourceFile(), 1);
  // The writer packs none of the link target's bytes.
  EXPECT_EQ(ReadAll(dir / "l.qxm").find("secret bytes"), std::string::npos);
  // Reading replaces a link of a page file's name, never writes through it.
  WriteAll(dir / "victim", "victim");
  const std::string bytes = Entry("QXM.ini", "00.txt\r\n") + Entry("00.txt", "new");
  WriteAll(dir / "in.qxm", bytes);
  doc.Clear();
  ::symlink((dir / "victim").c_str(), Work("00.txt").c_str());
  doc.m_strPath = dir / "in.qxm";
  ASSERT_EQ(doc.ReadResourceFile(), 1);
  EXPECT_EQ(ReadAll(dir / "victim"), "victim");
  // The link is replaced by a regular file holding "new", and the target keeps its bytes.
  EXPECT_EQ(ReadAll(Work("00.txt")), "new");
  // A resource file inside the working folder is refused, and not emptied first.
  WriteAll(Work("inner.qxm"), bytes);
  doc.m_strPath = Work("inner.qxm");
  EXPECT_EQ(doc.ReadResourceFile(), 0);
  EXPECT_EQ(ReadAll(Work("inner.qxm")), bytes);
}

// A message made from real pictures, texts and sounds reads back into the same pages,
// byte for byte, and stays small enough for the client's MMS send.
TEST_F(QxmTest, DocumentMadeMessageReadsBackByteForByte) {
  const std::string jpg = dir / "photo.jpg", png = dir / "chart.png", gif = dir / "anim.gif";
  WriteAll(jpg, Encoded(Drawn(320, 240, 3), "jpeg", 70));
  WriteAll(png, Encoded(Drawn(100, 300, 4), "png"));
  WriteAll(gif, Encoded(Drawn(60, 40, 5), "gif"));
  WriteAll(dir / "voice.amr", std::string("#!AMR\n") + std::string(300, '\x3C'));
  WriteAll(dir / "tune.mid", "MThd\0\0\0\6");
  doc.m_bAutoTurn = 1;
  ASSERT_EQ(doc.SetPicture(0, jpg, 1), 1);
  ASSERT_NE(doc.SetSound(0, dir / "voice.amr"), "");
  ASSERT_EQ(doc.SetText(0, "\xC4\xE3\xBA\xC3\r\nline two", 1), 1);
  doc.Page(0).playTime = 6;
  ASSERT_EQ(doc.SetPicture(2, png, 1), 1);
  ASSERT_NE(doc.SetSound(2, dir / "tune.mid"), "");
  ASSERT_EQ(doc.SetPicture(3, gif, 1), 1);
  ASSERT_EQ(doc.SetText(3, "3", 1), 1);
  doc.Page(3).playTime = 12;
  // SaveAs stores the file under the lower-cased name "message.qxm", checked below.
  ASSERT_EQ(doc.SaveAs(dir / "Message.QXM", 1), 1);
  // What the client's MMS send asks of the file: a regular file of at most 51200 bytes.
  const std::string saved = ReadAll(dir / "message.qxm");
  EXPECT_LE(saved.size(), 51200u);
  struct stat st;
  ASSERT_EQ(::stat((dir / "message.qxm").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  // Page records and file contents are captured before Open replaces them. Page 1 is empty, so
  // reading packs pages 0, 2 and 3 into 0, 1 and 2, the order of before and files.
  std::vector<PageRecord> before;
  std::vector<std::vector<std::string>> files;
  for (int p : {0, 2, 3}) {
    before.push_back(doc.Page(p));
    std::vector<std::string> f;
    // Only the first three slot values are compared.
    for (int s = 0; s < 3; ++s) {
      std::string n = doc.Page(p).Name(static_cast<PageRecord::Slot>(s));
      f.push_back(n.empty() ? "" : ReadAll(Work(n)));
    }
    files.push_back(f);
  }
  ASSERT_EQ(doc.Open(dir / "message.qxm"), 1);
  EXPECT_EQ(PagesWithNames(), 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(doc.Page(k).playTime, before[static_cast<size_t>(k)].playTime);
    for (int s = 0; s < 3; ++s) {
      const std::string n = doc.Page(k).Name(static_cast<PageRecord::Slot>(s));
      const std::string was = before[static_cast<size_t>(k)].Name(static_cast<PageRecord::Slot>(s));
      EXPECT_EQ(n.empty(), was.empty()) << k << " " << s;
      // Reading renumbers names, so only the extension and the contents are compared.
      EXPECT_EQ(CMmsDocument::GetFileExt(n), CMmsDocument::GetFileExt(was));
      if (!n.empty()) {
        EXPECT_EQ(ReadAll(Work(n)), files[static_cast<size_t>(k)][static_cast<size_t>(s)]);
      }
    }
  }
  // Saved again in the new page order, then read again: the same file.
  ASSERT_EQ(doc.SaveAs(dir / "second.qxm", 0), 1);
  ASSERT_EQ(doc.Open(dir / "second.qxm"), 1);
  ASSERT_EQ(doc.SaveAs(dir / "third.qxm", 0), 1);
  // One pass through read and write reaches a fixed point: the third file equals the second byte
  // for byte.
  EXPECT_EQ(ReadAll(dir / "third.qxm"), ReadAll(dir / "second.qxm"));
}

}  // namespace

#include "../../fuzz/qxm/qxm_fuzz_body.h"

namespace {

// The fuzz target's seeds, replayed with the same checks on every test run.
TEST(QxmFuzzCorpus, ReaderKeepsItsPromisesOnEverySeed) {
  // At least five seeds are required, so a missing corpus fails instead of passing with no cases.
  const std::string corpus = std::string(SUITE_SOURCE_DIR) + "/fuzz/qxm/corpus";
  const std::set<std::string> seeds = ListFolder(corpus);
  ASSERT_GE(seeds.size(), 5u);
  for (const std::string& name : seeds) {
    const std::string bytes = ReadAll(corpus + "/" + name);
    ScratchDir scratch;
    // Each seed runs in its own scratch folder, and the shared check must return an empty string;
    // any other text is reported with the seed's name.
    EXPECT_EQ(qxm_fuzz::Check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                              scratch.path()),
              "")
        << name;
  }
}

}  // namespace
