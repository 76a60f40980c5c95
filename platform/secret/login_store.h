#pragma once
// The remembered login of the current user: user name, password and the remember
// switch. The name and the switch are kept in a private file of the user's config folder;
// the password in the desktop's secret service when one runs, otherwise in that file,
// sealed under a random key of its own file. It is never written in clear.
#include <memory>
#include <string>

#include "secret_service.h"

namespace secret {

struct LoginRecord {
  std::string userName;  // User_Name
  std::string password;  // User_Pass, in clear only in memory
  std::string remember;  // User_Boo: "yes" or "no"
};

// $XDG_CONFIG_HOME/smsdesk, or ~/.config/smsdesk when it is not set (the home folder
// from the user database when HOME is not set either); empty when there is no home.
std::string DefaultFolder();

class LoginStore {
 public:
  LoginStore();                            // the user's config folder
  // Another folder, another service (tests).
  explicit LoginStore(std::string folder,
                      std::shared_ptr<SecretService> service = DesktopSecretService());

  const std::string& Folder() const { return folder_; }
  std::string RecordPath() const;
  std::string KeyPath() const;

  // True when a record has been written.
  bool Exists() const;
  // False when there is no readable record. A password that cannot be had (no service,
  // damaged, other key) reads as empty; the other fields still read.
  bool Read(LoginRecord* out) const;
  // Creates the folder (0700) and the record (0600). A password goes to the secret
  // service, or where none runs into the record, sealed under the key (0600, made on first
  // use). An empty password forgets: the service's copy and the key are removed as well.
  // False when the record cannot be written, or a password kept by the service cannot be
  // removed from it.
  bool Write(const LoginRecord& record, std::string* error = nullptr) const;

 private:
  std::string folder_;
  std::shared_ptr<SecretService> service_;
};

}  // namespace secret
