#pragma once
// Animated GIF files made in memory for tests and benchmarks.
#include <gif_lib.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A GIF of `frames` frames of w x h over the palette (2 to 256 colours, a power of two);
// pixel(x, y, frame) gives each pixel's palette index. Every frame lasts 100 ms.
inline std::string AnimatedGif(int w, int h, std::vector<GifColorType> palette, int frames,
                               const std::function<int(int x, int y, int frame)>& pixel) {
  std::string out;
  auto write = [](GifFileType* g, const GifByteType* data, int n) {
    static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(data), n);
    return n;
  };
  int err = 0;
  GifFileType* gif = EGifOpen(&out, write, &err);
  if (!gif) return out;
  int bits = 1;
  while ((1 << bits) < static_cast<int>(palette.size())) ++bits;
  palette.resize(static_cast<size_t>(1) << bits, GifColorType{0, 0, 0});
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(palette.size()), palette.data());
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, w, h, bits, 0, map);
  std::vector<GifPixelType> row(static_cast<size_t>(w));
  for (int f = 0; f < frames; ++f) {
    const unsigned char gce[4] = {0x04, 10, 0, 0};  // 100 ms, no disposal
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
    EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) row[static_cast<size_t>(x)] = static_cast<GifPixelType>(pixel(x, y, f));
      EGifPutLine(gif, row.data(), w);
    }
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

}  // namespace testsupport
