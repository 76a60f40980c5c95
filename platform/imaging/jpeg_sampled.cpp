// JPEG header reading and the row-sampled nearest-pixel decode (libjpeg-turbo).
#include <cstring>
#include <vector>

#include "imaging.h"
#include "jpeg_error.h"

namespace imaging {
namespace {

bool Sampleable(const jpeg_decompress_struct& cinfo) {
  if (cinfo.jpeg_color_space == JCS_GRAYSCALE) return cinfo.num_components == 1;
  return (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB) && cinfo.num_components == 3;
}

// Whether jpeg_skip_scanlines gives the rows a full read would. In libjpeg-turbo 2.1 it
// does not where a component is stretched vertically without neighbouring rows (the plain
// upsamplers: 4:2:0 a few pixels wide, 1x4, 3x2 and the like); such files are read row by row.
bool SkipIsExact(const jpeg_decompress_struct& cinfo) {
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    const int hIn = comp.h_samp_factor, vIn = comp.v_samp_factor;
    const int hOut = cinfo.max_h_samp_factor, vOut = cinfo.max_v_samp_factor;
    const bool fancy2x2 = hIn * 2 == hOut && vIn * 2 == vOut && comp.downsampled_width > 2;
    const bool fancy1x2 = hIn == hOut && vIn * 2 == vOut;
    if (vIn != vOut && !fancy2x2 && !fancy1x2) return false;
  }
  return true;
}

// Reads the JPEG's header and runs work on the decompressor; false when libjpeg fails,
// the header cannot be read or work returns false. A libjpeg error jumps out of work, so
// work keeps nothing that needs destroying.
template <typename Work>
bool WithHeader(const std::string& bytes, Work work) {
  if (bytes.empty()) return false;
  jpeg_decompress_struct cinfo;
  JpegError err;
  UseJpegError(&cinfo, &err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  const bool ok = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK && work(cinfo);
  jpeg_destroy_decompress(&cinfo);
  return ok;
}

}  // namespace

bool ReadJpegHeader(const std::string& bytes, int* width, int* height, bool* sampleable) {
  return WithHeader(bytes, [&](jpeg_decompress_struct& cinfo) {
    if (cinfo.image_width > 0x7FFFFFFF || cinfo.image_height > 0x7FFFFFFF) return false;
    *width = static_cast<int>(cinfo.image_width);
    *height = static_cast<int>(cinfo.image_height);
    *sampleable = Sampleable(cinfo);
    return true;
  });
}

bool DecodeJpegSampled(const std::string& bytes, int width, int height, QImage* out) {
  int w = 0, h = 0;
  bool sampleable = false;
  if (width < 1 || height < 1 || !ReadJpegHeader(bytes, &w, &h, &sampleable) || !sampleable ||
      !WithinLimits(w, h))
    return false;
  QImage img(width, height, QImage::Format_RGB32);
  if (img.isNull()) return false;
  std::vector<int> columns(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) columns[static_cast<size_t>(x)] = static_cast<int>(static_cast<int64_t>(x) * w / width);
  std::vector<JSAMPLE> row(static_cast<size_t>(w) * 3);
  const bool ok = WithHeader(bytes, [&](jpeg_decompress_struct& cinfo) {
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    if (static_cast<int>(cinfo.output_width) != w || static_cast<int>(cinfo.output_height) != h ||
        cinfo.output_components != (grey ? 1 : 3))
      return false;
    const bool skip = SkipIsExact(cinfo);
    JSAMPROW r = row.data();
    for (int y = 0; y < height; ++y) {
      const JDIMENSION sy = static_cast<JDIMENSION>(static_cast<int64_t>(y) * h / height);
      QRgb* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
      if (y > 0 && sy + 1 == cinfo.output_scanline) {  // the row above sampled the same source row
        std::memcpy(dst, img.constScanLine(y - 1), static_cast<size_t>(width) * sizeof(QRgb));
        continue;
      }
      while (cinfo.output_scanline < sy) {
        const bool moved = skip ? jpeg_skip_scanlines(&cinfo, sy - cinfo.output_scanline) > 0
                                : jpeg_read_scanlines(&cinfo, &r, 1) == 1;
        if (!moved) return false;
      }
      if (jpeg_read_scanlines(&cinfo, &r, 1) != 1) return false;
      for (int x = 0; x < width; ++x) {
        const JSAMPLE* p = row.data() + static_cast<size_t>(columns[static_cast<size_t>(x)]) * (grey ? 1 : 3);
        dst[x] = grey ? qRgb(p[0], p[0], p[0]) : qRgb(p[0], p[1], p[2]);
      }
    }
    // The rows below the last one sampled are never decoded.
    jpeg_abort_decompress(&cinfo);
    return true;
  });
  if (ok) *out = img;
  return ok;
}

}  // namespace imaging
