// The safe rewrite and the whole-file read.
#include "safe_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

class SafeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.Valid());
  }
  std::string Path(const char* n) const { return (dir_ / n).string(); }
  // Counts every entry in the test folder, so a count of 1 after a write shows that no temporary
  // file was left beside the target.
  size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }
  // Masking with 07777 keeps the permission bits and the setuid, setgid and sticky bits, and drops
  // the file-type bits.
  static mode_t Mode(const std::string& p) {
    struct stat st;
    stat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
  testsupport::TempFolder tmp_{"safefile_test"};
  // Members initialize in declaration order, so dir_ must stay after tmp_, whose folder it takes.
  const fs::path dir_ = tmp_.Path();
};

TEST_F(SafeFile, WritesAndReadsBackEveryByte) {
  // The length 7 is given explicitly so the embedded NUL is kept; the data also holds CR LF and
  // two non-ASCII bytes.
  const std::string data("a\0b\r\n\xD6\xD0", 7);
  const std::string p = Path("f.ini");
  ASSERT_TRUE(safefile::WriteFile(p, data));
  std::string back;
  ASSERT_TRUE(safefile::ReadFile(p, &back));
  EXPECT_EQ(back, data);
  // A shorter rewrite shows that no tail of the longer old content survives; the empty write then
  // checks a zero-length file.
  ASSERT_TRUE(safefile::WriteFile(p, "short"));
  ASSERT_TRUE(safefile::ReadFile(p, &back));
  EXPECT_EQ(back, "short");
  ASSERT_TRUE(safefile::WriteFile(p, ""));
  ASSERT_TRUE(safefile::ReadFile(p, &back));
  EXPECT_EQ(back, "");
  EXPECT_EQ(Entries(), 1u) << "no temporary file left";
}

TEST_F(SafeFile, ModeOfNewAndExistingFiles) {
  // With umask 027 a file created with 0666 gets 0666 & ~027 = 0640, the mode expected below.
  mode_t old = umask(027);
  const std::string fresh = Path("new");
  ASSERT_TRUE(safefile::WriteFile(fresh, "x"));
  EXPECT_EQ(Mode(fresh), 0640u);
  // The umask is restored first, so the 0600 expected below can only come from the existing file's
  // own mode being kept by the rewrite.
  umask(old);
  const std::string kept = Path("kept");
  std::ofstream(kept) << "x";
  chmod(kept.c_str(), 0600);
  ASSERT_TRUE(safefile::WriteFile(kept, "y"));
  EXPECT_EQ(Mode(kept), 0600u);
}

TEST_F(SafeFile, FailedWriteReportsAndLeavesNothingBehind) {
  std::string error;
  // The parent folder does not exist, so the write must fail and give a message.
  EXPECT_FALSE(safefile::WriteFile(Path("missing/f.ini"), "x", &error));
  EXPECT_FALSE(error.empty());
  // The target is a folder: the rename fails and the folder stays as it was.
  fs::create_directories(dir_ / "folder");
  std::ofstream(dir_ / "folder" / "inside") << "kept";
  error.clear();
  EXPECT_FALSE(safefile::WriteFile(Path("folder"), "x", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  EXPECT_TRUE(fs::exists(dir_ / "folder" / "inside"));
  // The single entry left is "folder"; the failed writes created nothing else.
  EXPECT_EQ(Entries(), 1u) << "no temporary file left";
}

TEST_F(SafeFile, ReadFailures) {
  // data is preset so each failed read can be shown to leave the output unchanged.
  std::string data = "untouched", error;
  EXPECT_FALSE(safefile::ReadFile(Path("none"), &data, &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(safefile::ReadFile(dir_.string(), &data, &error)) << "a folder is not a file";
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(data, "untouched");
}

// Readers take regular files only and never wait on a FIFO or a device.
TEST_F(SafeFile, ReadersRefuseAFifoAndDevicesAtOnce) {
  const std::string fifo = Path("Notice_info.ini");
  ASSERT_TRUE(testsupport::MakeFifo(fifo));
  // /dev/null is a character device; it is checked alongside the FIFO.
  for (const std::string& p : {fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(p);
    std::string data = "untouched", error;
    bool readOk = true, cappedOk = true;
    EXPECT_TRUE(testsupport::ReturnsDespiteFifo(fifo, [&] {
      readOk = safefile::ReadFile(p, &data, &error);
      cappedOk = safefile::ReadRegularFile(p, 1 << 20, true, &data);
    }));
    EXPECT_FALSE(readOk);
    EXPECT_FALSE(cappedOk);
    EXPECT_FALSE(error.empty());
  }
  // A regular file still reads, up to its cap.
  std::ofstream(Path("f")) << "12345";
  std::string data;
  // The cap is inclusive: a 5-byte file reads with cap 5 and is refused with cap 4.
  EXPECT_TRUE(safefile::ReadRegularFile(Path("f"), 5, true, &data));
  EXPECT_EQ(data, "12345");
  EXPECT_FALSE(safefile::ReadRegularFile(Path("f"), 4, true, &data));
}

}  // namespace
