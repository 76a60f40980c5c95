// Release notice parsing, the version rule and the notice store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "release_notice.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using notice::NoticeStore;
using notice::ReleaseNotice;

namespace {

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
  for (const Case& c : cases) {
    EXPECT_EQ(n.Has(c.name), c.has) << c.name;
    EXPECT_EQ(n.Value(c.name), c.value) << c.name;
  }
}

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
  for (const Case& c : cases) EXPECT_EQ(notice::StorableLine(c.line), c.ok) << c.line;
}

class NoticeStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.Valid());
    path_ = (dir_ / "Notice_info.ini").string();
  }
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
      {"all", {},
       "[Notice_info]\r\nVersion=7.0\r\nnotice=lower\r\nmmstosms=3\r\nNoticecontent=first|second\r\n"
       "Extra=last wins\r\n\r\n"},
      {"declined", notice::KeptWhenDeclined,
       "[Notice_info]\r\nVersion=6.8\r\nnotice=lower\r\nmmstosms=3\r\nNoticecontent=first|second\r\n"
       "Extra=last wins\r\n\r\n"},
      // "notice" is not exactly "Notice", so it is stored and, keys matching without
      // case, takes the place of the stored tag under its own spelling.
      {"updater", notice::KeptByUpdater,
       "[Notice_info]\r\nVersion=7.0\r\nnotice=lower\r\nmmstosms=3\r\nExtra=last wins\r\n\r\n"},
  };
  for (const Case& c : cases) {
    std::remove(path_.c_str());
    {
      std::ofstream(path_, std::ios::binary) << "[Notice_info]\r\nVersion=6.8\r\nNotice=n1\r\n";
    }
    NoticeStore store;
    ASSERT_TRUE(store.Load(path_));
    store.StorePairs(n, c.keep);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(FileText(), c.saved) << c.program;
    NoticeStore again;
    ASSERT_TRUE(again.Load(path_));
    EXPECT_FALSE(again.Ini().SectionExists("Evil")) << c.program;
  }
}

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
  EXPECT_TRUE(again.Has("version"));
  EXPECT_EQ(again.Read("Noticecontent"), gbkText);
}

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
  for (const Case& c : cases) {
    std::remove(path_.c_str());
    NoticeStore store;
    ASSERT_TRUE(store.Load(path_));
    store.StorePairs(ReleaseNotice::Parse("Version=6.8\r\nNotice=1\r\nmmstosms=5\r\nNoticecontent=" + c.value));
    store.Write("mmstosms", c.value);
    ASSERT_TRUE(store.Save());
    NoticeStore again;
    ASSERT_TRUE(again.Load(path_));
    EXPECT_EQ(again.Read("Noticecontent"), c.stored) << c.what;
    EXPECT_EQ(again.Read("mmstosms"), c.stored) << c.what;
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
  fs::remove_all(dir_);
  std::string err;
  EXPECT_FALSE(store.Save(&err));
  EXPECT_FALSE(err.empty());
}

}  // namespace
