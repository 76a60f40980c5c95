#pragma once
// Where the phone screen shows a page: the picture at the top, the text pane below it.
// Editor client pixels; (x0, y0) is the top left of the picture area.
namespace phone {

constexpr int kScreenWidth = 128;
constexpr int kMaxPictureHeight = 160;
constexpr int kScreenHeight = 206;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// A picture of its own size w x h: at most 128 wide, keeping its shape, at most 160 high
// (a taller one is squeezed); centred when narrower than the screen. Empty for w or h < 1.
Rect PictureRect(int w, int h, int x0, int y0);
// The text pane under a picture of own height h (0 when none is shown).
Rect TextPaneRect(int pictureHeight, int x0, int y0);
// Repainted on a page change.
Rect PhoneArea(int x0, int y0);

}  // namespace phone
