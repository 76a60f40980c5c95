// Where the session has no message bus, nothing starts one: neither the secret service
// nor the programs (Qt's platform integration) leave a bus or a keyring daemon behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "safe_file.h"
#include "event_spin.h"
#include "secret_service.h"
#include "session_bus.h"
#include "temp_folder.h"
#include "test_support.h"
#include "x_session.h"

// The test process's environment, copied by Program into each child's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

const char kAddress[] = "DBUS_SESSION_BUS_ADDRESS";
const char kRuntime[] = "XDG_RUNTIME_DIR";

// A null value unsets the variable instead of setting it to an empty string.
void SetOrUnset(const char* name, const char* value) {
  if (value) setenv(name, value, 1);
  else unsetenv(name);
}

// The running processes whose environment holds marker ("NAME=value"): what a program
// given it started, and what those started in turn. Each as "pid name".
std::vector<std::string> Marked(const std::string& marker) {
  std::vector<std::string> found;
  for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
    const std::string pid = e.path().filename();
    // Entries such as "self" are not process IDs and are skipped.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "environ", std::ios::binary);
    // Each /proc environ is NUL-separated; one that cannot be read gives an empty string and is
    // skipped.
    const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The marker must be followed by a NUL, so a process holding SUITE_BUS_PROBE=1-10 is not
    // matched by the marker SUITE_BUS_PROBE=1-1.
    if (("\0" + env).find(std::string("\0", 1) + marker + std::string("\0", 1)) == std::string::npos) continue;
    std::ifstream comm(e.path() / "comm");
    std::string name;
    std::getline(comm, name);
    found.push_back(pid + " " + name);
  }
  return found;
}

// Ends what Marked found (started by this test's programs), so that nothing stays.
void End(const std::vector<std::string>& processes) {
  // atoi reads the leading PID of each "pid name" entry; SIGKILL gives no process a chance to
  // linger.
  for (const std::string& p : processes) kill(std::atoi(p.c_str()), SIGKILL);
}

std::string Joined(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += s + "; ";
  return out;
}

// A bus counts as present when the address variable is set to anything other than empty or
// "disabled:", even a path that does not exist, or, when it is unset or empty, when the runtime
// folder holds a socket named "bus"; a regular file of that name does not count.
TEST(SessionBus, ToldFromTheAddressOrTheRuntimeFolderAlone) {
  testsupport::TempFolder dir("session_bus_test");
  const fs::path withSocket = dir.Path() / "socket", withFile = dir.Path() / "file";
  fs::create_directories(withSocket);
  fs::create_directories(withFile);
  ASSERT_TRUE(safefile::WriteFile((withFile / "bus").string(), "not a socket"));
  // Binding creates the socket file withSocket/bus; addr is zeroed and strncpy leaves room for the
  // terminating NUL.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, (withSocket / "bus").c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  const struct {
    const char* address;  // null: unset
    std::string runtime;  // empty: unset
    bool exists;
  } cases[] = {
      {nullptr, "", false},
      {nullptr, dir.Path().string(), false},
      {nullptr, withFile.string(), false},
      {nullptr, withSocket.string(), true},
      {"", withSocket.string(), true},
      {"", "", false},
      {"disabled:", withSocket.string(), false},
      {"unix:path=/nowhere/bus", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address ? c.address : "(unset)") + " " + c.runtime);
    SetOrUnset(kAddress, c.address);
    SetOrUnset(kRuntime, c.runtime.empty() ? nullptr : c.runtime.c_str());
    EXPECT_EQ(bus::SessionBusExists(), c.exists);
    // After NeverAutolaunch the answer must be unchanged; the address stays as it was where a bus
    // exists and becomes "disabled:" everywhere else.
    bus::NeverAutolaunch();
    EXPECT_EQ(bus::SessionBusExists(), c.exists) << "after NeverAutolaunch";
    const char* now = std::getenv(kAddress);
    if (c.exists) EXPECT_EQ(std::string(now ? now : "(unset)"), std::string(c.address ? c.address : "(unset)"));
    else EXPECT_STREQ(now, "disabled:");
  }
  close(fd);
}

TEST(SessionBus, SecretServiceWithoutABusLoadsNothingAndStartsNothing) {
  testsupport::TempFolder runtime("session_bus_test");
  // The PID in the marker keeps concurrent runs from matching each other's processes.
  const std::string marker = "SUITE_BUS_PROBE=service-" + std::to_string(getpid());
  unsetenv(kAddress);
  setenv(kRuntime, runtime.Path().c_str(), 1);
  // putenv keeps a pointer to marker's buffer, so marker must outlive the variable; it is removed
  // below before marker goes out of scope.
  putenv(const_cast<char*>(marker.c_str()));
  auto service = secret::DesktopSecretService();
  std::string got;
  EXPECT_EQ(service->Lookup("/some/folder", &got), secret::Answer::kNoService);
  EXPECT_EQ(service->Store("/some/folder", "pw"), secret::Answer::kNoService);
  EXPECT_EQ(service->Clear("/some/folder"), secret::Answer::kNoService);
  EXPECT_FALSE(testsupport::Mapped("libsecret")) << "decided before the library is loaded";
  // Anything started after putenv inherits the marker, so any match was started by this process or
  // its children.
  const std::vector<std::string> left = Marked(marker);
  EXPECT_TRUE(left.empty()) << Joined(left);
  End(left);
  unsetenv("SUITE_BUS_PROBE");
}

// A program of this build as its own process, in an environment without a session bus.
class Program {
 public:
  // The bus address, runtime folder, HOME and XDG_CONFIG_HOME are dropped and replaced by folders
  // under home; the marker is appended last.
  Program(const std::string& exe, const fs::path& home, const std::string& marker) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      const std::string name = v.substr(0, v.find('='));
      if (name != kAddress && name != kRuntime && name != "HOME" && name != "XDG_CONFIG_HOME") env.push_back(v);
    }
    env.push_back("HOME=" + (home / "home").string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back(std::string(kRuntime) + "=" + (home / "runtime").string());
    env.push_back(marker);
    std::vector<char*> envp;
    // envp points into env's strings, which must stay alive until posix_spawn has returned.
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    // A failed spawn leaves pid_ at -1, which the test checks and End ignores.
    if (posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
  }
  // Ending in the destructor stops the child even when an assertion leaves the test early.
  ~Program() { End(); }
  pid_t Pid() const { return pid_; }
  // Ends it and waits until it is gone.
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Polls up to 500 times at 10 ms, about 5 s, for the child to exit after SIGTERM.
    for (int i = 0; i < 500 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(10000);
    // kill succeeds only while the child is still unreaped, in which case it is killed and then
    // reaped.
    if (kill(pid_, SIGKILL) == 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

TEST(SessionBus, ProgramsWithoutABusLeaveNoBusOrKeyringBehind) {
  testsupport::XSession& x = testsupport::XSession::Get(false);
  if (!x.Ready()) GTEST_SKIP() << x.Why();
  // These are static because QCoreApplication keeps references to argc and argv for as long as it
  // exists.
  static int argc = 1;
  static char name[] = "session_bus_test";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  const char* programs[] = {"/client/smsdesk", "/updater/Aptrove", "/composer/Vexorin"};
  int n = 0;
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    testsupport::TempFolder home("session_bus_test");
    for (const char* sub : {"home", "config/smsdesk", "runtime"}) fs::create_directories(home.Path() / sub);
    // The runtime folder is made accessible to its owner only.
    fs::permissions(home.Path() / "runtime", fs::perms::owner_all);
    // A login whose password the keyring keeps: the client asks the keyring at start.
    const fs::path record = home.Path() / "config/smsdesk/login";
    // The password field is empty and the record names the service as its keeper, so the client
    // asks the keyring at start.
    ASSERT_TRUE(safefile::WriteFile(record.string(), "User_Name=YWxpY2U=\nUser_Pass=\nUser_Boo=eWVz\nUser_Secret=service\n"));
    fs::permissions(record, fs::perms::owner_read | fs::perms::owner_write);
    const std::string marker = "SUITE_BUS_PROBE=" + std::to_string(getpid()) + "-" + std::to_string(n++);

    Program p(std::string(SUITE_BINARY_DIR) + program, home.Path(), marker);
    ASSERT_GT(p.Pid(), 0);
    // Its first window mapped: Qt's platform integration is up.
    EXPECT_TRUE(testsupport::SpinUntil([&] { return x.XDo({"search", "--onlyvisible", "--pid", std::to_string(p.Pid())}); },
                            60000))
        << "no window";
    // The program is ended before the scan, so only processes that outlive it carry the marker.
    p.End();
    const std::vector<std::string> left = Marked(marker);
    EXPECT_TRUE(left.empty()) << "left running: " << Joined(left);
    End(left);
  }
}

}  // namespace
