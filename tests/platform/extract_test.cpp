// Release-archive extraction: real RAR 4/5 archives, damaged ones made from them, hostile
// archives built here, limits, permission bits and a running program replaced in place.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "rar_extract.h"
#include "release_archives.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// ---- a minimal writer of stored (uncompressed) RAR 4 archives ----

uint32_t Crc32(const std::string& s) {
  static uint32_t table[256];
  static bool made = false;
  if (!made) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    made = true;
  }
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void Put16(std::string* s, uint32_t v) {
  s->push_back(char(v & 0xFF));
  s->push_back(char((v >> 8) & 0xFF));
}
void Put32(std::string* s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// Header bytes after the CRC field; the CRC is the low half of the CRC-32 of them.
std::string Block(const std::string& afterCrc) {
  std::string out;
  Put16(&out, Crc32(afterCrc) & 0xFFFF);
  return out + afterCrc;
}

struct RarEntry {
  std::string name;       // bytes as stored (GBK when unicodeName is empty)
  std::string data;
  bool dir = false;
  uint8_t hostOs = 2;     // 2 Windows (attr = attributes), 3 Unix (attr = mode)
  uint32_t attr = 0x20;
  std::u16string unicodeName = {};  // when set: stored with the Unicode flag
};

std::string Rar4(const std::vector<RarEntry>& entries) {
  std::string out("Rar!\x1a\x07\x00", 7);
  std::string main;
  main.push_back('\x73');
  Put16(&main, 0);
  Put16(&main, 13);
  Put16(&main, 0);
  Put32(&main, 0);
  out += Block(main);
  for (const RarEntry& e : entries) {
    std::string name = e.name;
    uint32_t flags = 0x8000;
    if (e.dir) flags |= 0x00E0;
    if (!e.unicodeName.empty()) {
      flags |= 0x0200;
      // ASCII form, NUL, then the encoded name: high byte 0, every character as a
      // full 16-bit value (flag bits 10 for each of four characters per flag byte).
      name.push_back('\0');
      name.push_back('\0');
      for (size_t i = 0; i < e.unicodeName.size(); i += 4) {
        size_t n = std::min<size_t>(4, e.unicodeName.size() - i);
        uint8_t fl = 0;
        for (size_t k = 0; k < n; ++k) fl |= uint8_t(2u << (6 - 2 * k));
        name.push_back(char(fl));
        for (size_t k = 0; k < n; ++k) {
          char16_t c = e.unicodeName[i + k];
          name.push_back(char(c & 0xFF));
          name.push_back(char(c >> 8));
        }
      }
    }
    std::string h;
    h.push_back('\x74');
    Put16(&h, flags);
    Put16(&h, uint32_t(32 + name.size()));
    Put32(&h, uint32_t(e.data.size()));
    Put32(&h, uint32_t(e.data.size()));
    h.push_back(char(e.hostOs));
    Put32(&h, Crc32(e.data));
    Put32(&h, 0x50210000u);  // 2020-01-01 00:00
    h.push_back('\x14');     // version 2.0 to unpack
    h.push_back('\x30');     // stored
    Put16(&h, uint32_t(name.size()));
    Put32(&h, e.dir && e.hostOs == 2 ? 0x10 : e.attr);
    h += name;
    out += Block(h) + e.data;
  }
  std::string end;
  end.push_back('\x7b');
  Put16(&end, 0x4000);
  Put16(&end, 7);
  out += Block(end);
  return out;
}

RarEntry File(const std::string& name, const std::string& data) { return RarEntry{name, data}; }
RarEntry UnixEntry(const std::string& name, const std::string& data, uint32_t mode) {
  RarEntry e{name, data};
  e.hostOs = 3;
  e.attr = mode;
  return e;
}

// ---- folder helpers ----

void WriteBytes(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

mode_t ModeOf(const fs::path& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

using releasearchives::Snapshot;

class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.Valid());
    install_ = root_ / "install";
    fs::create_directories(install_);
    WriteBytes(install_ / "Notice_info.ini", "[Notice_info]\r\nVersion=6.8\r\n");
  }

  fs::path Archive(const std::string& bytes, const std::string& name = "update.rar") {
    fs::path p = root_ / name;
    WriteBytes(p, bytes);
    return p;
  }
  fs::path Fixture(const std::string& name) {
    fs::path p = root_ / name;
    fs::copy_file(fs::path(SUITE_FIXTURE_DIR) / "rar" / name, p, fs::copy_options::overwrite_existing);
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    return p;
  }
  void ExpectNoStaging() {
    for (auto& e : fs::directory_iterator(install_)) {
      EXPECT_EQ(e.path().filename().string().rfind(".staging-", 0), std::string::npos) << e.path();
    }
  }

  testsupport::TempFolder tmp_{"extract_test"};
  const fs::path root_ = tmp_.Path();
  fs::path install_;
};

TEST(CleanEntryNameTest, Table) {
  struct Case {
    const char* name;
    bool ok;
    const char* clean;
  } cases[] = {
      {"a.txt", true, "a.txt"},
      {"dir\\sub\\a.txt", true, "dir/sub/a.txt"},
      {"./dir//a.txt", true, "dir/a.txt"},
      {"dir/", true, "dir"},
      {"a..b/c..", true, "a..b/c.."},
      {"..\\..\\x", false, ""},
      {"dir/../../x", false, ""},
      {"..", false, ""},
      {"/abs", false, ""},
      {"\\abs", false, ""},
      {"C:\\x", false, ""},
      {"c:x", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    std::string clean;
    EXPECT_EQ(extract::CleanEntryName(c.name, &clean), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(clean, c.clean) << c.name;
    }
  }
}

TEST_F(ExtractTest, RealArchivesThatExtract) {
  struct Case {
    const char* archive;
    std::map<std::string, uintmax_t> files;  // relative path -> size
  } cases[] = {
      {"rar5_stored.rar", {{"helloworld.txt", 29}}},
      {"rar5_compressed.rar", {{"test.bin", 1200}}},
      {"rar5_multiple_files.rar",
       {{"test1.bin", 4096}, {"test2.bin", 4096}, {"test3.bin", 4096}, {"test4.bin", 4096}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    fs::path dest = root_ / (std::string("out_") + c.archive);
    fs::create_directories(dest);
    extract::Result r = extract::ExtractRar(Fixture(c.archive), dest);
    ASSERT_TRUE(r.ok) << r.error;
    for (const auto& f : c.files) {
      ASSERT_TRUE(fs::is_regular_file(dest / f.first)) << f.first;
      EXPECT_EQ(fs::file_size(dest / f.first), f.second) << f.first;
    }
    EXPECT_EQ(r.written.size(), c.files.size());
  }
  EXPECT_EQ(ReadBytes(root_ / "out_rar5_stored.rar" / "helloworld.txt").substr(0, 5), "hello");
}

TEST_F(ExtractTest, WindowsArchiveWithFoldersAndReadOnlyFile) {
  extract::Result r = extract::ExtractRar(Fixture("rar5_win32.rar"), install_);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(fs::is_directory(install_ / "testdir"));
  for (const char* f : {"test.bin", "test1.bin", "test2.bin", "test3.bin", "test4.bin", "test5.bin", "test6.bin"}) {
    EXPECT_TRUE(fs::is_regular_file(install_ / f)) << f;
  }
  EXPECT_EQ(ModeOf(install_ / "test2.bin") & 0222, 0u) << "read-only in the archive";
  EXPECT_NE(ModeOf(install_ / "test1.bin") & 0200, 0u);
  ExpectNoStaging();
}

TEST_F(ExtractTest, RefusedRealArchivesChangeNothing) {
  // Links, encryption and truncation: the whole archive is refused.
  const char* archives[] = {"rar.rar", "rar_compress_normal.rar", "rar_compress_best.rar",
                            "rar5_symlink.rar", "rar5_hardlink.rar", "rar5_unicode.rar",
                            "rar_encryption_data.rar", "rar_invalid1.rar"};
  for (const char* f : {"test.txt", "testdir/test.txt", "file.txt", "foo.txt", "bar.txt", "test",
                        "LibarchiveAddingTest.html"}) {
    WriteBytes(install_ / f, std::string("old ") + f);
  }
  auto before = Snapshot(install_);
  for (const char* a : archives) {
    extract::Result r = extract::ExtractRar(Fixture(a), install_);
    EXPECT_FALSE(r.ok) << a;
    EXPECT_FALSE(r.error.empty()) << a;
    EXPECT_TRUE(r.written.empty()) << a;
    EXPECT_EQ(Snapshot(install_), before) << a;
  }
  ExpectNoStaging();
}

// The archives the damaged ones below are made from extract whole.
TEST_F(ExtractTest, ArchivesAssembledFromTheFixturesExtract) {
  for (const releasearchives::Case& c : releasearchives::GoodArchives()) {
    SCOPED_TRACE(c.what);
    fs::path dest = root_ / ("out " + c.what);
    fs::create_directories(dest);
    extract::Result r = extract::ExtractRar(Archive(c.bytes), dest);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.written.empty());
  }
  EXPECT_EQ(ReadBytes(root_ / "out rar4 stored" / "testdir" / "test.txt"),
            ReadBytes(root_ / "out rar4 compressed" / "testdir" / "test.txt"));
  EXPECT_EQ(fs::file_size(root_ / "out rar4 compressed" / "LibarchiveAddingTest.html"), 20111u);
}

// A damaged, truncated or empty archive is refused while it is read and checked, before
// the staging folder exists, with the installation as it was.
TEST_F(ExtractTest, DamagedArchivesAreRefusedBeforeTheInstallationIsTouched) {
  for (const char* f : {"test.txt", "testdir/test.txt", "helloworld.txt", "test.bin", "test1.bin",
                        "smsdesk", "LibarchiveAddingTest.html"}) {
    WriteBytes(install_ / f, std::string("old ") + f);
  }
  const auto before = Snapshot(install_);
  for (const releasearchives::Case& c : releasearchives::DamagedArchives()) {
    SCOPED_TRACE(c.what);
    bool staged = false;
    extract::Options opt;
    opt.cancelled = [&] {
      for (auto& e : fs::directory_iterator(install_)) {
        if (e.path().filename().string().rfind(".staging-", 0) == 0) staged = true;
      }
      return false;
    };
    const fs::path archive = Archive(c.bytes);
    extract::Result r = extract::ExtractRar(archive, install_, opt);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(staged);
    bool named = false;
    for (const std::string& why : c.why) named = named || r.error.find(why) != std::string::npos;
    EXPECT_TRUE(named) << r.error;
    EXPECT_TRUE(r.written.empty());
    EXPECT_EQ(Snapshot(install_), before);
    EXPECT_EQ(extract::CheckRar(archive).error, r.error);
  }
}

// The entry limit counts headers before anything is unpacked.
TEST_F(ExtractTest, EntryLimitAtItsBoundary) {
  extract::Result at = extract::CheckRar(Archive(releasearchives::Rar5Entries(10000)));
  EXPECT_TRUE(at.ok) << at.error;
  extract::Result over = extract::CheckRar(Archive(releasearchives::Rar5Entries(10001)));
  EXPECT_FALSE(over.ok);
  EXPECT_NE(over.error.find("more entries"), std::string::npos) << over.error;
}

// Asked to stop while the archive is read (the first or the second time), the extraction
// ends with nothing replaced.
TEST_F(ExtractTest, CancelledWhileReadingChangesNothing) {
  WriteBytes(install_ / "test1.bin", "old");
  const auto before = Snapshot(install_);
  const fs::path archive = Fixture("rar5_multiple_files.rar");
  int total = 0;
  extract::Options counting;
  counting.cancelled = [&] { return ++total < 0; };
  fs::create_directories(root_ / "counted");
  ASSERT_TRUE(extract::ExtractRar(archive, root_ / "counted", counting).ok);
  ASSERT_GT(total, 4);
  for (int after : {0, total / 4, total / 2, total * 3 / 4, total - 1}) {  // the last: just before the files go in place
    SCOPED_TRACE(after);
    int polls = 0;
    extract::Options opt;
    opt.cancelled = [&] { return ++polls > after; };
    extract::Result r = extract::ExtractRar(archive, install_, opt);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "cancelled");
    EXPECT_EQ(Snapshot(install_), before);
    ExpectNoStaging();
  }
}

TEST_F(ExtractTest, StoredRar4WithFoldersAndGbkAndUnicodeNames) {
  RarEntry uni = File("notice.txt", "unicode");
  uni.unicodeName = u"公告.txt";
  std::vector<RarEntry> entries = {
      File("readme.txt", "hello"),
      RarEntry{"phrase", "", true},
      File("phrase\\\xC4\xAC\xC8\xCF.txt", "gbk name"),  // 默认.txt in GBK, no Unicode flag
      uni,
      File("Vexmora\\Vexorin", "#!/bin/sh\n"),
  };
  extract::Options opt;
  opt.programs = {"smsdesk", "Aptrove", "Vexmora/Vexorin", "Vexmora/wta"};
  extract::Result r = extract::ExtractRar(Archive(Rar4(entries)), install_, opt);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(ReadBytes(install_ / "readme.txt"), "hello");
  EXPECT_EQ(ReadBytes(install_ / "phrase" / "默认.txt"), "gbk name");
  EXPECT_EQ(ReadBytes(install_ / "公告.txt"), "unicode");
  EXPECT_NE(ModeOf(install_ / "Vexmora" / "Vexorin") & 0100, 0u) << "programs stay executable";
  EXPECT_EQ(ModeOf(install_ / "readme.txt") & 0111, 0u);
  ExpectNoStaging();
}

TEST_F(ExtractTest, HostileArchivesAreRefusedWhole) {
  struct Case {
    const char* what;
    std::vector<RarEntry> entries;
    extract::Limits limits;
    const char* why;  // part of the reason given
  };
  extract::Limits def;
  extract::Limits fewEntries;
  fewEntries.maxEntries = 3;
  extract::Limits small;
  small.maxTotalBytes = 100;
  extract::Limits tinyArchive;
  tinyArchive.maxArchiveBytes = 64;
  RarEntry nulName = File("smsdesk", "x");
  nulName.unicodeName = std::u16string(u"smsdesk\0.txt", 12);
  std::vector<Case> cases = {
      {"dot-dot", {File("ok.txt", "x"), File("..\\..\\x", "evil")}, def, "unsafe entry name"},
      {"dot-dot inside", {File("a\\..\\..\\x", "evil")}, def, "unsafe entry name"},
      {"absolute", {File("/abs", "evil")}, def, "unsafe entry name"},
      {"drive letter", {File("C:\\x", "evil")}, def, "unsafe entry name"},
      {"symlink", {File("ok.txt", "x"), UnixEntry("link", "/etc/passwd", 0120777)}, def, "link entry"},
      {"device", {UnixEntry("dev", "", 0020644)}, def, "kind that is not extracted"},
      {"fifo", {UnixEntry("fifo", "", 0010644)}, def, "kind that is not extracted"},
      {"file and folder", {File("a", "x"), File("a\\b", "y")}, def, "both a file and a folder"},
      {"file where a folder is", {File("phrase", "x")}, def, "a folder stands where a file goes"},
      {"too many entries", {File("1", "a"), File("2", "b"), File("3", "c"), File("4", "d")}, fewEntries, "more entries"},
      {"too much data", {File("1", std::string(60, 'a')), File("2", std::string(60, 'b'))}, small, "more than allowed"},
      {"archive too large", {File("1", std::string(100, 'a'))}, tinyArchive, "larger than allowed"},
      {"truncated", {File("ok.txt", std::string(200, 'n'))}, def, "runs past the end"},
      {"NUL in a Unicode name", {nulName}, def, "NUL"},
  };
  WriteBytes(install_ / "ok.txt", "old");
  WriteBytes(install_ / "phrase" / "a.txt", "phrase");
  WriteBytes(root_ / "x", "outside");
  auto before = Snapshot(install_);
  for (const Case& c : cases) {
    std::string bytes = Rar4(c.entries);
    if (std::string(c.what) == "truncated") bytes.resize(bytes.size() - 120);
    extract::Options opt;
    opt.limits = c.limits;
    extract::Result r = extract::ExtractRar(Archive(bytes), install_, opt);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_NE(r.error.find(c.why), std::string::npos) << c.what << ": " << r.error;
    EXPECT_EQ(Snapshot(install_), before) << c.what;
  }
  EXPECT_EQ(ReadBytes(root_ / "x"), "outside");
  EXPECT_FALSE(fs::exists("/abs"));
  ExpectNoStaging();
}

TEST_F(ExtractTest, LinkedFolderInTheInstallationIsNotFollowed) {
  fs::create_directories(root_ / "elsewhere");
  fs::create_directory_symlink(root_ / "elsewhere", install_ / "Vexmora");
  auto before = Snapshot(install_);
  extract::Result r = extract::ExtractRar(
      Archive(Rar4({File("a.txt", "new"), File("Vexmora\\Vexorin", "new")})), install_);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(Snapshot(install_), before);
  EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
}

TEST_F(ExtractTest, ReplacedFilesKeepTheirPermissionBits) {
  WriteBytes(install_ / "Company_Info.ini", "old");
  fs::permissions(install_ / "Company_Info.ini", fs::perms(0600));
  WriteBytes(install_ / "smsdesk", "old");
  fs::permissions(install_ / "smsdesk", fs::perms(0750));
  WriteBytes(install_ / "Aptrove", "old");
  fs::permissions(install_ / "Aptrove", fs::perms(0644));  // lost its bit somehow
  extract::Options opt;
  opt.programs = {"smsdesk", "Aptrove"};
  extract::Result r = extract::ExtractRar(
      Archive(Rar4({File("Company_Info.ini", "new"), File("smsdesk", "new"), File("Aptrove", "new"),
                    UnixEntry("tool.sh", "new", 0104777)})),
      install_, opt);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(ReadBytes(install_ / "smsdesk"), "new");
  EXPECT_EQ(ModeOf(install_ / "Company_Info.ini"), 0600u);
  EXPECT_EQ(ModeOf(install_ / "smsdesk"), 0750u);
  EXPECT_EQ(ModeOf(install_ / "Aptrove"), 0755u);
  EXPECT_EQ(ModeOf(install_ / "tool.sh"), 0755u) << "no set-id, no group/other write";
}

// Putting the files in place fails at each step in turn, on a file system with hard
// links and on one without (the backup is then a copy): what was replaced is put back,
// new files and folders go, and no installed file is lost.
TEST_F(ExtractTest, FailureAtEachStepPutsTheInstallationBack) {
  using extract::Step;
  const fs::path archive =
      Archive(Rar4({File("a.txt", "new a"), File("new\\n.txt", "new n"), File("b.txt", "new b"),
                    File("c.txt", "new c")}));
  struct Case {
    const char* what;
    bool noLinks;
    Step step;
    const char* rel;  // where the step fails; "" for nowhere
    bool ok;
  } cases[] = {
      {"no hard links", true, Step::kReplace, "", true},
      {"replace fails", false, Step::kReplace, "b.txt", false},
      {"replace fails, no hard links", true, Step::kReplace, "b.txt", false},
      {"copy of the old file fails", true, Step::kBackupCopy, "b.txt", false},
      {"linked backup does not match", false, Step::kBackupCheck, "b.txt", false},
      {"copied backup does not match", true, Step::kBackupCheck, "b.txt", false},
      {"mode of the new file", false, Step::kSetMode, "b.txt", false},
      {"last file, a new one", true, Step::kSetMode, "c.txt", false},
      {"new folder", false, Step::kMakeFolder, "new", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(install_);
    WriteBytes(install_ / "a.txt", "old a");
    fs::permissions(install_ / "a.txt", fs::perms(0640));
    WriteBytes(install_ / "b.txt", "old b");
    auto before = Snapshot(install_);
    extract::Options opt;
    opt.failStep = [&](Step step, const std::string& rel) {
      return (c.noLinks && step == Step::kBackupLink) || (step == c.step && rel == c.rel);
    };
    extract::Result r = extract::ExtractRar(archive, install_, opt);
    EXPECT_EQ(r.ok, c.ok) << r.error;
    if (c.ok) {
      EXPECT_EQ(ReadBytes(install_ / "a.txt"), "new a");
      EXPECT_EQ(ModeOf(install_ / "a.txt"), 0640u);
      EXPECT_EQ(ReadBytes(install_ / "new" / "n.txt"), "new n");
    } else {
      EXPECT_EQ(Snapshot(install_), before);
    }
    ExpectNoStaging();
  }
}

// When even putting an old file back fails, its backup is kept and the error says where.
TEST_F(ExtractTest, OldFileThatCannotBePutBackIsKept) {
  using extract::Step;
  for (bool noLinks : {false, true}) {
    SCOPED_TRACE(noLinks ? "copy" : "hard link");
    fs::remove_all(install_);
    WriteBytes(install_ / "a.txt", "old a");
    WriteBytes(install_ / "b.txt", "old b");
    extract::Options opt;
    opt.failStep = [&](Step step, const std::string& rel) {
      return (noLinks && step == Step::kBackupLink) || (step == Step::kReplace && rel == "b.txt") ||
             (step == Step::kRestore && rel == "a.txt");
    };
    extract::Result r =
        extract::ExtractRar(Archive(Rar4({File("a.txt", "new a"), File("b.txt", "new b")})), install_, opt);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("not undone: a.txt (the old file is "), std::string::npos) << r.error;
    EXPECT_EQ(ReadBytes(install_ / "b.txt"), "old b");
    std::string kept = r.error.substr(r.error.find("the old file is ") + 16);
    kept = kept.substr(0, kept.find(')'));
    EXPECT_EQ(ReadBytes(kept), "old a");
  }
}

TEST_F(ExtractTest, RunningProgramIsReplacedInPlace) {
  fs::copy_file("/bin/sleep", install_ / "smsdesk");
  fs::permissions(install_ / "smsdesk", fs::perms(0755));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl((install_ / "smsdesk").c_str(), "smsdesk", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  usleep(100 * 1000);
  extract::Options opt;
  opt.programs = {"smsdesk"};
  extract::Result r = extract::ExtractRar(
      Archive(Rar4({File("smsdesk", "#!/bin/sh\necho new-release\n")})), install_, opt);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(kill(pid, 0), 0) << "the running copy goes on";
  FILE* p = popen((install_ / "smsdesk").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[64] = {0};
  size_t n = fread(buf, 1, sizeof buf - 1, p);
  pclose(p);
  EXPECT_EQ(std::string(buf, n), "new-release\n");
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace
