#include "login_keeper.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <sodium.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace secret {
namespace {

// One thread for every call to the secret service, made once and kept for the run (a call
// may still be under way when the program ends).
class SecretThread {
 public:
  static SecretThread& Get() {
    static SecretThread* t = new SecretThread();
    return *t;
  }
  void Post(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }
  // Runs post on the caller's thread unless the program has finished with the jobs.
  void ToWindow(const std::function<void()>& post) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!finished_) post();
  }
  void Finish(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return jobs_.empty() && !busy_; });
    finished_ = true;
  }

 private:
  SecretThread() {
    std::thread([this] {
      for (;;) {
        std::function<void()> job;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          cv_.wait(lock, [this] { return !jobs_.empty(); });
          job = std::move(jobs_.front());
          jobs_.pop_front();
          busy_ = true;
        }
        job();
        {
          std::lock_guard<std::mutex> lock(mutex_);
          busy_ = false;
        }
        idle_.notify_all();
      }
    }).detach();
  }
  std::mutex mutex_;
  std::condition_variable cv_, idle_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;
  bool finished_ = false;
};

// Zeroes a password where it lies, before its memory is given back.
void Wipe(std::string& s) { sodium_memzero(s.data(), s.size()); }
void Wipe(LoginRecord& r) { Wipe(r.password); }

// One copy of value for a job on the secret thread and its callback (which copy only the
// pointer); its password is wiped when the last of them lets it go.
template <class T>
std::shared_ptr<T> SharedSecret(const T& value) {
  return std::shared_ptr<T>(new T(value), [](T* p) {
    Wipe(*p);
    delete p;
  });
}

}  // namespace

void RunOnSecretThread(std::function<void()> job, QObject* context, std::function<void()> done) {
  QPointer<QObject> receiver(context);
  SecretThread::Get().Post([job = std::move(job), receiver, done = std::move(done)] {
    try {
      job();
    } catch (...) {  // a call to the service that failed: the job's answer stays as it was
    }
    SecretThread::Get().ToWindow([&] {
      if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [receiver, done] {
              if (receiver && done) done();
            },
            Qt::QueuedConnection);
    });
  });
}

void FinishSecretJobs(int ms) { SecretThread::Get().Finish(ms); }

LoginKeeper::LoginKeeper() : LoginKeeper(DefaultFolder(), DesktopSecretService()) {}
LoginKeeper::LoginKeeper(std::string folder, std::shared_ptr<SecretService> service)
    : store_(std::move(folder)), service_(std::move(service)) {}

bool LoginKeeper::Read(LoginRecord* out, QObject* context,
                       std::function<void(Answer, const std::string&)> gotPassword) const {
  PasswordPlace place;
  if (!store_.Read(out, &place)) return false;
  if (place != PasswordPlace::kService) return true;
  auto answer = std::make_shared<Answer>(Answer::kNoService);
  auto password = SharedSecret(std::string());
  RunOnSecretThread(
      [service = service_, key = store_.Folder(), answer, password] {
        if (service) *answer = service->Lookup(key, password.get());
      },
      context,
      [answer, password, gotPassword = std::move(gotPassword)] {
        static const std::string none;
        if (gotPassword) gotPassword(*answer, *answer == Answer::kDone ? *password : none);
      });
  return true;
}

bool LoginKeeper::Remember(const LoginRecord& record, QObject* context, std::function<void(Answer)> done,
                           std::string* error) const {
  if (!store_.Write(record, error)) return false;
  auto answer = std::make_shared<Answer>(Answer::kNoService);
  const bool offer = !record.password.empty();
  auto kept = SharedSecret(record);
  RunOnSecretThread(
      [service = service_, key = store_.Folder(), kept, offer, answer] {
        if (!service) return;
        *answer = offer ? service->Store(key, kept->password) : service->Clear(key);
      },
      context,
      [store = store_, kept, offer, answer, done = std::move(done)] {
        // The record may have changed meanwhile (unticked, ticked again): then it is not ours.
        if (offer && *answer == Answer::kDone && !store.MarkKeptByService(*kept)) return;
        if (offer && done) done(*answer);
      });
  return true;
}

bool LoginKeeper::Forget(QObject* context, std::function<void(Answer)> done, std::string* error) const {
  LoginRecord old;
  PasswordPlace place = PasswordPlace::kNone;
  store_.Read(&old, &place);
  Wipe(old);
  // The service's copy goes also when the record cannot be written, so that no password
  // stays readable.
  const bool written = store_.Write({"", "", "no"}, error);
  const bool told = place == PasswordPlace::kService;
  auto answer = std::make_shared<Answer>(Answer::kNoService);
  RunOnSecretThread(
      [service = service_, key = store_.Folder(), answer] {
        if (service) *answer = service->Clear(key);
      },
      context,
      [told, answer, done = std::move(done)] {
        if (told && done) done(*answer);
      });
  return written;
}

}  // namespace secret
