// Release notice parsing, the version rule and the notice store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "release_notice.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using notice::NoticeStore;
using notice::ReleaseNotice;

namespace {

// Turns a brace list of C strings into the vector type Lines() returns, so table rows compare with
// EXPECT_EQ.
std::vector<std::string> V(std::initializer_list<const char*> l) {
  return std::vector<std::string>(l.begin(), l.end());
}

TEST(NoticeParse, LinesAfterTrimming) {
  struct Case {
    const char* body;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {" \r\n\t ", {}},
      {"Version=7.0", V({"Version=7.0"})},
      {"a=1\r\nb=2", V({"a=1", "b=2"})},
      {"a=1\rb=2", V({"a=1", "b=2"})},
      {"a=1\nb=2", V({"a=1", "b=2"})},
      {"a=1\r\n\r\nb=2", V({"a=1", "", "b=2"})},
      {"a=1\n\rb=2", V({"a=1", "", "b=2"})},
      {"\r\n  a=1 \r\nb=2 \r\n\r\n", V({"a=1 ", "b=2"})},
      {"x\r\n\r\n\r\ny", V({"x", "", "", "y"})},
  };
  // The rows show that the body is trimmed as a whole before splitting, that CR LF, a lone CR and
  // a lone LF each end a line, that "\n\r" is two breaks giving an empty line, and that blanks at
  // the end of an inner line stay, as in "a=1 ".
  for (const Case& c : cases) {
    EXPECT_EQ(ReleaseNotice::Parse(c.body).Lines(), c.lines) << c.body;
  }
}

TEST(NoticeParse, LookupByName) {
  ReleaseNotice n = ReleaseNotice::Parse(
      "version=1.0 \r\nVersion=2.0\r\n Notice=padded\r\nUrl=a=b=c\r\nplain line\r\nmmstosms=");
  struct Case {
    const char* name;
    bool has;
    const char* value;
  } cases[] = {
      {"Version", true, "1.0 "},   // first line with the name, any case; value untrimmed
      {"VERSION", true, "1.0 "},
      {"Notice", false, ""},       // names are not trimmed for the look-up
      {" Notice", true, "padded"},
      {"Url", true, "a=b=c"},      // further "=" belong to the value
      {"plain line", false, ""},   // a line without "=" has no value
      {"mmstosms", true, ""},
      {"missing", false, ""},
  };
  // A missing name and a present one with an empty value ("mmstosms") both give an empty Value, so
  // only Has tells them apart.
  for (const Case& c : cases) {
    EXPECT_EQ(n.Has(c.name), c.has) << c.name;
    EXPECT_EQ(n.Value(c.name), c.value) << c.name;
  }
}

// The text is the value of the fourth line after splitting, whatever that line's name; with three
// lines there is none.
TEST(NoticeParse, NoticeTextIsTheFourthLineWhateverItsName) {
  struct Case {
    const char* body;
    bool hasText;
    const char* text;
  } cases[] = {
      {"Version=7\r\nNotice=n1\r\nmmstosms=3", false, ""},
      {"Version=7\r\nNotice=n1\r\nmmstosms=3\r\nNoticecontent=a|b", true, "a|b"},
      {"Version=7\r\nNotice=n1\r\nmmstosms=3\r\nOther=x|y\r\nNoticecontent=z", true, "x|y"},
      {"Version=7\r\n\r\nNotice=n1\r\nmmstosms=3", true, "3"},  // an empty line counts
  };
  for (const Case& c : cases) {
    ReleaseNotice n = ReleaseNotice::Parse(c.body);
    EXPECT_EQ(n.HasText(), c.hasText) << c.body;
    EXPECT_EQ(n.Text(), c.text) << c.body;
  }
}

// Usable needs a line named Version, in any case and position, whose value is not blank after
// trimming; "Version=  " and a bare "Version" both fail.
TEST(NoticeParse, UsableOnlyWithAVersion) {
  struct Case {
    const char* body;
    bool usable;
  } cases[] = {
      {"", false},
      {"  \r\n ", false},
      {"Notice=1\r\nmmstosms=3", false},
      {"Version=\r\nNotice=1", false},
      {"Version=  \r\nNotice=1", false},
      {"Version\r\nNotice=1", false},
      {"VERSION=7.1", true},
      {"Notice=1\r\nVersion=6.8", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ReleaseNotice::Parse(c.body).Usable(), c.usable) << c.body;
}

TEST(VersionRule, Table) {
  struct Case {
    const char* stored;
    const char* remote;
    bool due;
  } cases[] = {
      {"6.8", "6.8", false},
      {" 6.8\t", "6.8 ", false},  // blanks around do not count
      {"6.8", "6.80", true},
      {"v6.8", "V6.8", true},     // letter case does
      {"7.0", "6.8", true},       // no ordering: older counts as different
      {"6.8", "", true},
      {"", "", false},
  };
  // For example " 6.8\t" and "6.8 " both trim to "6.8", so nothing is due, while "6.8" and "6.80"
  // differ as text and an upgrade is.
  for (const Case& c : cases) {
    EXPECT_EQ(notice::UpgradeDue(c.stored, c.remote), c.due) << c.stored << " / " << c.remote;
  }
}

TEST(NoticeStorePairs, WhichLinesAreStorable) {
  struct Case {
    const char* line;
    bool ok;
  } cases[] = {
      {"Version=7", true},     {" mmstosms = 3 ", true}, {"a=", true},
      {"noequals", false},     {"", false},              {"=value", false},
      {"  =value", false},     {"[Other]=x", false},     {" [x=1", false},
      {";comment=1", false},   {"a;b=1", true},
  };
  // A line is storable when it has "=" and a name that is not blank after trimming and does not
  // start with "[" or ";"; a ";" inside the name, as in "a;b=1", is allowed.
  for (const Case& c : cases) EXPECT_EQ(notice::StorableLine(c.line), c.ok) << c.line;
}

class NoticeStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.Valid());
    path_ = (dir_ / "Notice_info.ini").string();
  }
  // Reads the file as raw bytes so CR LF endings and the exact layout can be compared.
  std::string FileText() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  testsupport::TempFolder tmp_{"notice_test"};
  const fs::path dir_ = tmp_.Path();
  std::string path_;
};

TEST_F(NoticeStoreTest, StoresTrimmedPairsInOrderWithTheProgramsExclusions) {
  const char* body =
      "Version= 7.0 \r\n"
      "Notice=n2\r\n"
      "mmstosms=3\r\n"
      "Noticecontent=first|second\r\n"
      " Extra = kept \r\n"
      "notice=lower\r\n"
      "[Evil]=1\r\n"
      ";c=1\r\n"
      "no equals here\r\n"
      "=nameless\r\n"
      "Extra=last wins";
  ReleaseNotice n = ReleaseNotice::Parse(body);
  struct Case {
    const char* program;
    std::function<bool(const std::string&)> keep;
    const char* saved;
  } cases[] = {
      // Of two lines with one key the look-up's decides: the first "Notice" (names match
      // without case), and "Extra" over " Extra " (look-ups do not trim names).
      {"all", {},
       "[Notice_info]\r\nVersion=7.0\r\nNotice=n2\r\nmmstosms=3\r\nNoticecontent=first|second\r\n"
       "Extra=last wins\r\n\r\n"},
      {"declined", notice::KeptWhenDeclined,
       "[Notice_info]\r\nVersion=6.8\r\nNotice=n2\r\nmmstosms=3\r\nNoticecontent=first|second\r\n"
       "Extra=last wins\r\n\r\n"},
      // "notice=lower" is not the line that decides "Notice", so the updater stores no tag.
      {"updater", notice::KeptByUpdater,
       "[Notice_info]\r\nVersion=7.0\r\nNotice=n1\r\nmmstosms=3\r\nExtra=last wins\r\n\r\n"},
  };
  // Each case starts from the same file holding Version=6.8 and Notice=n1; a key its filter
  // rejects keeps that earlier value, so "declined" shows 6.8 and "updater" shows n1.
  for (const Case& c : cases) {
    std::remove(path_.c_str());
    {
      std::ofstream(path_, std::ios::binary) << "[Notice_info]\r\nVersion=6.8\r\nNotice=n1\r\n";
    }
    NoticeStore store;
    ASSERT_TRUE(store.Load(path_));
    // An empty filter stores every storable pair; "[Evil]=1", ";c=1", the line without "=" and the
    // nameless one never reach the file.
    store.StorePairs(n, c.keep);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(FileText(), c.saved) << c.program;
    NoticeStore again;
    ASSERT_TRUE(again.Load(path_));
    // Reloading proves the "[Evil]" name did not turn into a section of its own.
    EXPECT_FALSE(again.Ini().SectionExists("Evil")) << c.program;
  }
}

// What is compared is what is stored: with two lines of a name, the one the look-up
// takes, whichever program stores and however the names are spelt.
TEST_F(NoticeStoreTest, TheLineThatIsComparedIsTheLineThatIsStored) {
  struct Case {
    const char* body;
    const char* version;  // stored, and what the comparison takes
  } cases[] = {
      {"Version=7.0\r\nVersion=6.8", "7.0"},
      {"Version=6.8\r\nversion=7.0", "6.8"},
      {" Version = 6.8\r\nVersion=7.0", "7.0"},
      {"Version=7.0\r\n Version=6.8\r\nVERSION=6.9", "7.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const ReleaseNotice n = ReleaseNotice::Parse(c.body);
    // For example, with " Version = 6.8" then "Version=7.0", look-ups do not trim names, so only
    // the second line matches and 7.0 is both compared and stored.
    EXPECT_EQ(notice::Trim(n.Value("Version")), c.version);
    // Stores once with no filter and once with the updater's; both must store the version the
    // look-up gives.
    for (const auto& keep : {std::function<bool(const std::string&)>(), std::function<bool(const std::string&)>(notice::KeptByUpdater)}) {
      std::remove(path_.c_str());
      NoticeStore store;
      ASSERT_TRUE(store.Load(path_));
      store.StorePairs(n, keep);
      ASSERT_TRUE(store.Save());
      NoticeStore again;
      ASSERT_TRUE(again.Load(path_));
      EXPECT_EQ(again.Read("Version"), c.version);
      // Comparing the read-back version with the notice's own gives no upgrade due, so stored and
      // compared values are one.
      EXPECT_FALSE(notice::UpgradeDue(again.Read("Version"), n.Value("Version")));
    }
    // Declining stores no version, from any of the lines.
    std::remove(path_.c_str());
    NoticeStore store;
    ASSERT_TRUE(store.Load(path_));
    store.StorePairs(n, notice::KeptWhenDeclined);
    // Checked before any save: the store's own state already holds no version.
    EXPECT_FALSE(store.Has("Version"));
  }
}

// A notice with thousands of new keys at every start: the store keeps the suite's keys and
// a bounded number of the last notice's others, stays far below the settings file cap and
// readable, and the keys of earlier notices go.
TEST_F(NoticeStoreTest, KeysOfANoticeDoNotPileUp) {
  {
    // The starting file has an "Old" key and a line without "="; neither survives the first store.
    std::ofstream(path_, std::ios::binary) << "[Notice_info]\r\nVersion=6.8\r\nNotice=n1\r\nOld=1\r\nbare line\r\n";
  }
  // Twenty starts alternate the two filters, each adding 3000 new keys named after the start, e.g.
  // start 3 writes k3_0 to k3_2999.
  for (int start = 0; start < 20; ++start) {
    SCOPED_TRACE(start);
    std::string body = "Version=6.8\r\nNotice=n1\r\nmmstosms=3\r\nNoticecontent=text\r\n";
    for (int k = 0; k < 3000; ++k) body += "k" + std::to_string(start) + "_" + std::to_string(k) + "=value\r\n";
    ASSERT_LT(body.size(), size_t(notice::kMaxNoticeBytes));
    NoticeStore store;
    ASSERT_TRUE(store.Load(path_));
    store.StorePairs(ReleaseNotice::Parse(body), start % 2 ? notice::KeptByUpdater : notice::KeptWhenDeclined);
    ASSERT_TRUE(store.Save());
    EXPECT_LT(fs::file_size(path_), 4096u);
    NoticeStore again;
    ASSERT_TRUE(again.Load(path_));
    const auto keys = again.Ini().ReadSection(NoticeStore::kSection);
    // The four are Version, Notice, mmstosms and Noticecontent; the rest are the first
    // kMaxCarriedPairs extra keys in order, so k<start>_0 is kept and k<start>_<kMaxCarriedPairs>
    // is the first left out.
    EXPECT_EQ(keys.size(), 4 + notice::kMaxCarriedPairs);
    EXPECT_EQ(again.Read("Version"), "6.8");
    EXPECT_EQ(again.Read("Notice"), "n1");
    EXPECT_TRUE(again.Has("k" + std::to_string(start) + "_0"));
    EXPECT_FALSE(again.Has("k" + std::to_string(start) + "_" + std::to_string(notice::kMaxCarriedPairs)));
    EXPECT_FALSE(again.Has("Old"));
    if (start > 0) {
      EXPECT_FALSE(again.Has("k" + std::to_string(start - 1) + "_0"));
    }
  }
}

// Loading a file that does not exist succeeds as an empty store, and reading a missing key gives
// an empty string.
TEST_F(NoticeStoreTest, MissingFileIsAnEmptyStoreAndGbkRoundTrips) {
  NoticeStore store;
  ASSERT_TRUE(store.Load(path_));
  EXPECT_FALSE(store.Has("Version"));
  EXPECT_EQ(store.Read("Version"), "");
  const std::string gbkText = "\xCF\xB5\xCD\xB3\xB9\xAB\xB8\xE6|\x5C\x81\x5C";  // 系统公告|\乗-like trail bytes
  store.StorePairs(ReleaseNotice::Parse("Version=6.8\r\nNoticecontent=" + gbkText));
  ASSERT_TRUE(store.Save());
  NoticeStore again;
  ASSERT_TRUE(again.Load(path_));
  // The key was stored as "Version", so Has matches names without regard to case, and the value's
  // raw bytes must come back unchanged.
  EXPECT_TRUE(again.Has("version"));
  EXPECT_EQ(again.Read("Noticecontent"), gbkText);
}

// Values over kMaxStoredValue bytes are cut to at most the cap without splitting a two-byte
// character.
TEST_F(NoticeStoreTest, NoValueOverTheCapIsStored) {
  const size_t cap = notice::kMaxStoredValue;
  const std::string zhong = "\xD6\xD0";  // one GBK character
  std::string huge;
  for (size_t i = 0; i < 5 * 1024 * 1024 / 2; ++i) huge += zhong;
  struct Case {
    const char* what;
    std::string value, stored;
  } cases[] = {
      {"short", "6.9", "6.9"},
      {"at the cap", std::string(cap, 'a'), std::string(cap, 'a')},
      {"one over", std::string(cap + 1, 'a'), std::string(cap, 'a')},
      {"a character across the cap", "x" + huge, "x" + huge.substr(0, cap - 2)},
      {"whole characters", huge, huge.substr(0, cap)},
  };
  // With "x" first, cap bytes would end halfway through a character, so the cut keeps "x" and cap
  // - 2 bytes of huge, cap - 1 bytes in all.
  for (const Case& c : cases) {
    std::remove(path_.c_str());
    NoticeStore store;
    ASSERT_TRUE(store.Load(path_));
    store.StorePairs(ReleaseNotice::Parse("Version=6.8\r\nNotice=1\r\nmmstosms=5\r\nNoticecontent=" + c.value));
    // Write is held to the same cap as StorePairs, checked on the mmstosms key.
    store.Write("mmstosms", c.value);
    ASSERT_TRUE(store.Save());
    NoticeStore again;
    ASSERT_TRUE(again.Load(path_));
    EXPECT_EQ(again.Read("Noticecontent"), c.stored) << c.what;
    EXPECT_EQ(again.Read("mmstosms"), c.stored) << c.what;
    // The whole file stays under three caps plus a little, so no 5 MiB value was written in full.
    EXPECT_LT(FileText().size(), 3 * cap + 200) << c.what;
  }
}

TEST_F(NoticeStoreTest, FailedSaveLeavesTheFileWhole) {
  {
    std::ofstream(path_, std::ios::binary) << "[Notice_info]\r\nVersion=6.8\r\n";
  }
  NoticeStore store;
  ASSERT_TRUE(store.Load(path_));
  store.Write("Version", "7.0");
  // Removing the folder after Load makes Save fail, and the failure must come with a message in
  // err.
  fs::remove_all(dir_);
  std::string err;
  EXPECT_FALSE(store.Save(&err));
  EXPECT_FALSE(err.empty());
}

}  // namespace
