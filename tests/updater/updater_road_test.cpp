// The updater over real transfers: the stand-in service on loopback serves the notice and
// a real RAR archive; the updater downloads, extracts over a copy of an installation and
// records the notice. A refused or damaged archive and a missing one change nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../platform/release_archives.h"
#include "TForm1.h"
#include "msgbox.h"
#include "standin_server.h"
#include "standin_store.h"
#include "test_support.h"
#include "event_spin.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

using testsupport::App;

using testsupport::ReadBytes;

using testsupport::WriteBytes;

// This is the installed notice before a run; the failing cases require it unchanged, byte for
// byte.
const char kStored[] = "[Notice_info]\r\nVersion=6.8\r\nNotice=n1\r\nmmstosms=5\r\n\r\n";

class UpdaterRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(tmp_.Valid());
    install_ = root_ / "install";
    fs::create_directories(install_);
    // The success case expects Version and mmstosms from this served notice, while Notice stays n1
    // from the stored one.
    WriteBytes(root_ / "message.txt",
               "Version=7.0\r\nNotice=n2\r\nmmstosms=3\r\nNoticecontent=\xD0\xC2\xB0\xE6|ok\r\n");
    WriteBytes(install_ / "Notice_info.ini", kStored);
    // The "old" markers show whether an extraction overwrote the installation.
    WriteBytes(install_ / "test1.bin", "old");
    WriteBytes(install_ / "file.txt", "old");
  }
  void TearDown() override {
    // TearDown stops only the last server; the loop in the refusal test stops the earlier ones
    // itself.
    if (server_) server_->Stop();
    server_.reset();
  }

  // Serves the fixture named, or the bytes given, as the release ("" for none).
  void Serve(const std::string& releaseFixture, const std::string& releaseBytes = std::string()) {
    standin::ServerOptions o;
    o.noticeFile = (root_ / "message.txt").string();
    // With neither a fixture nor bytes, no release file is set, which is the missing-archive case.
    if (!releaseFixture.empty()) {
      fs::copy_file(fs::path(SUITE_FIXTURE_DIR) / "rar" / releaseFixture, root_ / "zq.rar");
      o.releaseFile = (root_ / "zq.rar").string();
    } else if (!releaseBytes.empty()) {
      WriteBytes(root_ / "zq.rar", releaseBytes);
      o.releaseFile = (root_ / "zq.rar").string();
    }
    server_ = std::make_unique<standin::Server>(&store_, o);
    // Port 0 lets the system choose a free port.
    int port = server_->Start(0);
    ASSERT_GT(port, 0);
    std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
    // Both service lines point at the same local server.
    WriteBytes(install_ / "Company_Info.ini", "[Service_Host]\r\nLine1=" + base + "\r\nLine2=" + base +
                                                  "\r\n[Create_Line]\r\nline_index=-1\r\n");
  }

  // Runs the real window with its real timer until it ends.
  std::vector<ui::MsgRecord> Run() {
    // msgs must live across the whole run of the form, because its Shown() list is what the test
    // checks.
    ui::ScriptedMessages msgs;
    TForm1 f(install_.string());
    // The form may end inside its constructor, and then it is never shown.
    if (!f.Ended()) {
      f.show();
      // The run is given at most 20 seconds to end.
      testsupport::SpinUntil([&] { return f.Ended(); }, 20000);
    }
    EXPECT_TRUE(f.Ended());
    return msgs.Shown();
  }

  standin::Store store_;
  std::unique_ptr<standin::Server> server_;
  testsupport::TempFolder tmp_{"updater_road"};
  const fs::path root_ = tmp_.Path();
  fs::path install_;
};

TEST_F(UpdaterRoad, NewReleaseIsInstalledAndRecorded) {
  Serve("rar5_win32.rar");
  auto shown = Run();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, QStringLiteral("软件升级成功"));
  EXPECT_EQ(shown[0].caption, QStringLiteral("恭喜"));
  EXPECT_NE(ReadBytes(install_ / "test1.bin"), "old");
  EXPECT_TRUE(fs::is_directory(install_ / "testdir"));
  // The downloaded archive is kept as update.rar next to the installation.
  EXPECT_EQ(ReadBytes(install_ / "update.rar"), ReadBytes(root_ / "zq.rar")) << "the archive stays";
  EXPECT_EQ(ReadBytes(install_ / "Notice_info.ini"),
            "[Notice_info]\r\nVersion=7.0\r\nNotice=n1\r\nmmstosms=3\r\n\r\n");
}

TEST_F(UpdaterRoad, RefusedOrMissingArchiveChangesNothing) {
  const std::string fourFiles = releasearchives::FixtureBytes("rar5_multiple_files.rar");
  const std::string stored = releasearchives::FixtureBytes("rar5_stored.rar");
  struct Case {
    const char* what;
    const char* fixture;
    std::string bytes;
    QString message;
  } cases[] = {
      {"links", "rar5_symlink.rar", "", QStringLiteral("软件解压失败，请手动解压update.rar文件")},
      {"truncated", "rar_invalid1.rar", "", QStringLiteral("软件解压失败，请手动解压update.rar文件")},
      {"cut at half", "", fourFiles.substr(0, fourFiles.size() / 2),
       QStringLiteral("软件解压失败，请手动解压update.rar文件")},
      {"a stored byte flipped", "", releasearchives::Flip(stored, stored.size() - 20),
       QStringLiteral("软件解压失败，请手动解压update.rar文件")},
      {"missing", "", "", QStringLiteral("网络异常，下在更新文件失败，请检查网络！")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The copy is removed first because fs::copy_file fails when its target exists.
    fs::remove(root_ / "zq.rar");
    if (server_) server_->Stop();
    Serve(c.fixture, c.bytes);
    auto shown = Run();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.message);
    EXPECT_EQ(ReadBytes(install_ / "file.txt"), "old");
    EXPECT_EQ(ReadBytes(install_ / "test1.bin"), "old");
    EXPECT_FALSE(fs::exists(install_ / "helloworld.txt"));
    EXPECT_EQ(ReadBytes(install_ / "Notice_info.ini"), kStored);
  }
}

TEST_F(UpdaterRoad, UnreachableServiceIsAFailedFetch) {
  // Nothing is expected to listen on port 1 of loopback, and no server is started for this test.
  WriteBytes(install_ / "Company_Info.ini", "[Service_Host]\r\nLine1=http://127.0.0.1:1/\r\n");
  auto shown = Run();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, QStringLiteral("网络异常，请检查网络！"));
  EXPECT_EQ(ReadBytes(install_ / "Notice_info.ini"), kStored);
}

}  // namespace
