// Starting, listing and ending processes. Every process ended here is a helper started by
// the test under a name made for it; nothing else is ever named.
#include "process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char kRoleVar[] = "PROCESS_TEST_ROLE";

bool Alive(pid_t pid) {
  std::error_code ec;
  return !fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).empty();
}

bool WaitFor(bool want, pid_t pid) {
  for (int i = 0; i < 300 && Alive(pid) != want; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return Alive(pid) == want;
}

class ProcessEnding : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("process_test_" + std::to_string(getpid()));
    fs::create_directories(dir_ / "a");
    fs::create_directories(dir_ / "b");
    name_ = "ptsleep" + std::to_string(getpid());
  }
  void TearDown() override {
    for (pid_t p : started_)
      if (Alive(p)) kill(p, SIGKILL);
    fs::remove_all(dir_);
  }
  // A copy of sleep under the given folder and name, started for 30 seconds.
  pid_t StartSleeper(const std::string& sub, const std::string& name) {
    fs::path exe = dir_ / sub / name;
    if (!fs::exists(exe)) fs::copy_file("/bin/sleep", exe);
    pid_t pid = 0;
    std::string error;
    EXPECT_TRUE(proc::Start({exe.string(), "30"}, &error, &pid)) << error;
    EXPECT_TRUE(WaitFor(true, pid));
    started_.push_back(pid);
    return pid;
  }
  fs::path dir_;
  std::string name_;
  std::vector<pid_t> started_;
};

TEST(ProcessStart, ReportsWhetherTheProgramStarted) {
  std::string error;
  EXPECT_FALSE(proc::Start({}, &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(proc::Start({"/nonexistent/program"}, &error));
  EXPECT_NE(error.find("/nonexistent/program"), std::string::npos);
  EXPECT_FALSE(proc::Start({"no-such-program-on-the-path-x7"}));
  pid_t pid = 0;
  EXPECT_TRUE(proc::Start({"true"}, &error, &pid)) << "looked up in PATH: " << error;
  EXPECT_GT(pid, 0);
  EXPECT_FALSE(proc::OpenWithDesktop(""));
}

TEST(ProcessStart, ArgumentsAreNotReadByAShell) {
  const fs::path marker = fs::temp_directory_path() / ("process_test_marker_" + std::to_string(getpid()));
  fs::remove(marker);
  pid_t pid = 0;
  ASSERT_TRUE(proc::Start({"/bin/echo", "x; touch " + marker.string()}, nullptr, &pid));
  WaitFor(false, pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(marker));
}

TEST(ProcessList, HoldsThisProcessWithItsExecutableAndUser) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  bool found = false;
  for (const proc::ProcessInfo& p : proc::ListProcesses()) {
    if (p.pid != getpid()) continue;
    found = true;
    EXPECT_EQ(p.exe, self);
    EXPECT_EQ(p.uid, getuid());
  }
  EXPECT_TRUE(found);
}

TEST(ProcessList, ExecutableBaseName) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/sms/smsdesk", "smsdesk"},
      {"/opt/sms/smsdesk (deleted)", "smsdesk"},
      {"smsdesk", "smsdesk"},
      {"/opt/sms/", ""},
      {"", ""},
  };
  for (const auto& [path, base] : cases) EXPECT_EQ(proc::ExecutableBaseName(path), base) << path;
}

TEST_F(ProcessEnding, EndsEveryProcessOfThatNameAndNothingElse) {
  pid_t a = StartSleeper("a", name_);
  pid_t b = StartSleeper("b", name_);  // another file, same name
  pid_t longer = StartSleeper("a", name_ + "x");
  pid_t shorter = StartSleeper("a", name_.substr(0, name_.size() - 1));

  const std::string wrong[] = {"", "/", ".", (dir_ / "a" / name_).string(), name_ + ".", name_.substr(1),
                               name_ + " "};
  for (const std::string& w : wrong) EXPECT_EQ(proc::EndOthersNamed(w), 0) << "'" << w << "'";
  for (pid_t p : {a, b, longer, shorter}) EXPECT_TRUE(Alive(p));

  EXPECT_EQ(proc::EndOthersNamed(name_), 2);
  EXPECT_TRUE(WaitFor(false, a));
  EXPECT_TRUE(WaitFor(false, b));
  EXPECT_TRUE(Alive(longer));
  EXPECT_TRUE(Alive(shorter));
  EXPECT_EQ(proc::EndOthersNamed(name_), 0) << "nothing left to end";
}

TEST_F(ProcessEnding, EndingSelfWithAnotherNameReturns) {
  pid_t a = StartSleeper("a", name_);
  proc::EndOthersThenSelf(name_);  // this test program has another name, so it goes on
  EXPECT_TRUE(WaitFor(false, a));
}

// Runs only inside the copy started by the test below: ends the sleepers, then itself.
TEST(ProcessHelper, EndOthersThenSelf) {
  const char* role = std::getenv(kRoleVar);
  if (!role) GTEST_SKIP() << "helper role only";
  proc::EndOthersThenSelf(role);
  std::_Exit(3);  // reached only when the process was not ended
}

TEST_F(ProcessEnding, EndsTheOthersThenItselfWithExitCodeZero) {
  pid_t sleeper = StartSleeper("a", name_);
  // A copy of this test program with the same name as the sleeper, in another folder.
  const fs::path copy = dir_ / "b" / name_;
  fs::copy_file(fs::read_symlink("/proc/self/exe"), copy);
  std::string role = std::string(kRoleVar) + "=" + name_;
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(role.data());
  env.push_back(nullptr);
  std::string filter = "--gtest_filter=ProcessHelper.EndOthersThenSelf";
  std::string exe = copy.string();
  char* argv[] = {exe.data(), filter.data(), nullptr};
  pid_t helper = 0;
  ASSERT_EQ(posix_spawn(&helper, exe.c_str(), nullptr, nullptr, argv, env.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(helper, &status, 0), helper);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(WaitFor(false, sleeper));
}

}  // namespace
