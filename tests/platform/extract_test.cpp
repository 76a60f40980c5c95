// Release-archive extraction: real RAR 4/5 archives, damaged ones made from them, hostile
// archives built here, limits, permission bits and a running program replaced in place.
#include <fcntl.h>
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
#include "rar_headers.h"
#include "rar_writer.h"
#include "release_archives.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

using namespace rarwriter;

// ---- folder helpers ----

void WriteBytes(const fs::path& p, const std::string& data) {
  // Parent folders are made first, so callers can write nested paths such as testdir/test.txt in
  // one call. The temporary stream is closed, and so flushed, at the end of the statement.
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

// Reads the whole file in binary. A file that cannot be opened yields an empty string.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// lstat reports a link's own mode, not its target's. The 07777 mask keeps the permission, set-id
// and sticky bits, so tests can compare exact values such as 0750. The result is 0 when lstat
// fails.
mode_t ModeOf(const fs::path& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

using releasearchives::Snapshot;

// Each test gets a fresh temporary root_ holding an install folder. Archives and fixtures are
// written into root_ beside the install folder, so snapshots of install_ never contain them.
class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the test before anything is written when the temporary folder could not be made.
    ASSERT_TRUE(tmp_.Valid());
    install_ = root_ / "install";
    fs::create_directories(install_);
    // Every test starts with this one file already in the installation.
    WriteBytes(install_ / "Notice_info.ini", "[Notice_info]\r\nVersion=6.8\r\n");
  }

  // Each call with the same name overwrites the previous archive at root_/update.rar.
  fs::path Archive(const std::string& bytes, const std::string& name = "update.rar") {
    fs::path p = root_ / name;
    WriteBytes(p, bytes);
    return p;
  }
  // The copy is set to owner read and write so a later Fixture call can overwrite it, whatever
  // mode the source file has.
  fs::path Fixture(const std::string& name) {
    fs::path p = root_ / name;
    fs::copy_file(fs::path(SUITE_FIXTURE_DIR) / "rar" / name, p, fs::copy_options::overwrite_existing);
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    return p;
  }
  // rfind(prefix, 0) tests whether a name starts with the prefix: it returns 0 on a match and npos
  // otherwise. Only direct children of install_ are checked.
  void ExpectNoStaging() {
    for (auto& e : fs::directory_iterator(install_)) {
      EXPECT_EQ(e.path().filename().string().rfind(".staging-", 0), std::string::npos) << e.path();
    }
  }

  // tmp_ must stay declared before root_, because members are initialised in declaration order and
  // root_ reads tmp_.Path().
  testsupport::TempFolder tmp_{"extract_test"};
  const fs::path root_ = tmp_.Path();
  fs::path install_;
};

// Backslashes become slashes, and "." segments, empty segments and a trailing slash are dropped.
// Any ".." segment, a leading slash or backslash, a drive letter (with or without a separator) and
// an empty name are refused. Dots inside a segment, as in "a..b", are kept.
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
    // The cleaned name is compared only for accepted entries; for refused ones the table's "" is
    // not checked.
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
    // Each archive extracts into its own out_ folder so that files of different fixtures cannot
    // mix.
    fs::path dest = root_ / (std::string("out_") + c.archive);
    fs::create_directories(dest);
    extract::Result r = extract::ExtractRar(Fixture(c.archive), dest);
    ASSERT_TRUE(r.ok) << r.error;
    for (const auto& f : c.files) {
      ASSERT_TRUE(fs::is_regular_file(dest / f.first)) << f.first;
      EXPECT_EQ(fs::file_size(dest / f.first), f.second) << f.first;
    }
    // written holds one item per file in the table.
    EXPECT_EQ(r.written.size(), c.files.size());
  }
  // Only the stored archive's content is checked beyond its size, by its first five bytes.
  EXPECT_EQ(ReadBytes(root_ / "out_rar5_stored.rar" / "helloworld.txt").substr(0, 5), "hello");
}

TEST_F(ExtractTest, WindowsArchiveWithFoldersAndReadOnlyFile) {
  extract::Result r = extract::ExtractRar(Fixture("rar5_win32.rar"), install_);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(fs::is_directory(install_ / "testdir"));
  for (const char* f : {"test.bin", "test1.bin", "test2.bin", "test3.bin", "test4.bin", "test5.bin", "test6.bin"}) {
    EXPECT_TRUE(fs::is_regular_file(install_ / f)) << f;
  }
  // The 0222 mask covers owner, group and other write, so the read-only attribute must leave no
  // write bit at all. The next line shows an ordinary file keeps owner write.
  EXPECT_EQ(ModeOf(install_ / "test2.bin") & 0222, 0u) << "read-only in the archive";
  EXPECT_NE(ModeOf(install_ / "test1.bin") & 0200, 0u);
  ExpectNoStaging();
}

TEST_F(ExtractTest, RefusedRealArchivesChangeNothing) {
  // Links, encryption and truncation: the whole archive is refused.
  const char* archives[] = {"rar.rar", "rar_compress_normal.rar", "rar_compress_best.rar",
                            "rar5_symlink.rar", "rar5_hardlink.rar", "rar5_unicode.rar",
                            "rar_encryption_data.rar", "rar_invalid1.rar"};
  // Old files sit at names these archives may use, so an overwrite of even one file changes the
  // snapshot.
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
    // The snapshot is compared after each archive, so a trace left by one archive fails under that
    // archive's name.
    EXPECT_EQ(Snapshot(install_), before) << a;
  }
  ExpectNoStaging();
}

// The archives the damaged ones below are made from extract whole.
TEST_F(ExtractTest, ArchivesAssembledFromTheFixturesExtract) {
  for (const releasearchives::Case& c : releasearchives::GoodArchives()) {
    SCOPED_TRACE(c.what);
    // The folder names come from each case's what text, which the checks below rely on.
    fs::path dest = root_ / ("out " + c.what);
    fs::create_directories(dest);
    extract::Result r = extract::ExtractRar(Archive(c.bytes), dest);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.written.empty());
  }
  // The stored and compressed RAR 4 archives must produce identical bytes for the same entry.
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
    // cancelled serves here only as a probe called during the extraction. Each call scans install_
    // for a staging folder and returns false, so the run is never stopped; staged stays false only
    // if no poll ever saw one.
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
    // c.why lists acceptable reason fragments; finding any one of them in the error passes.
    for (const std::string& why : c.why) named = named || r.error.find(why) != std::string::npos;
    EXPECT_TRUE(named) << r.error;
    EXPECT_TRUE(r.written.empty());
    EXPECT_EQ(Snapshot(install_), before);
    // Calling CheckRar alone gives the same error, so the refusal comes from the checking pass.
    EXPECT_EQ(extract::CheckRar(archive).error, r.error);
  }
}

// The entry limit counts headers before anything is unpacked.
TEST_F(ExtractTest, EntryLimitAtItsBoundary) {
  // No limits are passed, so this uses the defaults: 10000 entries pass, and 10001 are refused.
  // CheckRar reads headers only and writes nothing.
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
  // ++total < 0 stays false, so this run never stops; it only counts how often a full extraction
  // polls.
  counting.cancelled = [&] { return ++total < 0; };
  // The counting run goes to a separate folder so that install_ stays as snapshotted.
  fs::create_directories(root_ / "counted");
  ASSERT_TRUE(extract::ExtractRar(archive, root_ / "counted", counting).ok);
  // With more than four polls the five stopping points below are distinct. For example, total = 5
  // gives 0, 1, 2, 3, 4, and total = 20 gives 0, 5, 10, 15, 19.
  ASSERT_GT(total, 4);
  for (int after : {0, total / 4, total / 2, total * 3 / 4, total - 1}) {  // the last: just before the files go in place
    SCOPED_TRACE(after);
    int polls = 0;
    extract::Options opt;
    // Returns true on poll number after + 1. With after = 0, the very first poll stops the run;
    // with after = total - 1, only the last poll does.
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
  // The Unicode name takes precedence over the plain name notice.txt, so the file is expected
  // under the Unicode name.
  uni.unicodeName = u"公告.txt";
  std::vector<RarEntry> entries = {
      File("readme.txt", "hello"),
      RarEntry{"phrase", "", true},
      File("phrase\\\xC4\xAC\xC8\xCF.txt", "gbk name"),  // 默认.txt in GBK, no Unicode flag
      uni,
      File("Vexmora\\Vexorin", "#!/bin/sh\n"),
  };
  extract::Options opt;
  // programs lists relative paths with slashes; listed files get execute bits, other files get
  // none.
  opt.programs = {"smsdesk", "Aptrove", "Vexmora/Vexorin", "Vexmora/wta"};
  // Rar4 writes a stored RAR 4 archive, with backslashes as separators inside names.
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
  // Each variant lowers one limit from the defaults and leaves the others as they are.
  extract::Limits def;
  extract::Limits fewEntries;
  fewEntries.maxEntries = 3;
  extract::Limits small;
  small.maxTotalBytes = 100;
  extract::Limits tinyArchive;
  tinyArchive.maxArchiveBytes = 64;
  RarEntry nulName = File("smsdesk", "x");
  // The explicit length of 12 (7 + the NUL + 4) keeps the embedded NUL; built from the literal
  // alone, the string would end at the NUL.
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
  // ok.txt is a name an archive writes over. phrase/a.txt makes phrase a folder for the
  // file-where-a-folder-is case. root_/x is where "a\..\..\x" resolves: install_/a/../../x is
  // root_/x.
  WriteBytes(install_ / "ok.txt", "old");
  WriteBytes(install_ / "phrase" / "a.txt", "phrase");
  WriteBytes(root_ / "x", "outside");
  auto before = Snapshot(install_);
  for (const Case& c : cases) {
    std::string bytes = Rar4(c.entries);
    // Cutting 120 bytes from an archive whose stored file holds 200 bytes leaves a header that
    // claims data past the end of the file.
    if (std::string(c.what) == "truncated") bytes.resize(bytes.size() - 120);
    extract::Options opt;
    opt.limits = c.limits;
    extract::Result r = extract::ExtractRar(Archive(bytes), install_, opt);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_NE(r.error.find(c.why), std::string::npos) << c.what << ": " << r.error;
    EXPECT_EQ(Snapshot(install_), before) << c.what;
  }
  // Nothing outside the installation was written: root_/x is intact and /abs was never made.
  EXPECT_EQ(ReadBytes(root_ / "x"), "outside");
  EXPECT_FALSE(fs::exists("/abs"));
  ExpectNoStaging();
}

std::string Hex(const std::string& hex) {
  std::string out;
  // Each pair of hex digits becomes one byte; a trailing odd digit is ignored because the loop
  // needs i + 1 < size.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// A RAR 5 entry is checked by the CRC32 or the BLAKE2sp hash it records, or both. The
// digests are Python's hashlib.blake2s in BLAKE2sp tree mode (fanout 8, depth 2, leaves
// taking 64-byte blocks in turn).
TEST_F(ExtractTest, Rar5EntriesAreCheckedByTheirHashRecord) {
  std::string data;
  // 1500 bytes following (i * 7 + 3) & 0xFF: 3, 10, 17, and so on, wrapping at 256.
  for (int i = 0; i < 1500; ++i) data.push_back(char((i * 7 + 3) & 0xFF));
  const std::string good = Hex("78fa6c0a01736dd31ce8b0eec16a161c4ff666ac196324c588ccfb1ad12df13b");
  const std::string empty = Hex("dd0e891776933f43c7d032b08a917e25741f8aa9a12c12e1cac8801500f2ca4f");
  std::string wrong = good;
  // Flipping the lowest bit of the last byte keeps the digest length but changes its value.
  wrong[31] ^= 0x01;
  // A hash record here is one kind byte followed by the 32 digest bytes.
  const std::string blake = std::string(1, '\0');  // hash kind 0: BLAKE2sp
  struct Case {
    const char* what;
    Rar5Entry entry;
    const char* why;  // "" when it installs
  } cases[] = {
      {"CRC alone", {"a.bin", data, true, ""}, ""},
      {"hash alone", {"a.bin", data, false, blake + good}, ""},
      {"CRC and hash", {"a.bin", data, true, blake + good}, ""},
      {"empty file, hash alone", {"a.bin", "", false, blake + empty}, ""},
      {"wrong hash, right CRC", {"a.bin", data, true, blake + wrong}, "does not match its hash"},
      {"wrong hash alone", {"a.bin", data, false, blake + wrong}, "does not match its hash"},
      {"hash of other data", {"a.bin", data, false, blake + empty}, "does not match its hash"},
      {"neither", {"a.bin", data, false, ""}, "records no CRC or hash"},
      {"a hash of an unknown kind alone", {"a.bin", data, false, std::string(1, '\x07') + good}, "records no CRC or hash"},
      {"hash record cut short", {"a.bin", data, true, blake + good.substr(0, 20)}, "hash record does not fit"},
  };
  WriteBytes(install_ / "a.bin", "old");
  const auto before = Snapshot(install_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = Rar5({c.entry});
    // Only these two cases also run CheckRar. They show that a right CRC does not hide a wrong
    // hash in the checking pass, and that a CRC alone passes it.
    if (std::string(c.what) == "wrong hash, right CRC" || std::string(c.what) == "CRC alone") {
      extract::Result check = extract::CheckRar(Archive(bytes));
      EXPECT_EQ(check.ok, *c.why == '\0') << check.error;
    }
    extract::Result r = extract::ExtractRar(Archive(bytes), install_);
    if (*c.why == '\0') {
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_EQ(ReadBytes(install_ / "a.bin"), c.entry.data);
      // Puts back the content the snapshot expects, so later refused cases can compare against
      // before.
      WriteBytes(install_ / "a.bin", "old");
    } else {
      EXPECT_FALSE(r.ok);
      EXPECT_NE(r.error.find(c.why), std::string::npos) << r.error;
      EXPECT_EQ(Snapshot(install_), before);
    }
  }
  ExpectNoStaging();
}

// Headers the walk refuses with their own reason: encrypted headers (whose block stands
// before the main header), and numbers longer than 64 bits.
TEST_F(ExtractTest, Rar5EncryptedHeadersAndOverlongNumbers) {
  // The first 8 bytes of kRar5Signature start every archive in this test.
  const std::string sig(rarwriter::kRar5Signature, 8);
  const std::string file = Rar5File({"a.txt", "hello", true, ""});
  // Archive flags written in ten bytes: the tenth may carry bit 63 only.
  const std::string nine(9, '\x80');
  struct Case {
    const char* what;
    std::string bytes;
    const char* why;  // "" when the walk accepts it
  } cases[] = {
      {"plain", sig + Rar5Main() + file + Rar5End(), ""},
      {"encrypted headers",
       sig + Block5(Vint(4) + Vint(0) + Vint(0) + Vint(1) + "\x0f" + std::string(16, 's')) +
           std::string(96, '\x5a'),
       "headers are encrypted"},
      {"ten-byte number, bit 63", sig + Block5(Vint(1) + Vint(0) + nine + "\x01") + file + Rar5End(), ""},
      {"ten-byte number past bit 63", sig + Block5(Vint(1) + Vint(0) + nine + "\x02") + file + Rar5End(),
       "a header field is too long"},
      {"eleven-byte number", sig + Block5(Vint(1) + Vint(0) + nine + "\x81\x00") + file + Rar5End(),
       "a header field is too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = Archive(c.bytes);
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    extract::RarHeaders headers;
    std::string error;
    // Only the header walk runs, with the file's own size and an entry limit of 100; nothing is
    // unpacked.
    const bool ok = extract::ReadRarHeaders(fd, c.bytes.size(), 100, &headers, &error);
    close(fd);
    // The walk must succeed exactly when the case gives no reason.
    EXPECT_EQ(ok, *c.why == '\0') << error;
    if (*c.why) {
      EXPECT_NE(error.find(c.why), std::string::npos) << error;
    } else {
      // Accepted archives list exactly the one file, a.txt.
      ASSERT_EQ(headers.files.size(), 1u);
      EXPECT_EQ(headers.files[0].name, "a.txt");
    }
  }
}

TEST_F(ExtractTest, LinkedFolderInTheInstallationIsNotFollowed) {
  fs::create_directories(root_ / "elsewhere");
  // install_/Vexmora is a link to a folder outside the installation, at the path of an archive
  // folder.
  fs::create_directory_symlink(root_ / "elsewhere", install_ / "Vexmora");
  auto before = Snapshot(install_);
  extract::Result r = extract::ExtractRar(
      Archive(Rar4({File("a.txt", "new"), File("Vexmora\\Vexorin", "new")})), install_);
  // Because of the linked folder, the whole archive is refused, a.txt included, and nothing lands
  // in root_/elsewhere.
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
  // A listed program without execute bits ends with 0755, as the checks below show.
  fs::permissions(install_ / "Aptrove", fs::perms(0644));  // lost its bit somehow
  extract::Options opt;
  opt.programs = {"smsdesk", "Aptrove"};
  extract::Result r = extract::ExtractRar(
      Archive(Rar4({File("Company_Info.ini", "new"), File("smsdesk", "new"), File("Aptrove", "new"),
                    UnixEntry("tool.sh", "new", 0104777)})),
      install_, opt);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(ReadBytes(install_ / "smsdesk"), "new");
  // Files that already existed keep their exact modes, 0600 and 0750, after being replaced.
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
      {"staging a file", false, Step::kStage, "b.txt", false},
      {"the commit", false, Step::kCommit, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The installation is rebuilt before every case: a.txt at 0640 and b.txt, which are replaced,
    // plus c.txt and new/n.txt, which are new.
    fs::remove_all(install_);
    WriteBytes(install_ / "a.txt", "old a");
    fs::permissions(install_ / "a.txt", fs::perms(0640));
    WriteBytes(install_ / "b.txt", "old b");
    auto before = Snapshot(install_);
    extract::Options opt;
    // failStep is asked at each step with an entry's relative path; true makes that step fail.
    // noLinks fails every kBackupLink, which forces copied backups.
    opt.failStep = [&](Step step, const std::string& rel) {
      return (c.noLinks && step == Step::kBackupLink) || (step == c.step && rel == c.rel);
    };
    extract::Result r = extract::ExtractRar(archive, install_, opt);
    EXPECT_EQ(r.ok, c.ok) << r.error;
    // Only the no-hard-links case succeeds, because its fail path "" matches no entry; a.txt must
    // then keep its 0640 mode.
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

// When even putting an old file back fails, its backup is kept and the error says where;
// the next start's repair puts it back.
TEST_F(ExtractTest, OldFileThatCannotBePutBackIsKept) {
  using extract::Step;
  for (bool noLinks : {false, true}) {
    SCOPED_TRACE(noLinks ? "copy" : "hard link");
    fs::remove_all(install_);
    WriteBytes(install_ / "a.txt", "old a");
    WriteBytes(install_ / "b.txt", "old b");
    extract::Options opt;
    opt.failStep = [&](Step step, const std::string& rel) {
      // Replacing b.txt fails, so a rollback starts, and putting a.txt back fails too, which
      // leaves a.txt's backup in place.
      return (noLinks && step == Step::kBackupLink) || (step == Step::kReplace && rel == "b.txt") ||
             (step == Step::kRestore && rel == "a.txt");
    };
    extract::Result r =
        extract::ExtractRar(Archive(Rar4({File("a.txt", "new a"), File("b.txt", "new b")})), install_, opt);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("not undone: a.txt (the old file is "), std::string::npos) << r.error;
    EXPECT_EQ(ReadBytes(install_ / "b.txt"), "old b");
    // The backup path follows "the old file is " (16 characters) and ends at the closing
    // parenthesis.
    std::string kept = r.error.substr(r.error.find("the old file is ") + 16);
    kept = kept.substr(0, kept.find(')'));
    EXPECT_EQ(ReadBytes(kept), "old a");
    // The next start puts it back.
    extract::RepairResult repair = extract::RepairUpdate(install_.string());
    EXPECT_TRUE(repair.ok) << repair.error;
    EXPECT_EQ(ReadBytes(install_ / "a.txt"), "old a");
    ExpectNoStaging();
  }
}

TEST_F(ExtractTest, RunningProgramIsReplacedInPlace) {
  fs::copy_file("/bin/sleep", install_ / "smsdesk");
  fs::permissions(install_ / "smsdesk", fs::perms(0755));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child runs the copied sleep for 30 seconds under the program's name.
    execl((install_ / "smsdesk").c_str(), "smsdesk", "30", static_cast<char*>(nullptr));
    // _exit, used when exec fails, skips the test runner's exit handlers and the stdio buffers
    // copied from the parent.
    _exit(127);
  }
  // Gives the child 100 ms to start running the file before it is replaced.
  usleep(100 * 1000);
  extract::Options opt;
  opt.programs = {"smsdesk"};
  extract::Result r = extract::ExtractRar(
      Archive(Rar4({File("smsdesk", "#!/bin/sh\necho new-release\n")})), install_, opt);
  EXPECT_TRUE(r.ok) << r.error;
  // Signal 0 only checks that the process still exists; the extraction must succeed while the file
  // is running.
  EXPECT_EQ(kill(pid, 0), 0) << "the running copy goes on";
  // Runs the newly installed script, whose only output is its echo line.
  FILE* p = popen((install_ / "smsdesk").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[64] = {0};
  size_t n = fread(buf, 1, sizeof buf - 1, p);
  pclose(p);
  EXPECT_EQ(std::string(buf, n), "new-release\n");
  // Stops and reaps the child, so no process outlives the test.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace
