#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "login_store.h"
#include "safe_file.h"
#include "secret_service.h"
#include "test_support.h"

namespace {

std::string MakeTempFolder() {
  char tmpl[] = "/tmp/secret_testXXXXXX";
  return std::string(mkdtemp(tmpl));
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

std::string Slurp(const std::string& path) {
  std::string data;
  safefile::ReadFile(path, &data);
  return data;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// An in-memory secret service; while not running it answers nothing.
class FakeService : public secret::SecretService {
 public:
  bool running = true;
  std::map<std::string, std::string> items;
  bool Store(const std::string& key, const std::string& value) override {
    if (running) items[key] = value;
    return running;
  }
  bool Lookup(const std::string& key, std::string* value) override {
    auto it = items.find(key);
    if (!running || it == items.end()) return false;
    *value = it->second;
    return true;
  }
  bool Clear(const std::string& key) override {
    if (running) items.erase(key);
    return running;
  }
};

class LoginStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { base_ = MakeTempFolder(); }
  void TearDown() override { std::system(("rm -rf '" + base_ + "'").c_str()); }
  std::string base_;
};

TEST_F(LoginStoreTest, RoundTripKeepsFieldsAndFilesArePrivate) {
  secret::LoginStore store(base_ + "/cfg/smsdesk");
  EXPECT_FALSE(store.Exists());
  secret::LoginRecord none;
  EXPECT_FALSE(store.Read(&none));

  // GBK bytes, a space at the end and an "=" must come back unchanged.
  const std::string name = "\xd5\xc5\xc8\xfd=a b";
  const std::string pass = "S3cr3t-pa\xd5\xc5ss ";
  ASSERT_TRUE(store.Write({name, pass, "yes"}));
  EXPECT_TRUE(store.Exists());

  secret::LoginRecord got;
  ASSERT_TRUE(store.Read(&got));
  EXPECT_EQ(got.userName, name);
  EXPECT_EQ(got.password, pass);
  EXPECT_EQ(got.remember, "yes");

  EXPECT_EQ(ModeOf(store.RecordPath()), 0600u);
  EXPECT_EQ(ModeOf(store.KeyPath()), 0600u);
  EXPECT_EQ(ModeOf(store.Folder()), 0700u);
  // The password never stands in clear in either file.
  EXPECT_EQ(Slurp(store.RecordPath()).find("S3cr3t"), std::string::npos);
  EXPECT_EQ(Slurp(store.KeyPath()).find("S3cr3t"), std::string::npos);

  // A second store on the same folder (a restart) reads the same record.
  secret::LoginStore again(base_ + "/cfg/smsdesk");
  ASSERT_TRUE(again.Read(&got));
  EXPECT_EQ(got.password, pass);
}

TEST_F(LoginStoreTest, ForgetWritesEmptyValues) {
  secret::LoginStore store(base_);
  ASSERT_TRUE(store.Write({"alice", "pw", "yes"}));
  ASSERT_TRUE(store.Write({"", "", "no"}));
  secret::LoginRecord got{"x", "y", "z"};
  ASSERT_TRUE(store.Read(&got));
  EXPECT_EQ(got.userName, "");
  EXPECT_EQ(got.password, "");
  EXPECT_EQ(got.remember, "no");
}

TEST_F(LoginStoreTest, PasswordThatCannotBeUnsealedReadsEmpty) {
  struct Damage {
    const char* what;
    std::function<void(const secret::LoginStore&)> apply;
  };
  auto editPassLine = [](const secret::LoginStore& s, const std::function<void(std::string*)>& f) {
    std::string data = Slurp(s.RecordPath());
    size_t at = data.find("User_Pass=") + 10;
    size_t end = data.find('\n', at);
    std::string value = data.substr(at, end - at);
    f(&value);
    data.replace(at, end - at, value);
    ASSERT_TRUE(safefile::WriteFile(s.RecordPath(), data));
  };
  const Damage cases[] = {
      {"flipped byte", [&](const secret::LoginStore& s) {
         editPassLine(s, [](std::string* v) { (*v)[30] = (*v)[30] == 'A' ? 'B' : 'A'; });
       }},
      {"cut short", [&](const secret::LoginStore& s) {
         editPassLine(s, [](std::string* v) { v->resize(8); });
       }},
      {"not base64", [&](const secret::LoginStore& s) {
         editPassLine(s, [](std::string* v) { *v = "!!!not base64!!!"; });
       }},
      {"other key", [](const secret::LoginStore& s) {
         ASSERT_TRUE(safefile::WriteFile(s.KeyPath(), std::string(32, 'k')));
       }},
      {"short key", [](const secret::LoginStore& s) {
         ASSERT_TRUE(safefile::WriteFile(s.KeyPath(), "short"));
       }},
      {"key gone", [](const secret::LoginStore& s) { unlink(s.KeyPath().c_str()); }},
  };
  int i = 0;
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    secret::LoginStore store(base_ + "/" + std::to_string(i++));
    ASSERT_TRUE(store.Write({"bob", "a long enough password", "yes"}));
    d.apply(store);
    secret::LoginRecord got;
    ASSERT_TRUE(store.Read(&got));
    EXPECT_EQ(got.password, "");
    EXPECT_EQ(got.userName, "bob");
    EXPECT_EQ(got.remember, "yes");
  }
}

TEST_F(LoginStoreTest, KeyIsKeptAcrossWritesAndEachSealDiffers) {
  secret::LoginStore store(base_);
  ASSERT_TRUE(store.Write({"u", "same", "yes"}));
  std::string key = Slurp(store.KeyPath());
  std::string first = Slurp(store.RecordPath());
  ASSERT_TRUE(store.Write({"u", "same", "yes"}));
  EXPECT_EQ(Slurp(store.KeyPath()), key);
  EXPECT_NE(Slurp(store.RecordPath()), first);  // fresh nonce
  // A damaged key is replaced on the next write, and the new seal reads back.
  ASSERT_TRUE(safefile::WriteFile(store.KeyPath(), "bad"));
  ASSERT_TRUE(store.Write({"u", "again", "yes"}));
  secret::LoginRecord got;
  ASSERT_TRUE(store.Read(&got));
  EXPECT_EQ(got.password, "again");
}

TEST_F(LoginStoreTest, ExistingLooseFileIsTightenedAndLinksAreNotFollowed) {
  secret::LoginStore store(base_);
  { std::ofstream(store.RecordPath()) << "junk\n"; }
  chmod(store.RecordPath().c_str(), 0644);
  ASSERT_TRUE(store.Write({"u", "p", "yes"}));
  EXPECT_EQ(ModeOf(store.RecordPath()), 0600u);

  secret::LoginStore linked(base_ + "/linked");
  ASSERT_EQ(mkdir(linked.Folder().c_str(), 0700), 0);
  const std::string victim = base_ + "/victim";
  { std::ofstream(victim) << "keep"; }
  ASSERT_EQ(symlink(victim.c_str(), linked.RecordPath().c_str()), 0);
  EXPECT_FALSE(linked.Write({"u", "p", "yes"}));
  EXPECT_EQ(Slurp(victim), "keep");
  secret::LoginRecord got;
  EXPECT_FALSE(linked.Read(&got));
  EXPECT_FALSE(linked.Exists());
}

// With a secret service running, the password is kept there: nothing beside the record
// can give it back. Without one, the sealed file is the fallback; the next write with a
// service moves the password there.
TEST_F(LoginStoreTest, PasswordIsKeptByTheSecretServiceWhenOneRuns) {
  auto service = std::make_shared<FakeService>();
  secret::LoginStore store(base_ + "/cfg", service);
  ASSERT_TRUE(store.Write({"alice", "S3cr3t", "yes"}));
  EXPECT_EQ(service->items[store.Folder()], "S3cr3t");
  EXPECT_FALSE(Exists(store.KeyPath())) << "no key beside the record";
  EXPECT_NE(Slurp(store.RecordPath()).find("User_Pass=\n"), std::string::npos) << "no sealed password";
  secret::LoginRecord got;
  ASSERT_TRUE(store.Read(&got));
  EXPECT_EQ(got.password, "S3cr3t");
  EXPECT_EQ(got.userName, "alice");

  // The service is not running at the next start: the name reads, the password does not.
  service->running = false;
  ASSERT_TRUE(store.Read(&got));
  EXPECT_EQ(got.userName, "alice");
  EXPECT_EQ(got.password, "");

  // No service: sealed beside the record, as before.
  ASSERT_TRUE(store.Write({"bob", "pw2", "yes"}));
  EXPECT_TRUE(Exists(store.KeyPath()));
  ASSERT_TRUE(store.Read(&got));
  EXPECT_EQ(got.password, "pw2");
  service->running = true;
  ASSERT_TRUE(store.Write({"bob", "pw2", "yes"}));
  EXPECT_FALSE(Exists(store.KeyPath()));
  EXPECT_EQ(service->items[store.Folder()], "pw2");

  ASSERT_TRUE(store.Write({"", "", "no"}));
  EXPECT_TRUE(service->items.empty()) << "forgetting removes the service's copy";
  ASSERT_TRUE(store.Read(&got));
  EXPECT_EQ(got.password, "");
}

// A forget that cannot be saved is reported, and leaves no password that can be read back.
TEST_F(LoginStoreTest, ForgetThatCannotBeSavedSaysSoAndKeepsNoPassword) {
  auto service = std::make_shared<FakeService>();
  for (bool running : {true, false}) {
    SCOPED_TRACE(running ? "service" : "sealed file");
    service->running = running;
    secret::LoginStore store(base_ + (running ? "/a" : "/b"), service);
    ASSERT_TRUE(store.Write({"alice", "pw", "yes"}));
    std::string err;
    EXPECT_FALSE(testsupport::WithFileSizeLimit(1, [&] { return store.Write({"", "", "no"}, &err); }));
    EXPECT_FALSE(err.empty());
    secret::LoginRecord got;
    ASSERT_TRUE(store.Read(&got));
    EXPECT_EQ(got.password, "");
  }
  // The service keeps the password and cannot remove it: reported too.
  secret::LoginStore store(base_ + "/c", service);
  service->running = true;
  ASSERT_TRUE(store.Write({"alice", "pw", "yes"}));
  service->running = false;
  EXPECT_FALSE(store.Write({"", "", "no"}));
}

TEST_F(LoginStoreTest, FifoInPlaceOfTheRecordIsRefusedAtOnce) {
  secret::LoginStore store(base_, std::make_shared<FakeService>());
  ASSERT_TRUE(testsupport::MakeFifo(store.RecordPath()));
  bool read = true;
  secret::LoginRecord got;
  EXPECT_TRUE(testsupport::ReturnsDespiteFifo(store.RecordPath(), [&] { read = store.Read(&got); }));
  EXPECT_FALSE(read);
}

// The real service on a private session bus with its own keyring, where both can be
// started; skipped elsewhere (CI has none).
class PrivateKeyring {
 public:
  PrivateKeyring() {
    char tmpl[] = "/tmp/keyring_testXXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    // The system's session bus set-up, listening in our folder and starting no services.
    std::string text;
    if (!safefile::ReadFile("/usr/share/dbus-1/session.conf", &text)) return;
    const std::string listen = "<listen>unix:tmpdir=/tmp</listen>", dirs = "<standard_session_servicedirs />";
    if (text.find(listen) == std::string::npos || text.find(dirs) == std::string::npos) return;
    text.replace(text.find(listen), listen.size(), "<listen>unix:dir=" + dir_ + "</listen>");
    text.erase(text.find(dirs), dirs.size());
    const std::string conf = dir_ + "/bus.conf";
    if (!safefile::WriteFile(conf, text)) return;
    FILE* p = popen(("dbus-daemon --config-file=" + conf +
                     " --fork --print-address=1 --print-pid=1 2>/dev/null").c_str(), "r");
    if (!p) return;
    char line[512];
    std::string address, pid;
    if (fgets(line, sizeof line, p)) address = line;
    if (fgets(line, sizeof line, p)) pid = line;
    pclose(p);
    while (!address.empty() && address.back() == '\n') address.pop_back();
    busPid_ = std::atoi(pid.c_str());
    if (address.empty() || busPid_ <= 0) return;
    mkdir((dir_ + "/run").c_str(), 0700);
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    int in[2];
    if (pipe(in) != 0) return;
    keyringPid_ = fork();
    if (keyringPid_ == 0) {
      dup2(in[0], 0);
      close(in[1]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--unlock",
             "--components=secrets", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    if (write(in[1], "pw", 2) != 2) keyringPid_ = -1;
    close(in[1]);
  }
  ~PrivateKeyring() {
    if (keyringPid_ > 0) {
      kill(keyringPid_, SIGTERM);
      waitpid(keyringPid_, nullptr, 0);
    }
    if (busPid_ > 0) kill(busPid_, SIGTERM);
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // True once the service answers on the private bus within a few seconds. A service
  // that hangs instead is stopped, which ends the call.
  bool Ready(secret::SecretService& s) {
    if (keyringPid_ <= 0) return false;
    std::atomic<int> state{0};  // 0 probing, 1 ready, 2 not
    std::thread probe([&] {
      for (int i = 0; i < 50; ++i) {
        if (s.Store("probe", "x")) {
          state = s.Clear("probe") ? 1 : 2;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      state = 2;
    });
    for (int i = 0; i < 100 && state == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (state == 0) {
      kill(keyringPid_, SIGKILL);
      waitpid(keyringPid_, nullptr, 0);
      keyringPid_ = -1;
    }
    probe.join();
    return state == 1;
  }

 private:
  std::string dir_;
  int busPid_ = -1;
  pid_t keyringPid_ = -1;
};

TEST_F(LoginStoreTest, DesktopServiceKeepsThePassword) {
  PrivateKeyring keyring;
  auto service = secret::DesktopSecretService();
  if (!keyring.Ready(*service)) GTEST_SKIP() << "no private session bus and keyring here";
  const std::string pass("pa\xd5\xc5ss\0word", 11);  // GBK and a zero byte come back whole
  secret::LoginStore store(base_ + "/cfg", service);
  ASSERT_TRUE(store.Write({"alice", pass, "yes"}));
  EXPECT_FALSE(Exists(store.KeyPath()));
  secret::LoginRecord got;
  ASSERT_TRUE(store.Read(&got));
  EXPECT_EQ(got.password, pass);
  std::string direct;
  ASSERT_TRUE(service->Lookup(store.Folder(), &direct));
  ASSERT_TRUE(store.Write({"", "", "no"}));
  EXPECT_FALSE(service->Lookup(store.Folder(), &direct));
}

TEST(LoginStoreFolder, FollowsXdgConfigHomeThenHome) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const char* oldHome = std::getenv("HOME");
  std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  setenv("XDG_CONFIG_HOME", "/tmp/xdgcfg", 1);
  EXPECT_EQ(secret::DefaultFolder(), "/tmp/xdgcfg/smsdesk");
  EXPECT_EQ(secret::LoginStore().Folder(), "/tmp/xdgcfg/smsdesk");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(secret::DefaultFolder(), "/home/someone/.config/smsdesk");
  setenv("XDG_CONFIG_HOME", "relative/path", 1);  // not absolute: ignored
  EXPECT_EQ(secret::DefaultFolder(), "/home/someone/.config/smsdesk");
  unsetenv("HOME");  // never a shared folder such as /tmp: the user database's home
  const passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(secret::DefaultFolder(), std::string(pw->pw_dir) + "/.config/smsdesk");
  // Without any folder nothing is written or read.
  secret::LoginStore nowhere{std::string()};
  EXPECT_FALSE(nowhere.Write({"u", "p", "yes"}));
  EXPECT_FALSE(nowhere.Exists());
  if (oldXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
  if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

}  // namespace
