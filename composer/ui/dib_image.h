#pragma once
// A Windows bitmap file kept as its header and pixel block, drawn stretched: the page
// strip's background FilmBK.bmp.
#include <QImage>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QPainter;

class CDibImage {
 public:
  static constexpr size_t kInfoBytes = 1064;  // information header and 256 colour entries

  CDibImage();

  // 1 loaded, 0 not (unreadable, shorter than its header says, pixel offset past the end).
  int Load(const std::string& path);
  // Draws the source rectangle (from the top of the picture) stretched to the destination;
  // a size of 0 or below means the bitmap's own. Returns the scan lines drawn, 0 when the
  // bitmap cannot be drawn (bad header, bit count, or a pixel block too small).
  int Draw(QPainter& dc, int x, int y, int width, int height, int sx = 0, int sy = 0, int sw = 0, int sh = 0);

  int Width() const;
  int Height() const;
  // The bitmap as a picture, null when it cannot be drawn.
  QImage ToImage() const;

 private:
  std::vector<uint8_t> m_pixels;
  std::array<uint8_t, kInfoBytes> m_info{};
  const uint8_t* m_pInfo;
  mutable QImage m_cache;
  mutable bool m_bCached = false;
};
