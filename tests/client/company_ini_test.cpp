// CompanyIni: one store of Company_Info.ini, saved at every change; the service hosts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>

#include "temp_folder.h"
#include "company_ini.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Reads the file's bytes as they are; binary mode keeps the \r\n pairs that the expected texts
// compare byte for byte.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the file's contents with data, with no newline translation, so each case starts from
// exactly the text given.
void Spit(const fs::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// The three writers run in the order the client's skin menu, line choice and notice box use them,
// and all three must land in one file.
TEST(CompanyIni, SkinLineAndNoticeWritersAllReachTheFile) {
  testsupport::TempFolder tmp{"company_ini_test"};
  const fs::path dir = tmp.Path();
  fs::path path = dir / "Company_Info.ini";
  Spit(path,
       "; shipped\r\n[Create_Form_Caption]\r\nCaption = Brand\r\n\r\n"
       "[Create_Line]\r\nline_index=-1\r\nline_name=a\r\n");
  CompanyIni ini(path.string());

  // The skin menu, the line choice and the notice box, one after another.
  ASSERT_TRUE(ini.WriteValues("Create_Skin", {{"Skin_index", "7"}, {"Skin_name", "\xc0\xb6"}}));
  ASSERT_TRUE(ini.WriteValues("Create_Line", {{"line_index", "1"}, {"line_name", "b"}}));
  ASSERT_TRUE(ini.WriteString("showNotic", "boo", "hide"));

  // The loaded "Caption = Brand" comes back as "Caption=Brand", and the "; shipped" comment is
  // gone. Sections keep their first-seen order, new ones are appended, and each section ends with
  // a blank line.
  const std::string expected =
      "[Create_Form_Caption]\r\nCaption=Brand\r\n\r\n"
      "[Create_Line]\r\nline_index=1\r\nline_name=b\r\n\r\n"
      "[Create_Skin]\r\nSkin_index=7\r\nSkin_name=\xc0\xb6\r\n\r\n"
      "[showNotic]\r\nboo=hide\r\n\r\n";
  EXPECT_EQ(Slurp(path), expected);
  // Loading the saved file again yields the same text, so the save format reads back unchanged.
  CompanyIni fresh(path.string());
  EXPECT_EQ(fresh.Store().SaveText(), expected);
  // The lower-case section and key still find "7", so lookups here ignore case.
  EXPECT_EQ(ini.ReadString("create_skin", "skin_index", ""), "7");
}

TEST(CompanyIni, FailedSaveLeavesStoreAndFileAsBefore) {
  testsupport::TempFolder tmp{"company_ini_test"};
  const fs::path dir = tmp.Path();
  fs::path path = dir / "Company_Info.ini";
  const std::string before = "[showNotic]\r\nboo=show\r\n\r\n";
  Spit(path, before);
  CompanyIni ini(path.string());

  std::string err;
  // With files capped at 40 bytes, saving a section that holds a 100-byte value cannot succeed.
  // The store must then drop the section and leave the old bytes on disk.
  bool saved = testsupport::WithFileSizeLimit(40, [&] {
    return ini.WriteValues("Create_Skin", {{"Skin_index", "3"}, {"Skin_name", std::string(100, 'n')}}, &err);
  });

  EXPECT_FALSE(saved);
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(ini.SectionExists("Create_Skin"));
  EXPECT_EQ(Slurp(path), before);

  // The next change saves only what the store holds.
  ASSERT_TRUE(ini.WriteString("showNotic", "boo", "hide"));
  // Nothing of the failed Create_Skin write survives into the next save.
  EXPECT_EQ(Slurp(path), "[showNotic]\r\nboo=hide\r\n\r\n");
}

TEST(CompanyIni, MissingFileGivesEmptyStoreAndFirstChangeCreatesIt) {
  testsupport::TempFolder tmp{"company_ini_test"};
  const fs::path dir = tmp.Path();
  CompanyIni ini((dir / "Company_Info.ini").string());
  EXPECT_TRUE(ini.Store().ReadSections().empty());
  // With no Service_Host section, index 0 gives an empty host.
  EXPECT_EQ(ini.ServiceHost(0), "");
  ASSERT_TRUE(ini.WriteString("Create_Line", "line_index", "0"));
  EXPECT_EQ(Slurp(dir / "Company_Info.ini"), "[Create_Line]\r\nline_index=0\r\n\r\n");
}

// A file that is there but cannot be read (a FIFO here) gives an empty store, and none of
// the client's writers saves that over it.
TEST(CompanyIni, UnreadableFileIsNeverSavedOver) {
  testsupport::TempFolder tmp{"company_ini_test"};
  const fs::path dir = tmp.Path();
  fs::path path = dir / "Company_Info.ini";
  ASSERT_TRUE(testsupport::MakeFifo(path));
  std::unique_ptr<CompanyIni> ini;
  // The constructor must return while the path is a FIFO, since opening a FIFO that has no writer
  // can wait indefinitely.
  ASSERT_TRUE(testsupport::ReturnsDespiteFifo(path, [&] { ini = std::make_unique<CompanyIni>(path.string()); }));
  EXPECT_TRUE(ini->Unreadable());
  EXPECT_FALSE(ini->ReadError().empty());
  EXPECT_TRUE(ini->Store().ReadSections().empty());
  std::string err;
  // Every writer refuses an unreadable store, and any error string passed in gets filled, so the
  // FIFO is never replaced.
  EXPECT_FALSE(ini->WriteValues("Create_Line", {{"line_index", "1"}, {"line_name", "b"}}, &err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(ini->WriteValues("Create_Skin", {{"Skin_index", "3"}, {"Skin_name", "x"}}));
  EXPECT_FALSE(ini->WriteString("showNotic", "boo", "hide"));
  EXPECT_TRUE(testsupport::IsFifo(path)) << "the file was saved over";
}

TEST(CompanyIni, ServiceHostValues) {
  struct Case {
    const char* value;
    const char* taken;
  } cases[] = {
      {"http://127.0.0.1:8808/", "http://127.0.0.1:8808/"},
      {"https://sms.example/", "https://sms.example/"},
      {"  http://sms.example/base/  ", "http://sms.example/base/"},
      {"HTTP://SMS.EXAMPLE/", "HTTP://SMS.EXAMPLE/"},
      {"http://sms.example", ""},
      {"ftp://sms.example/", ""},
      {"sms.example/", ""},
      {"http:///", ""},
      {"", ""},
  };
  testsupport::TempFolder tmp{"company_ini_test"};
  const fs::path dir = tmp.Path();
  for (const Case& c : cases) {
    // One value goes to all three keys, so Line1, Line2 and Download are each checked against the
    // same rule.
    Spit(dir / "c.ini", std::string("[Service_Host]\r\nLine1=") + c.value + "\r\nLine2=" + c.value +
                            "\r\nDownload=" + c.value + "\r\n");
    CompanyIni ini((dir / "c.ini").string());
    EXPECT_EQ(ini.Line1(), c.taken) << c.value;
    EXPECT_EQ(ini.Line2(), c.taken) << c.value;
    EXPECT_EQ(ini.Download(), c.taken) << c.value;
  }
  Spit(dir / "c.ini", "[Service_Host]\r\nLine1=http://one/\r\nLine2=http://two/\r\n");
  CompanyIni ini((dir / "c.ini").string());
  // Index 0 maps to Line1 and index 1 to Line2. Negative or larger indexes, and an absent Download
  // key, all give an empty string.
  EXPECT_EQ(ini.ServiceHost(0), "http://one/");
  EXPECT_EQ(ini.ServiceHost(1), "http://two/");
  EXPECT_EQ(ini.ServiceHost(-1), "");
  EXPECT_EQ(ini.ServiceHost(5), "");
  EXPECT_EQ(ini.Download(), "");
}

TEST(CompanyIni, ShippedFilePointsAtTheLocalService) {
  const std::string shipped = std::string(SUITE_SOURCE_DIR) + "/data/Company_Info.ini";
  CompanyIni ini(shipped);
  EXPECT_EQ(ini.Line1(), "http://127.0.0.1:8808/");
  EXPECT_EQ(ini.Line2(), "http://127.0.0.1:8808/");
  EXPECT_EQ(ini.Download(), "http://127.0.0.1:8808/");
  std::string v;
  for (const char* section : {"Create_Skin", "Create_Line"}) {
    // In the shipped file, the first value of both Create_Skin and Create_Line is -1, and the
    // second value of Create_Line is a non-empty line name.
    ASSERT_TRUE(ini.ValueAt(section, 0, &v)) << section;
    EXPECT_EQ(v, "-1") << section;
  }
  ASSERT_TRUE(ini.ValueAt("Create_Line", 1, &v));
  EXPECT_FALSE(v.empty());
  // Written in the store's own format: saving it changes no byte.
  EXPECT_EQ(ini.Store().SaveText(), Slurp(shipped));
}

}  // namespace
