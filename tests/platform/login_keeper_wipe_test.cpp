// The keeper's copies of a password are wiped before their memory is given back. While a
// test watches, this program's operator delete looks into every block it frees for the
// password's bytes.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sodium.h>
#include <unistd.h>

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "login_keeper.h"
#include "test_support.h"

namespace {

std::atomic<bool> watching{false};
std::atomic<int> unwiped{0};
std::string needle;  // the password; set before the watch, kept until the program ends

void Look(void* block) {
  if (!block || !watching.load()) return;
  if (memmem(block, malloc_usable_size(block), needle.data(), needle.size())) ++unwiped;
}

}  // namespace

void operator delete(void* block) noexcept {
  Look(block);
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  Look(block);
  std::free(block);
}

namespace {

using secret::Answer;

// Takes the password with the given answer and gives it back, copying it nowhere.
class Service : public secret::SecretService {
 public:
  explicit Service(Answer answer) : answer_(answer) {}
  Answer Store(const std::string&, const std::string& value) override {
    took = value == needle;
    return answer_;
  }
  Answer Lookup(const std::string&, std::string* value) override {
    value->assign(needle);
    return Answer::kDone;
  }
  Answer Clear(const std::string&) override { return Answer::kDone; }
  std::atomic<bool> took{false};

 private:
  const Answer answer_;
};

// Runs the event loop until start's callback quits it; false after 10 s.
bool Await(const std::function<void(QEventLoop*)>& start) {
  QEventLoop loop;
  bool late = false;
  QTimer::singleShot(10000, &loop, [&] {
    late = true;
    loop.quit();
  });
  start(&loop);
  loop.exec();
  return !late;
}

// Once a job given after them has run, the jobs and callbacks before it are gone.
bool AfterEarlierJobs(QObject* context) {
  return Await([&](QEventLoop* loop) { secret::RunOnSecretThread([] {}, context, [loop] { loop->quit(); }); });
}

TEST(LoginKeeperWipe, NoCopyOfARememberedPasswordIsFreedUnwiped) {
  testsupport::App();
  const struct {
    const char* what;
    const char* password;
    Answer answer;
  } cases[] = {
      {"long, kept by the service", "correct horse battery staple 0123456789", Answer::kDone},
      {"short, kept by the service", "Pw7#q2z", Answer::kDone},
      {"long, locked service", "correct horse battery staple 9876543210", Answer::kLocked},
      {"short, locked service", "Qz8$w1x", Answer::kLocked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char folder[] = "/tmp/keeper_wipe_testXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    {
      needle = c.password;
      auto service = std::make_shared<Service>(c.answer);
      const secret::LoginKeeper keeper(folder, service);
      QObject context;
      secret::LoginRecord record{"alice", needle, "yes"};
      unwiped = 0;
      watching = true;

      Answer told = Answer::kNotFound;
      EXPECT_TRUE(Await([&](QEventLoop* loop) {
        ASSERT_TRUE(keeper.Remember(record, &context, [&, loop](Answer a) {
          told = a;
          loop->quit();
        }));
      }));
      EXPECT_EQ(told, c.answer);
      EXPECT_TRUE(service->took);
      if (c.answer == Answer::kDone) {
        secret::LoginRecord read;
        bool gotIt = false;
        EXPECT_TRUE(Await([&](QEventLoop* loop) {
          ASSERT_TRUE(keeper.Read(&read, &context, [&, loop](Answer a, const std::string& password) {
            gotIt = a == Answer::kDone && password == needle;
            loop->quit();
          }));
        }));
        EXPECT_TRUE(gotIt) << "the service gave it back";
      }
      EXPECT_TRUE(AfterEarlierJobs(&context));
      sodium_memzero(record.password.data(), record.password.size());  // the test's own copy
      watching = false;
      EXPECT_EQ(unwiped.load(), 0) << "blocks freed with the password in them";
    }
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
