// Starting, listing and ending processes. Every process ended here is a helper started by
// the test under a name made for it; nothing else is ever named.
#include "process.h"
#include "temp_folder.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char kRoleVar[] = "PROCESS_TEST_ROLE";

bool Alive(pid_t pid) {
  std::error_code ec;
  return !fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).empty();
}

// Whether pid becomes alive (or ends) within half a minute.
bool WaitFor(bool want, pid_t pid) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Alive(pid) != want && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return Alive(pid) == want;
}

class ProcessEnding : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.Valid());
    fs::create_directories(dir_ / "a");
    fs::create_directories(dir_ / "b");
    name_ = "ptsleep" + std::to_string(getpid());
  }
  void TearDown() override {
    for (pid_t p : started_)
      if (Alive(p)) kill(p, SIGKILL);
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
  testsupport::TempFolder tmp_{"process_test"};
  const fs::path dir_ = tmp_.Path();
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
  testsupport::TempFolder tmp{"process_test"};
  const fs::path marker = tmp / "marker";
  pid_t pid = 0;
  ASSERT_TRUE(proc::Start({"/bin/echo", "x; touch " + marker.string()}, nullptr, &pid));
  WaitFor(false, pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(marker));
}

// A child leads a process group of its own; ending it ends the group, and so what the child
// started too.
TEST(ProcessChild, EndingTheChildEndsItsGroup) {
  testsupport::TempFolder tmp{"process_test"};
  const fs::path pidFile = tmp / "grandchild";
  proc::Child child;
  std::string error;
  ASSERT_TRUE(child.Start({"/bin/sh", "-c", "/bin/sleep 30 & echo $! > \"$0.new\" && mv \"$0.new\" \"$0\"; exec /bin/sleep 30",
                           pidFile.string()},
                          {}, &error))
      << error;
  const pid_t leader = child.Pid();
  ASSERT_GT(leader, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(pidFile) && std::chrono::steady_clock::now() < until)  // moved in whole
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const pid_t grandchild = static_cast<pid_t>(std::atoi(testsupport::ReadBytes(pidFile).c_str()));
  ASSERT_GT(grandchild, 0);
  EXPECT_EQ(getpgid(leader), leader);
  EXPECT_EQ(getpgid(grandchild), leader);
  EXPECT_NE(getpgid(0), leader);
  child.End();
  EXPECT_EQ(child.Pid(), 0);
  EXPECT_TRUE(WIFSIGNALED(child.Status()) && WTERMSIG(child.Status()) == SIGKILL);
  EXPECT_TRUE(testsupport::ProcessEnds(grandchild)) << "what the child started ends with it";
}

// The child starts with every signal at its default and none blocked, whatever the caller
// ignores or blocks: here a shell that sends itself SIGTERM ends by it.
TEST(ProcessChild, SignalsStartAtTheirDefaults) {
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  const struct {
    const char* name;
    std::function<void()> set, undo;
  } cases[] = {
      {"ignored", [] { signal(SIGTERM, SIG_IGN); }, [] { signal(SIGTERM, SIG_DFL); }},
      {"blocked", [&] { pthread_sigmask(SIG_BLOCK, &term, nullptr); },
       [&] { pthread_sigmask(SIG_UNBLOCK, &term, nullptr); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    k.set();
    proc::Child child;
    std::string error;
    const bool started = child.Start({"/bin/sh", "-c", "kill -TERM $$; exit 3"}, {}, &error);
    k.undo();
    ASSERT_TRUE(started) << error;
    ASSERT_TRUE(child.WaitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(20)));
    EXPECT_TRUE(WIFSIGNALED(child.Status()) && WTERMSIG(child.Status()) == SIGTERM) << child.Status();
    EXPECT_EQ(child.ExitCode(), -1);
  }
}

// A caller started with SIGCHLD ignored (kept across exec from its launcher), or told not to
// keep ended children, still reads its children's ends.
TEST(ProcessChild, EndsAreReadWhateverTheCallersSigchld) {
  const struct {
    const char* name;
    void (*handler)(int);
    int flags;
  } cases[] = {{"ignored", SIG_IGN, 0}, {"no zombies", SIG_DFL, SA_NOCLDWAIT}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    struct sigaction sa {};
    sa.sa_handler = k.handler;
    sa.sa_flags = k.flags;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGCHLD, &sa, nullptr), 0);
    proc::Child child;
    std::string error;
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "exit 7"}, {}, &error)) << error;
    ASSERT_TRUE(child.WaitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(20)));
    EXPECT_EQ(child.ExitCode(), 7);

    ASSERT_EQ(sigaction(SIGCHLD, &sa, nullptr), 0);
    std::promise<int> code;
    ASSERT_TRUE(proc::Start({"/bin/sh", "-c", "exit 5"}, &error, nullptr, [&](int c) { code.set_value(c); })) << error;
    auto got = code.get_future();
    ASSERT_EQ(got.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(got.get(), 5);
  }
  signal(SIGCHLD, SIG_DFL);
}

// A program is a full path, or a name looked up in PATH when asked: never a file of the
// current folder.
TEST(ProcessChild, NeverRunsAProgramOfTheCurrentFolder) {
  testsupport::TempFolder tmp{"process_test"};
  testsupport::WriteScript(tmp / "helper", ": > ran");
  const fs::path before = fs::current_path();
  fs::current_path(tmp.Path());
  for (const char* name : {"helper", "./helper"}) {
    SCOPED_TRACE(name);
    proc::Child child;
    std::string error;
    EXPECT_FALSE(child.Start({name}, {}, &error));
    EXPECT_NE(error.find("not a full path"), std::string::npos) << error;
    proc::ChildOptions lookUp;
    lookUp.searchPath = true;
    if (std::string(name).find('/') != std::string::npos) {
      EXPECT_FALSE(child.Start({name}, lookUp, &error));
    }
  }
  fs::current_path(before);
  EXPECT_FALSE(fs::exists(tmp / "ran"));
  proc::Child child;
  proc::ChildOptions lookUp;
  lookUp.searchPath = true;
  std::string error;
  ASSERT_TRUE(child.Start({"true"}, lookUp, &error)) << error;
  child.Wait();
  EXPECT_EQ(child.ExitCode(), 0);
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

// Runs only inside the copies of this test program that the tests below start:
// "sleep" waits to be ended; "others:NAME" ends the other processes named NAME and exits
// with their count; "self:NAME" ends them, then itself.
TEST(ProcessHelper, EndOthersThenSelf) {
  const char* role = std::getenv(kRoleVar);
  if (!role) GTEST_SKIP() << "helper role only";
  const std::string r = role;
  if (r == "sleep") {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    std::_Exit(101);
  }
  if (r.rfind("others:", 0) == 0) std::_Exit(proc::EndOthersNamed(r.substr(7)));
  proc::EndOthersThenSelf(r.substr(5));
  std::_Exit(100);  // reached only when the process was not ended
}

// Starts the copy of this test program at exe (made when missing) with the given role.
pid_t StartCopy(const fs::path& exe, const std::string& roleValue) {
  if (!fs::exists(exe)) fs::copy_file(fs::read_symlink("/proc/self/exe"), exe);
  std::string role = std::string(kRoleVar) + "=" + roleValue;
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(role.data());
  env.push_back(nullptr);
  std::string filter = "--gtest_filter=ProcessHelper.EndOthersThenSelf";
  std::string path = exe.string();
  char* argv[] = {path.data(), filter.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, env.data()) != 0) return -1;
  return pid;
}

// Runs the copy at exe with the given role and returns its exit status.
int RunCopy(const fs::path& exe, const std::string& roleValue) {
  pid_t pid = StartCopy(exe, roleValue);
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -2;
  return WEXITSTATUS(status);
}

class ProcessEndingCopies : public ProcessEnding {
 protected:
  void TearDown() override {
    for (pid_t p : copies_)
      if (Alive(p)) kill(p, SIGKILL);
    for (pid_t p : copies_) waitpid(p, nullptr, 0);
    ProcessEnding::TearDown();
  }
  // A running copy of this program at dir/sub/name, waiting to be ended.
  pid_t Install(const std::string& sub, const std::string& name) {
    pid_t pid = StartCopy(dir_ / sub / name, "sleep");
    EXPECT_GT(pid, 0);
    EXPECT_TRUE(WaitFor(true, pid));
    copies_.push_back(pid);
    return pid;
  }
  // Reaped here, so that an ended copy does not linger as a zombie.
  bool Ended(pid_t pid) {
    for (int i = 0; i < 3000; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool Running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }
  std::vector<pid_t> copies_;
};

TEST_F(ProcessEndingCopies, EndsOnlyThisInstallationsFileOfThatName) {
  // Folder b is the installation of the copies that do the ending.
  pid_t same = Install("b", name_);
  pid_t otherInstall = Install("a", name_);  // same name, another folder
  pid_t longer = StartSleeper("b", name_ + "x");
  pid_t shorter = StartSleeper("b", name_.substr(0, name_.size() - 1));
  // A running copy whose file was replaced since it started, as an upgrade does.
  pid_t replaced = Install("b", name_ + "r");
  fs::remove(dir_ / "b" / (name_ + "r"));
  fs::copy_file("/bin/true", dir_ / "b" / (name_ + "r"));

  const fs::path ender = dir_ / "b" / name_;
  const std::string wrong[] = {"", "/", ".", "..", ender.string(), name_ + ".", name_.substr(1), name_ + " "};
  for (const std::string& w : wrong) EXPECT_EQ(RunCopy(ender, "others:" + w), 0) << "'" << w << "'";
  for (pid_t p : {same, otherInstall, replaced}) EXPECT_TRUE(Running(p));
  for (pid_t p : {longer, shorter}) EXPECT_TRUE(Alive(p));

  EXPECT_EQ(RunCopy(ender, "others:" + name_), 1);
  EXPECT_TRUE(Ended(same));
  EXPECT_EQ(RunCopy(ender, "others:" + name_ + "r"), 1);
  EXPECT_TRUE(Ended(replaced));
  EXPECT_TRUE(Running(otherInstall)) << "another installation's program is left alone";
  EXPECT_TRUE(Alive(longer));
  EXPECT_TRUE(Alive(shorter));
  EXPECT_EQ(RunCopy(ender, "others:" + name_), 0) << "nothing left to end";
}

TEST_F(ProcessEnding, EndingSelfWithAnotherNameReturns) {
  pid_t a = StartSleeper("a", name_);
  proc::EndOthersThenSelf(name_);  // this test program lives elsewhere under another name
  EXPECT_TRUE(Alive(a));
}

TEST_F(ProcessEndingCopies, EndsTheOthersThenItselfWithExitCodeZero) {
  pid_t sibling = Install("b", name_);
  pid_t elsewhere = Install("a", name_);
  EXPECT_EQ(RunCopy(dir_ / "b" / name_, "self:" + name_), 0);
  EXPECT_TRUE(Ended(sibling));
  EXPECT_TRUE(Running(elsewhere));
}

}  // namespace
