#pragma once
// Small helpers the window and file tests share.
#include <QApplication>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

// The test program's application object, made on first use; closing the last window never quits.
inline QApplication* App() {
  static int argc = 1;
  static char name[] = "suite_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    a->setQuitOnLastWindowClosed(false);
    return a;
  }();
  return app;
}

// A file's bytes, or "<missing>" when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return "<missing>";
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& s) {
  std::ofstream(p, std::ios::binary) << s;
}

}  // namespace testsupport
