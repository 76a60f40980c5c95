#pragma once
// The editor's page strip: ten slots under the page buttons, scrolled so that the first
// visible page stays 0..15, with a click zone over the painted thumbnails. Client pixels.
#include <cstdint>
#include <string>

namespace strip {

constexpr int kSlots = 10;
constexpr int kMaxFirstPage = 15;  // pages 0..24 reachable

// Background and slot geometry.
constexpr int kBackX = 27, kBackY = 353;
constexpr int kThumbY = 363, kThumbW = 57, kThumbH = 45;
constexpr int kTextMarkY = 394, kSoundMarkDx = 30, kOtherMarkY = 381;
constexpr int kSlotPitch = 65;  // from one slot's left edge to the next one's
inline int SlotX(int slot) { return 32 + kSlotPitch * slot; }

// Where "[声音]" starts in its slot: at kSoundMarkDx, or right after a "[文字]" that is wider,
// so that neither covers the other.
inline int SoundMarkX(int textMarkWidth) { return textMarkWidth > kSoundMarkDx ? textMarkWidth : kSoundMarkDx; }
// Whether both marks fit whole in a slot, before the next slot begins.
inline bool MarksFit(int textMarkWidth, int soundMarkWidth) {
  return SoundMarkX(textMarkWidth) + soundMarkWidth <= kSlotPitch;
}

// Colour slots of the page buttons (COLORREF, 0x00BBGGRR).
constexpr uint32_t kOrange = 0xBAE6FC;  // RGB(252, 230, 186)
constexpr uint32_t kBlue = 0xFFEEE1;    // RGB(225, 238, 255)

// Column under a click at (x, y): 0..10 inside the zone (10 selects nothing), -1 outside.
int ClickColumn(int x, int y);
inline bool InClickZone(int x, int y) { return x > 28 && x < 673 && y > 353 && y < 416; }

// Scrolling: the new first visible page, and whether the strip moved.
int ScrollLeft(int first, bool* moved);
int ScrollRight(int first, bool* moved);

// The slot whose button stands for the current page, or -1 when it is not in view.
int SlotOfPage(int page, int first);

// "第%d页" of the page number, GBK.
std::string PageButtonLabel(int page);

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// Area repainted after page's thumbnail changed (also when the page is not in view).
Rect ThumbnailRepaint(int page, int first);

}  // namespace strip
