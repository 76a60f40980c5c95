/*
 * Places the preview's picture and text pane on the drawn phone screen, using the same arithmetic
 * as the phone layout functions.
 */
#include "preview_layout.h"

PhoneRect PicturePlace(int32_t x0, int32_t y0, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return PhoneRect{x0, y0, 0, 0};
  const int32_t dw = w < kScreenWidth ? w : kScreenWidth;
  int64_t dh = static_cast<int64_t>(dw) * h / w;
  if (dh > kScreenPictureHeight) dh = kScreenPictureHeight;
  // A 100-wide picture at x0 0 starts at (128-100)/2 = 14.
  const int32_t left = w < kScreenWidth ? x0 + (kScreenWidth - w) / 2 : x0;
  return PhoneRect{left, y0, dw, static_cast<int32_t>(dh)};
}

PhoneRect TextPanePlace(int32_t x0, int32_t y0, int32_t pictureHeight) {
  int32_t p = pictureHeight < 0 ? 0 : pictureHeight;
  if (p > kScreenPictureHeight) p = kScreenPictureHeight;
  // 206 is the screen height: a 160-high picture leaves 46.
  return PhoneRect{x0 + 1, y0 + p, kScreenWidth, 206 - p};
}

PhoneRect PhoneArea(int32_t x0, int32_t y0) {
  return PhoneRect{x0 - 10, y0 - 10, kScreenWidth + 10, 210};
}
