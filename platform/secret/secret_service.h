#pragma once
// The desktop's secret service (the freedesktop Secret Service over the session bus,
// through libsecret), where the remembered password is kept when one runs and can take it
// without asking the user anything.
//
// No call ever makes the service prompt: a collection that is locked, or a missing default
// collection that would have to be created, is reported instead. Calls may still take a
// while (the bus may have to start the service), so they are made off the window thread
// (see login_keeper.h); each gives up after kServiceDeadlineMs.
#include <memory>
#include <string>

namespace secret {

// How long one call may take before it is given up as kNoAnswer.
constexpr int kServiceDeadlineMs = 5000;

enum class Answer {
  kDone,          // stored, found, or removed (also when there was nothing to remove)
  kNotFound,      // a lookup found no secret under the key
  kLocked,        // the secret's collection is locked; unlocking would prompt, so nothing was done
  kNoCollection,  // there is no default collection; creating one would prompt, so nothing was stored
  kNoService,     // there is no session bus (none is started), no service runs on it, or it refused
  kNoAnswer,      // the service did not answer within the deadline
};

class SecretService {
 public:
  virtual ~SecretService() = default;
  // Keeps secret under key in the default collection when that exists and is unlocked.
  virtual Answer Store(const std::string& key, const std::string& secret) = 0;
  // The secret under key, from an unlocked collection; kLocked when it is not found and
  // may be in a locked collection (the default one, or one where an item was found).
  virtual Answer Lookup(const std::string& key, std::string* secret) = 0;
  // Removes every secret under key that can be removed without unlocking; kLocked when one
  // of them is, or may be, in a locked collection.
  virtual Answer Clear(const std::string& key) = 0;
};

// The service of the user's session.
std::shared_ptr<SecretService> DesktopSecretService();

}  // namespace secret
