#pragma once
// Shared by the client's window tests: the application, with message boxes outside a test's
// own script answered at once, and GBK text from UTF-8 literals.
#include <gtest/gtest.h>

#include <QApplication>

#include <string>

#include "gbk.h"
#include "msgbox.h"
#include "test_support.h"

namespace clienttest {

inline QApplication* App() {
  static QApplication* app = testsupport::App();
  static ui::ScriptedMessages background;  // the login window's notice check never waits
  return app;
}

inline std::string G(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(gbk::FromUtf8(utf8, &out)) << utf8;
  return out;
}

}  // namespace clienttest
