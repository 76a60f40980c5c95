#include <gtest/gtest.h>
#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

#include "login_keeper.h"
#include "login_store.h"
#include "private_keyring.h"
#include "safe_file.h"
#include "secret_service.h"
#include "temp_folder.h"
#include "event_spin.h"
#include "test_support.h"

namespace {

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

using secret::Answer;

// An in-memory secret service, called from the secret-service thread. While it is not
// running it answers nothing; while its keyring is locked it takes and gives nothing.
class FakeService : public secret::SecretService {
 public:
  Answer Store(const std::string& key, const std::string& value) override {
    Wait();
    std::lock_guard<std::mutex> lock(mutex);
    if (Refused() != Answer::kDone) return Refused();
    items[key] = value;
    return Answer::kDone;
  }
  Answer Lookup(const std::string& key, std::string* value) override {
    Wait();
    std::lock_guard<std::mutex> lock(mutex);
    if (Refused() != Answer::kDone) return Refused();
    auto it = items.find(key);
    if (it == items.end()) return Answer::kNotFound;
    *value = it->second;
    return Answer::kDone;
  }
  Answer Clear(const std::string& key) override {
    Wait();
    std::lock_guard<std::mutex> lock(mutex);
    if (Refused() != Answer::kDone) return Refused();
    items.erase(key);
    return Answer::kDone;
  }
  std::map<std::string, std::string> Items() {
    std::lock_guard<std::mutex> lock(mutex);
    return items;
  }
  void Set(Answer a) {
    std::lock_guard<std::mutex> lock(mutex);
    state = a;
  }

  // A slow service: every call waits from now until Release() (or, so that a stuck test
  // ends, half a minute, noted as GaveUp()).
  void Hold() {
    std::lock_guard<std::mutex> lock(gateMutex_);
    held_ = true;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(gateMutex_);
      held_ = false;
    }
    gate_.notify_all();
  }
  int Waiting() {
    std::lock_guard<std::mutex> lock(gateMutex_);
    return waiting_;
  }
  bool GaveUp() {
    std::lock_guard<std::mutex> lock(gateMutex_);
    return gaveUp_;
  }

  std::mutex mutex;
  std::map<std::string, std::string> items;
  Answer state = Answer::kDone;  // kDone: running and unlocked

 private:
  Answer Refused() const { return state; }
  void Wait() {
    std::unique_lock<std::mutex> lock(gateMutex_);
    ++waiting_;
    if (!gate_.wait_for(lock, std::chrono::seconds(30), [this] { return !held_; })) gaveUp_ = true;
    --waiting_;
  }
  std::mutex gateMutex_;
  std::condition_variable gate_;
  bool held_ = false, gaveUp_ = false;
  int waiting_ = 0;
};

class LoginStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp_.Valid()); }
  testsupport::TempFolder tmp_{"secret_test"};
  const std::string base_ = tmp_.Str();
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

// The files of FOLDER, by name.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A write that fails leaves nothing it made: no key without its record, no empty record,
// no temporary; a record and key that were there before stay as they were.
TEST_F(LoginStoreTest, AFailedWriteLeavesNothingBehind) {
  struct Case {
    const char* what;
    bool before;  // a record and key written first
    std::function<void(const secret::LoginStore&)> block;
    rlim_t fileSize;  // the largest file the write may make (0: no limit)
  } cases[] = {
      {"the record cannot be written in full", false, nullptr, 40},
      {"nor the key", false, nullptr, 1},
      {"a FIFO in place of the record", false, [](const secret::LoginStore& s) { testsupport::MakeFifo(s.RecordPath()); },
       0},
      {"a link in place of the record", false,
       [](const secret::LoginStore& s) { ASSERT_EQ(symlink("elsewhere", s.RecordPath().c_str()), 0); }, 0},
      {"the record there before", true, nullptr, 40},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    secret::LoginStore store(base_ + "/" + std::to_string(i++));
    ASSERT_EQ(mkdir(store.Folder().c_str(), 0700), 0);
    if (c.before) {
      ASSERT_TRUE(store.Write({"alice", "old password", "yes"}));
    }
    if (c.block) c.block(store);
    const std::vector<std::string> entries = Entries(store.Folder());
    const std::string record = c.before ? Slurp(store.RecordPath()) : std::string();
    const std::string key = c.before ? Slurp(store.KeyPath()) : std::string();
    std::string error;
    const secret::LoginRecord bob{"bob", "a long enough password", "yes"};
    const bool wrote = c.fileSize ? testsupport::WithFileSizeLimit(c.fileSize, [&] { return store.Write(bob, &error); })
                                  : store.Write(bob, &error);
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Entries(store.Folder()), entries);
    if (c.before) {
      EXPECT_EQ(Slurp(store.RecordPath()), record);
      EXPECT_EQ(Slurp(store.KeyPath()), key);
      secret::LoginRecord got;
      ASSERT_TRUE(store.Read(&got));
      EXPECT_EQ(got.password, "old password");
    }
  }
}

using testsupport::SpinUntil;

class LoginKeeperTest : public LoginStoreTest {
 protected:
  void SetUp() override {
    LoginStoreTest::SetUp();
    testsupport::App();
    service_ = std::make_shared<FakeService>();
  }
  secret::LoginKeeper Keeper(const std::string& sub = "/cfg") { return secret::LoginKeeper(base_ + sub, service_); }
  secret::PasswordPlace Place(const secret::LoginKeeper& k, secret::LoginRecord* got = nullptr) {
    secret::LoginRecord r;
    secret::PasswordPlace place;
    EXPECT_TRUE(k.Store().Read(got ? got : &r, &place));
    return place;
  }
  std::shared_ptr<FakeService> service_;
  QObject context_;
};

// Remembering keeps the password sealed at once; the service takes it afterwards when it
// can without a prompt, and only then does the sealed copy go.
TEST_F(LoginKeeperTest, ServiceTakesThePasswordOnlyWhenItCanWithoutAPrompt) {
  struct Case {
    const char* what;
    Answer state, told;
    secret::PasswordPlace place;
  } cases[] = {
      {"unlocked", Answer::kDone, Answer::kDone, secret::PasswordPlace::kService},
      {"locked", Answer::kLocked, Answer::kLocked, secret::PasswordPlace::kSealed},
      {"no default collection", Answer::kNoCollection, Answer::kNoCollection, secret::PasswordPlace::kSealed},
      {"no service", Answer::kNoService, Answer::kNoService, secret::PasswordPlace::kSealed},
      {"no answer", Answer::kNoAnswer, Answer::kNoAnswer, secret::PasswordPlace::kSealed},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service_->Set(c.state);
    const secret::LoginKeeper keeper = Keeper("/" + std::to_string(i++));
    bool done = false;
    Answer told = Answer::kNotFound;
    ASSERT_TRUE(keeper.Remember({"alice", "S3cr3t", "yes"}, &context_, [&](Answer a) {
      told = a;
      done = true;
    }));
    secret::LoginRecord got;
    EXPECT_EQ(Place(keeper, &got), secret::PasswordPlace::kSealed) << "remembered at once";
    EXPECT_EQ(got.password, "S3cr3t");
    ASSERT_TRUE(SpinUntil([&] { return done; }));
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(Place(keeper, &got), c.place);
    EXPECT_EQ(got.userName, "alice");
    EXPECT_EQ(got.remember, "yes");
    const bool inService = c.place == secret::PasswordPlace::kService;
    EXPECT_EQ(got.password, inService ? "" : "S3cr3t");
    EXPECT_EQ(Exists(keeper.Store().KeyPath()), !inService) << "the key goes with the sealed copy";
    EXPECT_EQ(service_->Items().count(keeper.Store().Folder()), inService ? 1u : 0u);
    EXPECT_EQ(Slurp(keeper.Store().RecordPath()).find("S3cr3t"), std::string::npos);
  }
}

// At start the service is asked in the background and never made to unlock: a locked
// keyring gives no password, and the name still reads.
TEST_F(LoginKeeperTest, PasswordKeptByTheServiceComesLaterAndNeverByUnlocking) {
  const secret::LoginKeeper keeper = Keeper();
  bool done = false;
  ASSERT_TRUE(keeper.Remember({"alice", "S3cr3t", "yes"}, &context_, [&](Answer) { done = true; }));
  ASSERT_TRUE(SpinUntil([&] { return done; }));
  ASSERT_EQ(Place(keeper), secret::PasswordPlace::kService);
  for (Answer state : {Answer::kDone, Answer::kLocked, Answer::kNoService}) {
    SCOPED_TRACE(static_cast<int>(state));
    service_->Set(state);
    std::string password = "unset";
    Answer answer = Answer::kNotFound;
    done = false;
    secret::LoginRecord got;
    ASSERT_TRUE(keeper.Read(&got, &context_, [&](Answer a, const std::string& p) {
      answer = a;
      password = p;
      done = true;
    }));
    EXPECT_EQ(got.userName, "alice");
    EXPECT_EQ(got.password, "");
    ASSERT_TRUE(SpinUntil([&] { return done; }));
    EXPECT_EQ(answer, state);
    EXPECT_EQ(password, state == Answer::kDone ? "S3cr3t" : "");
  }
  // A sealed password needs no service: nothing follows.
  service_->Set(Answer::kLocked);
  const secret::LoginKeeper sealed = Keeper("/sealed");
  done = false;
  ASSERT_TRUE(sealed.Remember({"bob", "pw", "yes"}, &context_, [&](Answer) { done = true; }));
  ASSERT_TRUE(SpinUntil([&] { return done; }));
  bool called = false;
  secret::LoginRecord got;
  ASSERT_TRUE(sealed.Read(&got, &context_, [&](Answer, const std::string&) { called = true; }));
  EXPECT_EQ(got.password, "pw");
  QThread::msleep(100);
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
}

// Forgetting empties the record at once and removes the service's copy; when the copy
// cannot be removed the caller hears why.
TEST_F(LoginKeeperTest, ForgetRemovesTheServiceCopyOrSaysWhyNot) {
  for (Answer state : {Answer::kDone, Answer::kLocked, Answer::kNoService}) {
    SCOPED_TRACE(static_cast<int>(state));
    service_->Set(Answer::kDone);
    const secret::LoginKeeper keeper = Keeper("/" + std::to_string(static_cast<int>(state)));
    bool done = false;
    ASSERT_TRUE(keeper.Remember({"alice", "S3cr3t", "yes"}, &context_, [&](Answer) { done = true; }));
    ASSERT_TRUE(SpinUntil([&] { return done; }));
    service_->Set(state);
    done = false;
    Answer told = Answer::kNotFound;
    ASSERT_TRUE(keeper.Forget(&context_, [&](Answer a) {
      told = a;
      done = true;
    }));
    secret::LoginRecord got;
    EXPECT_EQ(Place(keeper, &got), secret::PasswordPlace::kNone);
    EXPECT_EQ(got.remember, "no");
    EXPECT_EQ(got.userName, "");
    ASSERT_TRUE(SpinUntil([&] { return done; }));
    EXPECT_EQ(told, state);
    EXPECT_EQ(service_->Items().empty(), state == Answer::kDone);
  }
  // A sealed password: nothing to tell.
  const secret::LoginKeeper sealed = Keeper("/sealed");
  service_->Set(Answer::kNoService);
  ASSERT_TRUE(sealed.Remember({"bob", "pw", "yes"}, &context_, [](Answer) {}));
  bool called = false;
  ASSERT_TRUE(sealed.Forget(&context_, [&](Answer) { called = true; }));
  QThread::msleep(100);
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
  EXPECT_FALSE(Exists(sealed.Store().KeyPath()));
}

// However slow the service, the caller never waits for it, and the last change wins.
TEST_F(LoginKeeperTest, CallerNeverWaitsForASlowServiceAndTheLastChangeWins) {
  service_->Hold();
  const secret::LoginKeeper keeper = Keeper();
  int answers = 0;
  ASSERT_TRUE(keeper.Remember({"alice", "first", "yes"}, &context_, [&](Answer) { ++answers; }));
  ASSERT_TRUE(keeper.Forget(&context_, [&](Answer) { ++answers; }));
  ASSERT_TRUE(keeper.Remember({"alice", "second", "yes"}, &context_, [&](Answer) { ++answers; }));
  // The loop keeps turning while the service holds its call: timers fire, and no answer
  // comes before the service gives one.
  ASSERT_TRUE(SpinUntil([&] { return service_->Waiting() > 0; }, 20000)) << "the service is asked";
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(10);
  ASSERT_TRUE(SpinUntil([&] { return ticks >= 5; }, 20000));
  EXPECT_GT(service_->Waiting(), 0) << "the loop turned while the service was still asked";
  EXPECT_EQ(answers, 0);
  EXPECT_FALSE(service_->GaveUp()) << "nothing waited for the service";
  service_->Release();
  ASSERT_TRUE(SpinUntil([&] {
    return answers == 1;  // the first is no longer the record's, the forget found it sealed
  }, 20000));
  secret::LoginRecord got;
  EXPECT_EQ(Place(keeper, &got), secret::PasswordPlace::kService);
  EXPECT_EQ(service_->Items()[keeper.Store().Folder()], "second");
  EXPECT_FALSE(service_->GaveUp());
}

// A forget that cannot be saved is reported, and leaves no password that can be read back.
TEST_F(LoginKeeperTest, ForgetThatCannotBeSavedSaysSoAndKeepsNoPassword) {
  for (Answer state : {Answer::kDone, Answer::kNoService}) {
    SCOPED_TRACE(state == Answer::kDone ? "service" : "sealed file");
    service_->Set(state);
    const secret::LoginKeeper keeper = Keeper(state == Answer::kDone ? "/a" : "/b");
    bool done = false;
    ASSERT_TRUE(keeper.Remember({"alice", "pw", "yes"}, &context_, [&](Answer) { done = true; }));
    ASSERT_TRUE(SpinUntil([&] { return done; }));
    std::string err;
    EXPECT_FALSE(testsupport::WithFileSizeLimit(1, [&] { return keeper.Forget(&context_, {}, &err); }));
    EXPECT_FALSE(err.empty());
    ASSERT_TRUE(SpinUntil([&] { return service_->Items().empty(); }));
    secret::LoginRecord got;
    ASSERT_TRUE(keeper.Store().Read(&got));
    EXPECT_EQ(got.password, "");
  }
}

// A FIFO in place of the record or of its key: reading and writing are refused at once.
TEST_F(LoginStoreTest, FifoInPlaceOfTheRecordOrTheKeyIsRefusedAtOnce) {
  for (bool key : {false, true}) {
    SCOPED_TRACE(key ? "key" : "record");
    secret::LoginStore store(base_ + (key ? "/k" : "/r"));
    ASSERT_EQ(mkdir(store.Folder().c_str(), 0700), 0);
    const std::string fifo = key ? store.KeyPath() : store.RecordPath();
    ASSERT_TRUE(testsupport::MakeFifo(fifo));
    bool wrote = true, read = true;
    secret::LoginRecord got;
    EXPECT_TRUE(testsupport::ReturnsDespiteFifo(fifo, [&] { wrote = store.Write({"u", "pw", "yes"}); }));
    EXPECT_FALSE(wrote);
    if (!key) {
      EXPECT_TRUE(testsupport::ReturnsDespiteFifo(fifo, [&] { read = store.Read(&got); }));
      EXPECT_FALSE(read);
    }
    EXPECT_TRUE(testsupport::IsFifo(fifo));
  }
}

// The desktop's service: gnome-keyring on a private session bus, where both can be
// started; skipped elsewhere. No call ever asks for a prompt: a keyring without a default
// collection or with a locked one takes nothing and says why, at once.
TEST(DesktopSecretService, TakesAndGivesWithoutEverPrompting) {
  testsupport::PrivateKeyring keyring;
  if (!keyring.Ready()) GTEST_SKIP() << "no dbus-daemon or dbus-monitor here";
  if (!keyring.StartKeyring()) GTEST_SKIP() << "no gnome-keyring-daemon here";
  auto service = secret::DesktopSecretService();
  const std::string key = "/tmp/some/folder";
  std::string got;
  QElapsedTimer t;

  // No collection but the session's: nothing is created to take the password.
  t.start();
  EXPECT_EQ(service->Store(key, "pw"), Answer::kNoCollection);
  EXPECT_EQ(service->Lookup(key, &got), Answer::kNotFound);
  EXPECT_EQ(service->Clear(key), Answer::kDone);
  EXPECT_LT(t.elapsed(), 3000);
  EXPECT_EQ(keyring.KeyringFiles(), "");

  // An unlocked default collection keeps it; GBK and a zero byte come back whole.
  ASSERT_TRUE(keyring.StartKeyring("pw"));
  const std::string pass("pa\xd5\xc5ss\0word", 11);
  EXPECT_EQ(service->Store(key, pass), Answer::kDone);
  EXPECT_EQ(service->Store(key, pass), Answer::kDone) << "replaced, not doubled";
  ASSERT_EQ(service->Lookup(key, &got), Answer::kDone);
  EXPECT_EQ(got, pass);
  EXPECT_EQ(service->Lookup("/other", &got), Answer::kNotFound);

  // The next session, not unlocked: the collection is there but locked.
  ASSERT_TRUE(keyring.StartKeyring());
  t.restart();
  got.clear();
  EXPECT_EQ(service->Lookup(key, &got), Answer::kLocked);
  EXPECT_EQ(got, "");
  EXPECT_EQ(service->Store(key, "new"), Answer::kLocked);
  EXPECT_EQ(service->Clear(key), Answer::kLocked);
  EXPECT_LT(t.elapsed(), 3000);

  ASSERT_TRUE(keyring.StartKeyring("pw"));
  EXPECT_EQ(service->Lookup(key, &got), Answer::kDone);
  EXPECT_EQ(got, pass) << "the locked keyring was left as it was";
  EXPECT_EQ(service->Clear(key), Answer::kDone);
  EXPECT_EQ(service->Lookup(key, &got), Answer::kNotFound);
  keyring.StopKeyring();
  EXPECT_EQ(service->Lookup(key, &got), Answer::kNoService) << "no service on the bus";
  EXPECT_NE(keyring.Calls({"member=SearchItems"}), "") << "the monitor sees the calls";
  EXPECT_EQ(keyring.PromptCalls(), "");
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
