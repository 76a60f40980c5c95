#include "font_preload.h"

#include <fontconfig/fontconfig.h>

namespace ui {

// Qt's own FcInit() later finds the configuration loaded and returns at once.
FontConfigPreload::FontConfigPreload() : thread_([] { FcInit(); }) {}

FontConfigPreload::~FontConfigPreload() { Wait(); }

void FontConfigPreload::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace ui
