// A first start of the installed client under a window manager, against the stand-in
// service, by the keyboard alone: the release notice comes up above the login window with
// the focus, Return closes it, and the account typed into the login window logs in.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gbk.h"
#include "safe_file.h"
#include "standin_process.h"
#include "test_support.h"
#include "x_session.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string G(const char* utf8) {
  std::string out;
  gbk::FromUtf8(utf8, &out);
  return out;
}

const char kCaption[] = "Zelqua短信彩信群发平台";

// The installed folder, as `cmake --install` lays it out for the client: the program and
// the shipped data, with the service address of the stand-in.
bool Install(const fs::path& dir, const std::string& base) {
  std::error_code ec;
  fs::copy(SUITE_SOURCE_DIR "/data", dir, fs::copy_options::recursive, ec);
  if (ec) return false;
  fs::remove(dir / "CMakeLists.txt", ec);
  fs::copy_file(SUITE_BINARY_DIR "/client/smsdesk", dir / "smsdesk", ec);
  if (ec) return false;
  return safefile::WriteFile((dir / "Company_Info.ini").string(),
                             G("[Create_Form_Caption]\r\nCaption=") + G(kCaption) +
                                 "\r\n[Create_Skin]\r\nSkin_index=-1\r\nSkin_name=\r\n[Create_Line]\r\n"
                                 "line_index=-1\r\nline_name=x\r\n[showNotic]\r\nboo=show\r\n[Service_Host]\r\n"
                                 "Line1=" + base + "\r\nLine2=" + base + "\r\n");
}

// The client as its own process; ended when the test ends.
class Client {
 public:
  bool Start(const fs::path& exe, const fs::path& home) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    const std::string path = exe.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    return posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) == 0;
  }
  bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  ~Client() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 1000 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(20000);
    if (kill(pid_, SIGKILL) == 0) waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

// The shown windows whose title matches name (a regular expression).
std::vector<unsigned long> Shown(testsupport::XSession& x, const std::string& name) {
  std::string out;
  std::vector<unsigned long> ids;
  x.XDo({"search", "--onlyvisible", "--name", name}, &out);
  for (size_t at = 0; at < out.size();) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    if (end > at) ids.push_back(std::strtoul(out.c_str() + at, nullptr, 10));
    at = end + 1;
  }
  return ids;
}

int Width(testsupport::XSession& x, unsigned long id) {
  std::string out;
  if (!x.XDo({"getwindowgeometry", std::to_string(id)}, &out)) return 0;
  const size_t at = out.find("Geometry: ");
  return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 10);
}

// Position of id in the window manager's stacking, from the bottom; -1 when not there.
int Level(testsupport::XSession& x, unsigned long id) {
  const std::vector<unsigned long> ids = x.Stacking();
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == id) return static_cast<int>(i);
  return -1;
}

TEST(FirstStart, NoticeOnTopReturnClosesItAndTheKeyboardLogsIn) {
  testsupport::XSession& x = testsupport::XSession::Get(true);
  if (!x.Ready()) GTEST_SKIP() << x.Why();
  static int argc = 1;
  static char name[] = "first_start_x_test";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const fs::path root = dir.path().toStdString();
  const fs::path notice = root / "message.txt";
  ASSERT_TRUE(safefile::WriteFile(notice.string(), G("Version=6.8\r\nNotice=20270101\r\nmmstosms=5\r\n"
                                                     "Noticecontent=欢迎首次使用|请先登录\r\n")));
  testsupport::Standin standin;
  ASSERT_TRUE(standin.Start(QStringLiteral(SUITE_SOURCE_DIR "/tools/standin/seed.ini"),
                            {QStringLiteral("--notice"), QString::fromStdString(notice.string())}));
  ASSERT_TRUE(fs::create_directories(root / "install"));
  ASSERT_TRUE(Install(root / "install", standin.Base()));
  Client client;
  ASSERT_TRUE(client.Start(root / "install" / "smsdesk", root / "home"));

  // The notice, about a second after start, above the login window and with the keyboard.
  std::vector<unsigned long> noticeWindow, login;
  ASSERT_TRUE(testsupport::SpinUntil([&] {
    noticeWindow = Shown(x, "^系统公告$");
    return !noticeWindow.empty();
  }, 20000)) << "no notice window";
  login = Shown(x, std::string("^") + kCaption + "$");
  ASSERT_EQ(login.size(), 1u) << "the login window alone";
  // Focused a moment after it shows; a busy machine makes the moment long.
  EXPECT_TRUE(testsupport::SpinUntil([&] { return x.FocusedWindow() == noticeWindow[0]; }))
      << "the notice has the keyboard";
  x.Screenshot(testsupport::GrabPath("x_first_start_notice.png").toStdString());
  EXPECT_GT(Level(x, noticeWindow[0]), Level(x, login[0])) << "the notice is stacked above the login window";

  ASSERT_TRUE(x.Key("Return"));
  ASSERT_TRUE(testsupport::SpinUntil([&] { return Shown(x, "^系统公告$").empty(); })) << "Return closed the notice";
  ASSERT_TRUE(testsupport::SpinUntil([&] { return x.FocusedWindow() == login[0]; })) << "the keys went back to the login window";

  ASSERT_TRUE(x.Type("demo"));
  ASSERT_TRUE(x.Key("Tab"));
  ASSERT_TRUE(x.Type("demo123"));
  x.Screenshot(testsupport::GrabPath("x_first_start_typed.png").toStdString());
  ASSERT_TRUE(x.Key("Return"));

  // Connected: the login window gives way to the main window, and no box says otherwise.
  std::vector<unsigned long> main;
  ASSERT_TRUE(testsupport::SpinUntil([&] {
    main = Shown(x, std::string("^") + kCaption + "$");
    return main.size() == 1 && main[0] != login[0] && Width(x, main[0]) == 717;
  }, 20000)) << "no main window";
  testsupport::SpinFor(500);
  x.Screenshot(testsupport::GrabPath("x_first_start_logged_in.png").toStdString());
  EXPECT_TRUE(Shown(x, "^(提醒|提示)$").empty()) << "a message came up";
  EXPECT_TRUE(Shown(x, "^请稍候$").empty());
  EXPECT_TRUE(client.Running());
}

}  // namespace
