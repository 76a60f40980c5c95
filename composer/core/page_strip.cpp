/*
 * Maps clicks, scrolls and page numbers to the page strip's slots and repaint areas.
 */
#include "page_strip.h"

#include <cstdio>

namespace strip {

int ClickColumn(int x, int y) {
  if (!InClickZone(x, y)) return -1;
  // Columns are 64 pixels wide from x = 28: x = 100 gives 1, x = 668 gives 10.
  return (x - 28) / 64;
}

int ScrollLeft(int first, bool* moved) {
  *moved = first > 0;
  return first > 0 ? first - 1 : 0;
}

int ScrollRight(int first, bool* moved) {
  *moved = first < kMaxFirstPage;
  return first < kMaxFirstPage ? first + 1 : kMaxFirstPage;
}

int SlotOfPage(int page, int first) {
  // E.g. page 7 with first page 3 is slot 4.
  const int s = page - first;
  return s >= 0 && s < kSlots ? s : -1;
}

std::string PageButtonLabel(int page) {
  char buf[32];
  // 第 = B5DA, 页 = D2B3
  std::snprintf(buf, sizeof buf, "\xB5\xDA%d\xD2\xB3", page + 1);
  return buf;
}

Rect ThumbnailRepaint(int page, int first) {
  const int k = page - first;
  return Rect{65 * k + 25, 361, 65 * k + 90, 426};
}

}  // namespace strip
