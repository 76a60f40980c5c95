#include "font_preload.h"

#include <fontconfig/fontconfig.h>

#include "window_font.h"

namespace ui {

// Qt's own FcInit() later finds the configuration loaded and returns at once; the window
// font's family is found here too, while the application object connects.
FontConfigPreload::FontConfigPreload()
    : thread_([] {
        FcInit();
        ChineseFontFamily();
      }) {}

FontConfigPreload::~FontConfigPreload() { Wait(); }

void FontConfigPreload::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace ui
