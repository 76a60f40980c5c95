#pragma once
// The remembered login as a desktop password manager keeps it: the record's file is read
// and written at once; the secret service is called only on a thread of its own, never
// with a prompt, and its answers come back on the thread of a given context object (the
// window thread). Where the service cannot take the password without a prompt, the
// password stays sealed in the record's file.
#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include "login_store.h"
#include "secret_service.h"

namespace secret {

class LoginKeeper {
 public:
  // The user's config folder and the desktop's service.
  LoginKeeper();
  LoginKeeper(std::string folder, std::shared_ptr<SecretService> service);

  const LoginStore& Store() const { return store_; }

  // Reads the record (false when there is none). When the secret service keeps the
  // password, out->password is empty and the service is asked in the background:
  // gotPassword(answer, password) follows on context's thread (kDone with the password,
  // or why there is none). Nothing is unlocked to get it.
  bool Read(LoginRecord* out, QObject* context,
            std::function<void(Answer, const std::string&)> gotPassword) const;

  // Remembers record at once, its password sealed in the file; then offers the password to
  // the service, and once the service has it the sealed copy goes. done(answer) follows on
  // context's thread: kDone when the service keeps it now, otherwise why the file does.
  // An empty password is offered to nobody, and any copy the service had is removed.
  // False (and *error) when the record cannot be written; nothing follows then.
  bool Remember(const LoginRecord& record, QObject* context, std::function<void(Answer)> done,
                std::string* error = nullptr) const;

  // Forgets at once: an empty record with remember "no", the sealed copy and its key
  // removed. Then the service's copy is removed in the background, also when the record
  // cannot be written; done(answer) follows only when the record said the service kept the
  // password (kDone when it is gone). False (and *error) when the record cannot be written.
  bool Forget(QObject* context, std::function<void(Answer)> done, std::string* error = nullptr) const;

 private:
  LoginStore store_;
  std::shared_ptr<SecretService> service_;
};

// Runs job on the secret-service thread, one job after the other in the order given; then
// done on context's thread, unless context is gone by then (tests, and the keeper).
void RunOnSecretThread(std::function<void()> job, QObject* context, std::function<void()> done);

// At the program's end: waits, at most ms, until every job given so far has run (a password
// the user asked to forget leaves the service), then lets no job post to the window any more.
void FinishSecretJobs(int ms);

}  // namespace secret
