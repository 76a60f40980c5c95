#include "font_preload.h"

#include "window_font.h"

namespace ui {

// The configuration loads inside the first look-up of the window font's family, while the
// application object connects: the window thread, asking for that family meanwhile, waits
// for this one instead of loading the configuration a second time beside it. Qt's own
// FcInit() later finds it loaded and returns at once.
FontConfigPreload::FontConfigPreload() : thread_([] { ChineseFontFamily(); }) {}

FontConfigPreload::~FontConfigPreload() { Wait(); }

void FontConfigPreload::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace ui
