#pragma once
// Shared by the composer's window tests: one offscreen QApplication and a way to act on
// the modal dialog that a call is about to run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "app_paths.h"
#include "window_font.h"

namespace composer_test {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char arg0[] = "composer_test";
    static char* argv[] = {arg0, nullptr};
    if (!QApplication::instance()) {
      new QApplication(argc, argv);
      ui::UseChineseWindowFont();  // the composer's font, so that texts are measured as shown
    }
  }
};

// Reads the composer's art from the source tree (read only).
class SourceArtFolder : public ::testing::Environment {
 public:
  void SetUp() override { g_strAppFolder = SUITE_SOURCE_DIR "/composer/data"; }
};

// Calls act with the modal dialog as soon as the next modal loop runs.
template <class T>
void WhenModal(std::function<void(T*)> act) {
  QTimer::singleShot(0, [act] {
    T* w = qobject_cast<T*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr) << "no modal dialog of the expected kind";
    act(w);
  });
}

}  // namespace composer_test
