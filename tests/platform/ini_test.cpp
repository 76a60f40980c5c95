// INI store: reading rules, values by position, writes and the saved bytes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "ini_store.h"
#include "test_support.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// What a loaded text looks like when saved again.
struct ParseCase {
  const char* name;
  std::string text;
  std::string saved;
};

class IniParse : public testing::TestWithParam<ParseCase> {};

TEST_P(IniParse, SavesNormalisedText) {
  IniStore ini;
  ini.LoadText(GetParam().text);
  EXPECT_EQ(ini.SaveText(), GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IniParse,
    testing::Values(
        ParseCase{"Empty", "", ""},
        ParseCase{"OnlyLinesBeforeFirstSection", "a=1\r\nb=2\r\n", ""},
        ParseCase{"TrimCommentsBlankAndSpacesAroundFirstEquals",
                  "top=dropped\r\n; note\r\n  [ Main ]  \r\n\t k  =  v = w \r\n\r\n  ;x=1\r\n",
                  "[Main]\r\nk=v = w\r\n\r\n"},
        ParseCase{"LineEndsLfCrAndCrLf", "[A]\nx=1\ry=2\r\nz=3", "[A]\r\nx=1\r\ny=2\r\nz=3\r\n\r\n"},
        ParseCase{"EntryWithoutEqualsKeptWhole", "[C]\r\n  bare line  \r\n", "[C]\r\nbare line\r\n\r\n"},
        ParseCase{"EmptySectionAndEmptyValue", "[E]\r\n[F]\r\nk =\r\n", "[E]\r\n\r\n[F]\r\nk=\r\n\r\n"},
        ParseCase{"DuplicateSectionsBothKept", "[S]\r\na=1\r\n[s]\r\na=2\r\n",
                  "[S]\r\na=1\r\n\r\n[s]\r\na=2\r\n\r\n"},
        // GBK with 0x5C and 0x5B/0x5D trail bytes and bytes above 0x7F pass untouched.
        ParseCase{"GbkBytesUntouched", "[\xb2\xe2]\r\n\xc3\xfb=\x95\x5c\x81\x5d\xff\r\n",
                  "[\xb2\xe2]\r\n\xc3\xfb=\x95\x5c\x81\x5d\xff\r\n\r\n"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(IniRead, LookupRules) {
  IniStore ini;
  ini.LoadText(
      "[Create_Line]\r\nline_index = 1\r\nLINE_NAME=second\r\nempty=\r\n"
      "[create_line]\r\nline_index=7\r\nonly_here=x\r\n"
      "[Contact]\r\nTel=123\r\nno equals\r\n=bare value\r\n");
  struct Case {
    const char *section, *name, *expected;
  } cases[] = {
      {"Create_Line", "line_index", "1"}, {"CREATE_LINE", "Line_Name", "second"},
      {"Create_Line", "empty", ""},       {"Create_Line", "only_here", "D"},
      {"Create_Line", "missing", "D"},    {"Nowhere", "line_index", "D"},
      {"Contact", "no equals", "D"},      {"Contact", "", "bare value"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.name, "D"), c.expected) << c.section << "/" << c.name;

  EXPECT_TRUE(ini.SectionExists("contact"));
  EXPECT_FALSE(ini.SectionExists("Contact_Url"));
  EXPECT_TRUE(ini.ValueExists("create_line", "LINE_NAME"));
  EXPECT_FALSE(ini.ValueExists("Create_Line", "only_here"));

  // Values by position: a line without "=" gives the line from its second byte on.
  std::vector<std::pair<std::string, std::string>> expected = {
      {"Tel", "123"}, {"", "o equals"}, {"", "bare value"}};
  EXPECT_EQ(ini.ReadSectionValues("Contact"), expected);
  EXPECT_EQ(ini.ReadSection("Contact"), (std::vector<std::string>{"Tel", "", ""}));
  EXPECT_EQ(ini.ReadSectionLines("Contact"),
            (std::vector<std::string>{"Tel=123", "no equals", "=bare value"}));
  std::string v;
  ASSERT_TRUE(ini.ValueAt("Create_Line", 1, &v));
  EXPECT_EQ(v, "second");
  EXPECT_FALSE(ini.ValueAt("Create_Line", 3, &v));
  EXPECT_FALSE(ini.ValueAt("Missing", 0, &v));
  EXPECT_TRUE(ini.ReadSectionValues("Missing").empty());
}

TEST(IniRead, IntegerTable) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"12", 12},   {"-1", -1},      {"+5", 5},
      {"1x", 99},   {"", 99},        {"-", 99},
      {"1 2", 99},  {"0x10", 99},    {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},      {"2147483648", 99},
      {"99999999999999999999", 99},
  };
  for (const Case& c : cases) {
    IniStore ini;
    ini.LoadText(std::string("[S]\r\nk=") + c.text + "\r\n");
    EXPECT_EQ(ini.ReadInteger("S", "k", 99), c.expected) << c.text;
  }
}

// Writes on a loaded text and the bytes saved afterwards.
TEST(IniWrite, ReplaceInPlaceAppendKeyAppendSection) {
  IniStore ini;
  ini.LoadText("; shipped\r\n[Create_Skin]\r\nSkin_index=-1\r\nSkin_name=\r\n[S]\r\na=1\r\n[s]\r\nb=2\r\n");
  ini.WriteInteger("create_skin", "SKIN_INDEX", 4);  // in place, the writer's spelling
  ini.WriteString("s", "c", "3");                    // end of the first copy of the section
  ini.WriteString("showNotic", "boo", "hide");        // new section at the end
  ini.WriteString("showNotic", "boo", "show");
  EXPECT_EQ(ini.SaveText(),
            "[Create_Skin]\r\nSKIN_INDEX=4\r\nSkin_name=\r\n\r\n"
            "[S]\r\na=1\r\nc=3\r\n\r\n"
            "[s]\r\nb=2\r\n\r\n"
            "[showNotic]\r\nboo=show\r\n\r\n");
}

TEST(IniFile, MissingFileIsEmptyStoreAndSaveRoundTrips) {
  testsupport::TempFolder tmp{"ini_test"};
  const std::string dir = tmp.Str();
  IniStore ini;
  ini.LoadText("[old]\r\nx=1\r\n");
  std::string err;
  ASSERT_TRUE(ini.LoadFile(dir + "/absent.ini", &err)) << err;
  EXPECT_TRUE(ini.ReadSections().empty());

  ini.WriteString("A", "k", "\xd6\xd0");
  ASSERT_TRUE(ini.SaveFile(dir + "/a.ini", &err)) << err;
  EXPECT_EQ(Slurp(dir + "/a.ini"), "[A]\r\nk=\xd6\xd0\r\n\r\n");
  IniStore again;
  ASSERT_TRUE(again.LoadFile(dir + "/a.ini"));
  EXPECT_EQ(again.SaveText(), ini.SaveText());
}

TEST(IniFile, FailedSaveReportsAndKeepsOldFile) {
  testsupport::TempFolder tmp{"ini_test"};
  const std::string dir = tmp.Str();
  const std::string path = dir + "/keep.ini";
  { std::ofstream(path, std::ios::binary) << "[A]\r\nk=1\r\n\r\n"; }

  IniStore ini;
  ASSERT_TRUE(ini.LoadFile(path));
  ini.WriteString("A", "k", std::string(4096, 'x'));

  // A file size limit makes the write of the new content fail, also for root.
  std::string err;
  bool saved = testsupport::WithFileSizeLimit(64, [&] { return ini.SaveFile(path, &err); });

  EXPECT_FALSE(saved);
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(Slurp(path), "[A]\r\nk=1\r\n\r\n");

  EXPECT_FALSE(ini.SaveFile(dir + "/no/such/folder.ini", &err));
}

TEST(IniFile, UnreadableFileIsReported) {
  testsupport::TempFolder tmp{"ini_test"};
  const std::string dir = tmp.Str();
  IniStore ini;
  ini.LoadText("[keep]\r\n");
  std::string err;
  // A folder in place of the file cannot be read as one.
  EXPECT_FALSE(ini.LoadFile(dir, &err));
  EXPECT_TRUE(ini.SectionExists("keep"));
}

// A settings file of a gigabyte (sparse, so the disk holds nothing) is refused from its size,
// before anything is read or set aside for it, and then never saved over.
TEST(IniFile, HugeFileIsRefusedUnread) {
  testsupport::TempFolder tmp{"ini_test"};
  const std::string path = tmp.Str() + "/Notice_info.ini";
  { std::ofstream(path, std::ios::binary) << "[Notice_info]\r\nVersion=6.8\r\n"; }
  ASSERT_EQ(::truncate(path.c_str(), 1ll << 30), 0);
  IniStore ini;
  std::string err;
  const bool loaded = testsupport::WithAddressSpaceLeft(64 << 20, [&] { return ini.LoadFile(path, &err); });
  EXPECT_FALSE(loaded);
  EXPECT_NE(err.find("larger than 1 MiB"), std::string::npos) << err;
  EXPECT_TRUE(ini.Unreadable());
  EXPECT_FALSE(ini.SaveFile(path));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 1ll << 30) << "the file is left as it was";

  // At the cap it is read.
  { std::ofstream(path, std::ios::binary | std::ios::trunc) << "[A]\r\nk=1\r\n"; }
  ASSERT_EQ(::truncate(path.c_str(), IniStore::kMaxFileBytes), 0);
  EXPECT_TRUE(ini.LoadFile(path, &err)) << err;
  EXPECT_EQ(ini.ReadString("A", "k", ""), "1");
}

// A file that is there but cannot be read (here a FIFO) is never saved over.
TEST(IniFile, UnreadableFileIsNeverSavedOver) {
  testsupport::TempFolder tmp{"ini_test"};
  const std::string dir = tmp.Str();
  const std::string path = dir + "/Company_Info.ini";
  ASSERT_TRUE(testsupport::MakeFifo(path));
  IniStore ini;
  bool loaded = true;
  ASSERT_TRUE(testsupport::ReturnsDespiteFifo(path, [&] { loaded = ini.LoadFile(path); }));
  EXPECT_FALSE(loaded);
  EXPECT_TRUE(ini.Unreadable());
  ini.WriteString("Create_Line", "line_index", "1");
  std::string err;
  EXPECT_FALSE(ini.SaveFile(path, &err));
  EXPECT_FALSE(err.empty());
  EXPECT_TRUE(testsupport::IsFifo(path));
  IniStore copy = ini;  // a copy keeps the mark
  EXPECT_FALSE(copy.SaveFile(path));

  // Once the file reads, the store saves again.
  ::unlink(path.c_str());
  { std::ofstream(path, std::ios::binary) << "[A]\r\nk=1\r\n"; }
  ASSERT_TRUE(ini.LoadFile(path));
  EXPECT_FALSE(ini.Unreadable());
  EXPECT_TRUE(ini.SaveFile(path));
}

}  // namespace
