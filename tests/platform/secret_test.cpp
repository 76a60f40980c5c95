#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "login_store.h"
#include "safe_file.h"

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
