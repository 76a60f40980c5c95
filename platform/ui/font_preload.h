#pragma once
// Loads the desktop's font configuration on a thread of its own while the program starts.
#include <thread>

namespace ui {

// Made before the application object: the font configuration (which every first window
// needs for its text) loads while the application connects to the display. Wait() before
// the first window is made; the destructor waits as well.
class FontConfigPreload {
 public:
  FontConfigPreload();
  ~FontConfigPreload();
  FontConfigPreload(const FontConfigPreload&) = delete;
  FontConfigPreload& operator=(const FontConfigPreload&) = delete;
  void Wait();

 private:
  std::thread thread_;
};

}  // namespace ui
