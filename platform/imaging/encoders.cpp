// JPEG (onto white, then libjpeg at the quality) and GIF (giflib, median-cut palette) encoders.
#include <cstdlib>
#include <map>
#include <vector>

#include <gif_lib.h>

#include <QPainter>

#include "imaging.h"

namespace imaging {
namespace {

// giflib's output callback appends each block to the std::string given to EGifOpen as user data.
// Returning len reports the whole block as written.
int GifWriteToString(GifFileType* gif, const GifByteType* data, int len) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data),
                                                   static_cast<size_t>(len));
  return len;
}

}  // namespace

bool EncodeJpeg(const QImage& image, int quality, std::string* out) {
  if (image.isNull()) return false;
  // Transparent parts go onto white, as a JPEG has no alpha.
  QImage rgb(image.size(), QImage::Format_RGB888);
  rgb.fill(Qt::white);
  {
    // The painter composes image over the white fill; closing its scope finishes the painting
    // before rgb's bits are handed on.
    QPainter p(&rgb);
    p.drawImage(0, 0, image);
  }
  return EncodeJpegRgb(rgb.constBits(), rgb.width(), rgb.height(), static_cast<size_t>(rgb.bytesPerLine()),
                       quality, out);
}

bool EncodeGif(const QImage& image, std::string* out) {
  if (image.isNull()) return false;
  const int w = image.width();
  const int h = image.height();
  // GIF screen and image descriptors hold each side in 16 bits.
  if (w > 65535 || h > 65535) return false;
  // Alpha is dropped: GIF is written here with no transparent index.
  QImage src = image.convertToFormat(QImage::Format_RGB32);
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::vector<GifByteType> r(n), g(n), b(n), index(n);
  for (int y = 0; y < h; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      r[i] = static_cast<GifByteType>(qRed(line[x]));
      g[i] = static_cast<GifByteType>(qGreen(line[x]));
      b[i] = static_cast<GifByteType>(qBlue(line[x]));
    }
  }
  // This is the palette size GifQuantizeBuffer may use, and it may be lowered.
  int colours = 256;
  GifColorType palette[256] = {};
  // A picture of at most 256 colours keeps them exactly; others get a median-cut palette.
  std::map<QRgb, GifByteType> exact;
  // A 257th distinct colour is inserted with a placeholder index, so exact.size() becomes 257.
  // That ends the loop and sends the picture to median cut, which rewrites every entry of index.
  // For example, 300 colours stop the scan at the 257th.
  for (size_t i = 0; i < n && exact.size() <= 256; ++i) {
    const QRgb c = qRgb(r[i], g[i], b[i]);
    auto it = exact.find(c);
    if (it == exact.end()) {
      if (exact.size() == 256) {
        exact.emplace(c, 0);
        break;
      }
      const GifByteType k = static_cast<GifByteType>(exact.size());
      palette[k] = {r[i], g[i], b[i]};
      it = exact.emplace(c, k).first;
    }
    index[i] = it->second;
  }
  if (exact.size() > 256 &&
      GifQuantizeBuffer(static_cast<unsigned>(w), static_cast<unsigned>(h), &colours, r.data(),
                        g.data(), b.data(), index.data(), palette) != GIF_OK)
    return false;
  // Always 256 entries; unused ones stay zero from the palette initializer.
  ColorMapObject* map = GifMakeMapObject(256, palette);
  if (!map) return false;
  std::string data;
  int error = 0;
  GifFileType* gif = EGifOpen(&data, GifWriteToString, &error);
  if (!gif) {
    GifFreeMapObject(map);
    return false;
  }
  // Colour resolution 8 and background index 0, then one non-interlaced frame covering the whole
  // screen with the global map.
  bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < h; ++y)
    ok = EGifPutLine(gif, index.data() + static_cast<size_t>(y) * static_cast<size_t>(w), w) ==
         GIF_OK;
  // The file is closed whatever ok is, so the handle is released; a failed close also fails the
  // encode.
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  GifFreeMapObject(map);
  // out is left unchanged on every failure.
  if (!ok) return false;
  *out = std::move(data);
  return true;
}

}  // namespace imaging
