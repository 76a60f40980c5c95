#pragma once
// Helpers of the client's window tests: GBK and Unicode texts, and a fixed login session.
#include <gtest/gtest.h>

#include <QString>

#include <string>

#include "gbk.h"
#include "session.h"

namespace testsupport {

// GBK bytes of a text that GBK can hold.
inline std::string G(const QString& s) {
  std::string out;
  EXPECT_TRUE(gbk::FromUnicode(s, &out));
  return out;
}

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The login session the requests read, without the login window.
class FixedSession : public SessionSource {
 public:
  std::string UserName() const override { return user; }
  std::string Password() const override { return pass; }
  int LineIndex() const override { return line; }
  std::string user = "demo", pass = "demo123";
  int line = 0;
};

}  // namespace testsupport
