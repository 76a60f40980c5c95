#pragma once
// The remembered login of the current user as a private file of the user's config folder:
// user name, remember switch and the password, sealed under a random key of its own file,
// or a note that the desktop's secret service keeps it. It is never written in clear.
// The store touches files only; the secret service is reached through LoginKeeper.
#include <string>

namespace secret {

struct LoginRecord {
  std::string userName;  // User_Name
  std::string password;  // User_Pass, in clear only in memory
  std::string remember;  // User_Boo: "yes" or "no"
};

// Where a record's password is.
enum class PasswordPlace { kNone, kSealed, kService };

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
  // False when there is no readable record. A sealed password that cannot be had
  // (damaged, other key) reads as empty; the other fields still read. A password the
  // secret service keeps is not in the record: it reads as empty, and *place (if given)
  // says kService.
  bool Read(LoginRecord* out, PasswordPlace* place = nullptr) const;
  // Creates the folder (0700) and the record (0600), the password sealed under the key
  // (0600, made on first use). An empty password is none: the key is removed as well.
  // False when the record cannot be written. Only regular files are written: a FIFO or a
  // device in place of the record or the key is refused at once, never waited on.
  bool Write(const LoginRecord& record, std::string* error = nullptr) const;
  // The secret service has taken record's password: when the record on disk is still
  // record, it is rewritten to say so, without the sealed copy, and the key is removed.
  // False when the record has changed since or cannot be written.
  bool MarkKeptByService(const LoginRecord& record, std::string* error = nullptr) const;

 private:
  bool WriteData(const LoginRecord& record, bool inService, std::string* error) const;
  std::string folder_;
};

}  // namespace secret
