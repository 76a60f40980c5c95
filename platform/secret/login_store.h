#pragma once
// The remembered login of the current user: user name, sealed password and the
// remember switch, kept in a private file of the user's config folder. The password
// is sealed under a random key of its own file and never written in clear.
#include <string>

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
  explicit LoginStore(std::string folder);  // another folder (tests)

  const std::string& Folder() const { return folder_; }
  std::string RecordPath() const;
  std::string KeyPath() const;

  // True when a record has been written.
  bool Exists() const;
  // False when there is no readable record. A password that cannot be unsealed
  // (damaged, other key) reads as empty; the other fields still read.
  bool Read(LoginRecord* out) const;
  // Creates the folder (0700), the key on first use and the record, both 0600.
  bool Write(const LoginRecord& record, std::string* error = nullptr) const;

 private:
  std::string folder_;
};

}  // namespace secret
