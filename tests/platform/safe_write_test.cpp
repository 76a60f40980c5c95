// The safe rewrite through symbolic links and over files the user made read-only, on the
// write itself and through the settings store (the phrase files: phrases_test).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ini_store.h"
#include "safe_file.h"
#include "temp_folder.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// Each test uses two sibling folders, "here" and "there", inside one temporary folder, so links
// can point within a folder or across into the other.
class SafeWrite : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(tmp_.Valid());
    Fresh();
  }
  // The two folders, empty.
  void Fresh() {
    // Removing and remaking the folders lets each table case start empty, since all cases of a
    // test share root_.
    for (const char* d : {"here", "there"}) {
      fs::remove_all(root_ / d);
      fs::create_directories(root_ / d);
    }
  }
  fs::path Here(const char* n) const { return root_ / "here" / n; }
  fs::path There(const char* n) const { return root_ / "there" / n; }
  // Every entry of both folders, so that a temporary file left anywhere shows.
  std::string Listing() const {
    std::string out;
    for (const char* d : {"here", "there"}) {
      std::vector<std::string> names;
      for (const auto& e : fs::directory_iterator(root_ / d)) names.push_back(e.path().filename().string());
      std::sort(names.begin(), names.end());
      out += std::string(d) + ":";
      for (const std::string& n : names) out += " " + n;
      out += ";";
    }
    return out;
  }
  static mode_t Mode(const fs::path& p) {
    struct stat st {};
    // stat follows links, so on a link this reports the target's bits; if stat fails, st stays
    // zeroed and the result is 0.
    stat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
  static bool IsLink(const fs::path& p) { return fs::is_symlink(fs::symlink_status(p)); }
  // tmp_ is declared before root_ so it is built first, since root_ is taken from its path.
  testsupport::TempFolder tmp_{"safe_write_test"};
  const fs::path root_ = tmp_.Path();
};

TEST_F(SafeWrite, ThroughLinksTheLinkedFileIsRewrittenAndTheLinkStays) {
  struct Case {
    const char* what;
    std::function<void(SafeWrite&)> make;  // makes here/f, and what it leads to
    const char* changed;                   // the file that must then hold the new bytes
    const char* listing;                   // both folders afterwards
  } cases[] = {
      {"a link in the same folder, relative",
       [](SafeWrite& t) {
         WriteBytes(t.Here("real"), "old");
         fs::create_symlink("real", t.Here("f"));
       },
       "here/real", "here: f real;there:;"},
      {"a link into another folder, absolute",
       [](SafeWrite& t) {
         WriteBytes(t.There("real"), "old");
         chmod(t.There("real").c_str(), 0600);
         fs::create_symlink(t.There("real"), t.Here("f"));
       },
       "there/real", "here: f;there: real;"},
      {"a chain of two links",
       [](SafeWrite& t) {
         WriteBytes(t.There("real"), "old");
         fs::create_symlink("../there/real", t.There("middle"));
         fs::create_symlink(t.There("middle"), t.Here("f"));
       },
       "there/real", "here: f;there: middle real;"},
      {"a link whose file does not exist yet",
       [](SafeWrite& t) { fs::create_symlink("../there/new", t.Here("f")); }, "there/new",
       "here: f;there: new;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    c.make(*this);
    // umask can only be read by setting it, so it is set to 0 and put straight back.
    const mode_t mask = umask(0);
    umask(mask);
    // An existing target must keep its mode (0600 in the absolute case); a new one gets 0644 less
    // the umask, e.g. 0644 under 022 or 0600 under 077.
    const mode_t want = fs::exists(root_ / c.changed) ? Mode(root_ / c.changed) : (0644 & ~mask);
    std::string error;
    ASSERT_TRUE(safefile::WriteFile(Here("f").string(), "new", &error)) << error;
    EXPECT_TRUE(IsLink(Here("f"))) << "the link stays a link";
    EXPECT_EQ(ReadBytes(root_ / c.changed), "new");
    EXPECT_EQ(ReadBytes(Here("f")), "new");
    EXPECT_EQ(Mode(root_ / c.changed), want);
    // Compared in full, so a temporary file left beside the link or the target fails the case.
    EXPECT_EQ(Listing(), c.listing) << "no temporary file left";
  }
}

// Each case must be refused with text naming the reason, and must leave the listing, the kept
// file's bytes and its mode as they were.
TEST_F(SafeWrite, RefusedTargetsStayAsTheyWere) {
  struct Case {
    const char* what;
    std::function<void(SafeWrite&)> make;  // makes here/f
    const char* kept;                      // a file whose bytes must stay "old", or ""
    const char* why;                       // part of the error text
  } cases[] = {
      {"a file made read-only (0444)",
       [](SafeWrite& t) {
         WriteBytes(t.Here("f"), "old");
         chmod(t.Here("f").c_str(), 0444);
       },
       "here/f", "read-only"},
      {"a file without any write bit (0400)",
       [](SafeWrite& t) {
         WriteBytes(t.Here("f"), "old");
         chmod(t.Here("f").c_str(), 0400);
       },
       "here/f", "read-only"},
      {"a link to a read-only file",
       [](SafeWrite& t) {
         WriteBytes(t.There("real"), "old");
         chmod(t.There("real").c_str(), 0444);
         fs::create_symlink(t.There("real"), t.Here("f"));
       },
       "there/real", "read-only"},
      {"a link to a FIFO",
       [](SafeWrite& t) {
         testsupport::MakeFifo(t.There("fifo"));
         fs::create_symlink(t.There("fifo"), t.Here("f"));
       },
       "", "not a regular file"},
      {"a link to a folder",
       [](SafeWrite& t) {
         fs::create_directories(t.There("folder"));
         fs::create_symlink(t.There("folder"), t.Here("f"));
       },
       "", "not a regular file"},
      {"a loop of links",
       [](SafeWrite& t) {
         fs::create_symlink("g", t.Here("f"));
         fs::create_symlink("f", t.Here("g"));
       },
       "", "link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    c.make(*this);
    const std::string before = Listing();
    // Taken before the write so that any mode change shows; 0 when no file is kept.
    const mode_t mode = *c.kept ? Mode(root_ / c.kept) : 0;
    std::string error;
    EXPECT_FALSE(safefile::WriteFile(Here("f").string(), "new", &error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    if (*c.kept) {
      EXPECT_EQ(ReadBytes(root_ / c.kept), "old");
      EXPECT_EQ(Mode(root_ / c.kept), mode);
    }
    EXPECT_EQ(Listing(), before) << "nothing replaced, nothing left behind";
  }
  // The cases after the FIFO one called Fresh, so the FIFO may be gone; what this rules out is a
  // regular file standing in its place.
  EXPECT_TRUE(testsupport::IsFifo(There("fifo")) || !fs::exists(There("fifo")));
}

// A program's own working file: whatever stands in its place, a link too, is replaced and
// nothing outside the folder changes.
TEST_F(SafeWrite, WorkingFilesReplaceWhatStandsInTheirPlace) {
  // Four kinds of name: 00 a link to a file outside "here", 01 a FIFO, 02 a plain file, and 03
  // absent.
  WriteBytes(There("outside"), "keep me");
  fs::create_symlink(There("outside"), Here("00.txt"));
  testsupport::MakeFifo(Here("01.txt"));
  WriteBytes(Here("02.txt"), "old");
  for (const char* name : {"00.txt", "01.txt", "02.txt", "03.txt"}) {
    SCOPED_TRACE(name);
    std::string error;
    // Unlike WriteFile, ReplaceFile puts a new regular file at the name itself rather than
    // following it.
    ASSERT_TRUE(safefile::ReplaceFile(Here(name).string(), "page", &error)) << error;
    EXPECT_FALSE(IsLink(Here(name)));
    EXPECT_TRUE(fs::is_regular_file(Here(name)));
    EXPECT_EQ(ReadBytes(Here(name)), "page");
  }
  // The linked file outside is untouched, so the link was replaced, not written through.
  EXPECT_EQ(ReadBytes(There("outside")), "keep me");
  EXPECT_EQ(Listing(), "here: 00.txt 01.txt 02.txt 03.txt;there: outside;");
}

// The settings store: a skin or line choice saved over a linked Company_Info.ini changes the
// linked file; over a read-only one it is refused and the file keeps its bytes.
TEST_F(SafeWrite, SettingsStoreSavesThroughTheLinkAndRefusesReadOnly) {
  WriteBytes(There("Company_Info.ini"), "[Create_Skin]\r\nSkin_index=1\r\n");
  fs::create_symlink(There("Company_Info.ini"), Here("Company_Info.ini"));
  IniStore ini;
  ASSERT_TRUE(ini.LoadFile(Here("Company_Info.ini").string()));
  ini.WriteString("Create_Skin", "Skin_index", "7");
  std::string error;
  ASSERT_TRUE(ini.SaveFile(Here("Company_Info.ini").string(), &error)) << error;
  EXPECT_TRUE(IsLink(Here("Company_Info.ini")));
  // The saved text ends in an extra CR LF after the section.
  EXPECT_EQ(ReadBytes(There("Company_Info.ini")), "[Create_Skin]\r\nSkin_index=7\r\n\r\n");

  // Only the target is made read-only; the link in "here" is unchanged.
  chmod(There("Company_Info.ini").c_str(), 0444);
  ini.WriteString("Create_Skin", "Skin_index", "9");
  EXPECT_FALSE(ini.SaveFile(Here("Company_Info.ini").string(), &error));
  // The refused save leaves the bytes of the earlier save, the 0444 mode, and no stray file in
  // either folder.
  EXPECT_EQ(ReadBytes(There("Company_Info.ini")), "[Create_Skin]\r\nSkin_index=7\r\n\r\n");
  EXPECT_EQ(Mode(There("Company_Info.ini")), 0444u);
  EXPECT_EQ(Listing(), "here: Company_Info.ini;there: Company_Info.ini;");
}

}  // namespace
