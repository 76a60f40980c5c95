#pragma once
// Where the preview puts the page picture and the text pane on the drawn phone screen.
// All values are the editor's client pixels; (x0, y0) is the top left of the picture area.
#include <cstdint>

struct PhoneRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  bool operator==(const PhoneRect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

constexpr int32_t kScreenWidth = 128;
constexpr int32_t kScreenPictureHeight = 160;

// Picture of its own size w x h: at most 128 wide, at most 160 high (squeezed, not cropped),
// centred when narrower. An empty size gives an empty rectangle.
PhoneRect PicturePlace(int32_t x0, int32_t y0, int32_t w, int32_t h);

// Text pane below a picture whose own height is pictureHeight (0 when none is shown).
PhoneRect TextPanePlace(int32_t x0, int32_t y0, int32_t pictureHeight);

// The area repainted when another page is shown.
PhoneRect PhoneArea(int32_t x0, int32_t y0);
