#pragma once
// The desktop's secret service (the freedesktop Secret Service over the session bus,
// through libsecret), where the remembered password is kept when one runs.
#include <memory>
#include <string>

namespace secret {

class SecretService {
 public:
  virtual ~SecretService() = default;
  // Keeps secret under key; false when no service answers or it refuses.
  virtual bool Store(const std::string& key, const std::string& secret) = 0;
  // False when there is no secret under key or no service answers.
  virtual bool Lookup(const std::string& key, std::string* secret) = 0;
  // Removes the secret under key; true also when there was none, false when no service
  // answers.
  virtual bool Clear(const std::string& key) = 0;
};

// The service of the user's session; every call fails when none runs.
std::shared_ptr<SecretService> DesktopSecretService();

}  // namespace secret
