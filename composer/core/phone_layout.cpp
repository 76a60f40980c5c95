/*
 * Lays out the phone screen: the picture within the screen width and height cap, the text pane
 * below it, and the repaint area.
 */
#include "phone_layout.h"

#include <cstdint>

namespace phone {

Rect PictureRect(int w, int h, int x0, int y0) {
  if (w < 1 || h < 1) return Rect{x0, y0, 0, 0};
  const int dw = w < kScreenWidth ? w : kScreenWidth;
  // The product is taken in 64 bits; 256x300 gives width 128 and height 128*300/256 = 150.
  int64_t dh = static_cast<int64_t>(dw) * h / w;
  if (dh > kMaxPictureHeight) dh = kMaxPictureHeight;
  const int left = w < kScreenWidth ? x0 + (kScreenWidth - w) / 2 : x0;
  return Rect{left, y0, dw, static_cast<int>(dh)};
}

Rect TextPaneRect(int pictureHeight, int x0, int y0) {
  int p = pictureHeight < 0 ? 0 : pictureHeight;
  if (p > kMaxPictureHeight) p = kMaxPictureHeight;
  return Rect{x0 + 1, y0 + p, kScreenWidth, kScreenHeight - p};
}

Rect PhoneArea(int x0, int y0) { return Rect{x0 - 10, y0 - 10, kScreenWidth + 10, 210}; }

}  // namespace phone
