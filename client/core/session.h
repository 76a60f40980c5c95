#pragma once
// LoginSession as the requests read it: the login window's user name, password and
// line choice, read afresh by every request. The login window provides it; tests fake it.
#include <string>

class SessionSource {
 public:
  virtual ~SessionSource() = default;
  virtual std::string UserName() const = 0;  // GBK
  virtual std::string Password() const = 0;  // GBK
  virtual int LineIndex() const = 0;         // -1 when no line is chosen
};

// The current source; null until the login window is created.
SessionSource* CurrentSession();
void SetCurrentSession(SessionSource* source);

// The current source's user name and password (GBK); empty without a source.
std::string SessionUserName();
std::string SessionPassword();
