// The keeper's copies of a password are wiped before their memory is given back. While a
// test watches, this program's operator delete looks into every block it frees for the
// password's bytes.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sodium.h>

#include <QObject>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "event_spin.h"
#include "login_keeper.h"
#include "temp_folder.h"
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

// Once a job given after them has run, the jobs and callbacks before it are gone.
bool AfterEarlierJobs(QObject* context) {
  bool ran = false;
  secret::RunOnSecretThread([] {}, context, [&] { ran = true; });
  return testsupport::SpinUntil([&] { return ran; }, 10000);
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
    testsupport::TempFolder folder("keeper_wipe_test");
    {
      needle = c.password;
      auto service = std::make_shared<Service>(c.answer);
      const secret::LoginKeeper keeper(folder.Str(), service);
      QObject context;
      secret::LoginRecord record{"alice", needle, "yes"};
      unwiped = 0;
      watching = true;

      bool told = false;
      Answer answer = Answer::kNotFound;
      ASSERT_TRUE(keeper.Remember(record, &context, [&](Answer a) {
        answer = a;
        told = true;
      }));
      EXPECT_TRUE(testsupport::SpinUntil([&] { return told; }, 10000));
      EXPECT_EQ(answer, c.answer);
      EXPECT_TRUE(service->took);
      if (c.answer == Answer::kDone) {
        secret::LoginRecord read;
        bool answered = false, gotIt = false;
        ASSERT_TRUE(keeper.Read(&read, &context, [&](Answer a, const std::string& password) {
          gotIt = a == Answer::kDone && password == needle;
          answered = true;
        }));
        EXPECT_TRUE(testsupport::SpinUntil([&] { return answered; }, 10000));
        EXPECT_TRUE(gotIt) << "the service gave it back";
      }
      EXPECT_TRUE(AfterEarlierJobs(&context));
      sodium_memzero(record.password.data(), record.password.size());  // the test's own copy
      watching = false;
      EXPECT_EQ(unwiped.load(), 0) << "blocks freed with the password in them";
    }
  }
}

}  // namespace
