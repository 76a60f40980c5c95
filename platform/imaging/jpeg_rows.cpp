// JPEG header reading, the row-sampled nearest-pixel decode and the encoder (libjpeg-turbo).
#include "jpeg_rows.h"

#include <cstdlib>
#include <cstring>

#include "formats.h"
#include "jpeg_error.h"

namespace imaging {
namespace {

bool Sampleable(const jpeg_decompress_struct& cinfo) {
  // Grey needs exactly one component and YCbCr or RGB exactly three; those are the cases
  // DecodeJpegPixels can ask libjpeg for as grey or RGB output with the component count it then
  // checks.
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
    // Example: 4:2:0 has luma 2x2 and chroma 1x1, so chroma matches fancy2x2 only when its
    // downsampled width is above 2; 4:2:2 chroma has vIn equal to vOut and passes, and 1x4 (vOut
    // 4, vIn 1) matches neither and gives false.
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
  // Empty input is refused before libjpeg sees it.
  if (bytes.empty()) return false;
  jpeg_decompress_struct cinfo;
  JpegError err;
  UseJpegError(&cinfo, &err);
  // Every libjpeg error from here on, in the header read or in work, lands here: the decompressor
  // is destroyed and the call gives false.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  // work runs only after a header read that returns JPEG_HEADER_OK.
  const bool ok = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK && work(cinfo);
  jpeg_destroy_decompress(&cinfo);
  return ok;
}

}  // namespace

bool ReadJpegHeader(const std::string& bytes, int* width, int* height, bool* sampleable) {
  return WithHeader(bytes, [&](jpeg_decompress_struct& cinfo) {
    // Sizes that do not fit an int are refused.
    if (cinfo.image_width > 0x7FFFFFFF || cinfo.image_height > 0x7FFFFFFF) return false;
    *width = static_cast<int>(cinfo.image_width);
    *height = static_cast<int>(cinfo.image_height);
    *sampleable = Sampleable(cinfo);
    return true;
  });
}

int64_t JpegScanCount(const std::string& b) {
  int64_t n = 0;
  // Counts each FF DA pair; stepping 2 past a find means pairs never overlap, so FF DA FF DA
  // counts 2.
  for (size_t i = 0; (i = b.find("\xFF\xDA", i, 2)) != std::string::npos; i += 2) ++n;
  return n;
}

JpegUse JpegUseOf(const std::string& bytes, int* width, int* height) {
  bool sampleable = false;
  // width and height come from the header; a refusal for size or scans leaves them set.
  if (!ReadJpegHeader(bytes, width, height, &sampleable) || !WithinLimits(*width, *height) ||
      JpegScanCount(bytes) > GetLimits().maxJpegScans)
    return JpegUse::kRefused;
  return sampleable ? JpegUse::kSampled : JpegUse::kWhole;
}

std::vector<int> NearestPixelMap(int source, int target) {
  std::vector<int> map(target > 0 ? static_cast<size_t>(target) : 0);
  // The 64-bit product cannot overflow; source 5, target 3 gives 0, 1, 3, and target 0 or below
  // gives an empty map.
  for (int t = 0; t < target; ++t) map[static_cast<size_t>(t)] = static_cast<int>(static_cast<int64_t>(t) * source / target);
  return map;
}

bool DecodeJpegPixels(const std::string& bytes, const std::vector<int>& columns,
                      const std::vector<int>& rows, std::vector<unsigned char>* rgb) {
  int w = 0, h = 0;
  bool sampleable = false;
  // The map is checked against the header size before any buffer is sized from it, so every index
  // later stays inside row; rows must not decrease because the decoder only moves forward.
  if (columns.empty() || rows.empty() || !ReadJpegHeader(bytes, &w, &h, &sampleable) || !sampleable ||
      !WithinLimits(w, h))
    return false;
  for (size_t x = 0; x < columns.size(); ++x)
    if (columns[x] < 0 || columns[x] >= w) return false;
  for (size_t y = 0; y < rows.size(); ++y)
    if (rows[y] < 0 || rows[y] >= h || (y > 0 && rows[y] < rows[y - 1])) return false;
  const size_t width = columns.size(), line = width * 3;
  std::vector<unsigned char> out(line * rows.size());
  // Sized for three bytes per source pixel, enough for grey too.
  std::vector<JSAMPLE> row(static_cast<size_t>(w) * 3);
  const bool ok = WithHeader(bytes, [&](jpeg_decompress_struct& cinfo) {
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // No scaling is asked for, so the output must match the header size; this keeps row large
    // enough for every scanline.
    if (static_cast<int>(cinfo.output_width) != w || static_cast<int>(cinfo.output_height) != h ||
        cinfo.output_components != (grey ? 1 : 3))
      return false;
    const bool skip = SkipIsExact(cinfo);
    JSAMPROW r = row.data();
    for (size_t y = 0; y < rows.size(); ++y) {
      const JDIMENSION sy = static_cast<JDIMENSION>(rows[y]);
      unsigned char* dst = out.data() + y * line;
      // After row sy is read output_scanline is sy + 1; with h 2 and rows 0, 0, 1, 1, target row 1
      // copies row 0 instead of decoding again.
      if (y > 0 && sy + 1 == cinfo.output_scanline) {  // the row above sampled the same source row
        std::memcpy(dst, dst - line, line);
        continue;
      }
      while (cinfo.output_scanline < sy) {
        // A skip may move fewer rows than asked, hence the loop; no progress ends in false instead
        // of spinning.
        const bool moved = skip ? jpeg_skip_scanlines(&cinfo, sy - cinfo.output_scanline) > 0
                                : jpeg_read_scanlines(&cinfo, &r, 1) == 1;
        if (!moved) return false;
      }
      if (jpeg_read_scanlines(&cinfo, &r, 1) != 1) return false;
      if (grey) {
        // Grey has one byte per source pixel, colour three at columns[x] * 3.
        for (size_t x = 0; x < width; ++x, dst += 3) dst[0] = dst[1] = dst[2] = row[static_cast<size_t>(columns[x])];
      } else {
        for (size_t x = 0; x < width; ++x, dst += 3) std::memcpy(dst, row.data() + static_cast<size_t>(columns[x]) * 3, 3);
      }
    }
    // The rows below the last one sampled are never decoded.
    jpeg_abort_decompress(&cinfo);
    return true;
  });
  // rgb changes only on success.
  if (ok) rgb->swap(out);
  return ok;
}

bool EncodeJpegRgb(const unsigned char* rgb, int width, int height, size_t stride, int quality,
                   std::string* out) {
  if (!rgb || width < 1 || height < 1) return false;
  jpeg_compress_struct cinfo;
  JpegError err;
  UseJpegError(&cinfo, &err);
  // jpeg_mem_dest allocates mem with malloc, so both exits free it.
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    free(mem);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &mem, &memSize);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so it must follow the lines above.
  jpeg_set_defaults(&cinfo);
  // Quality 0 becomes 1 and 150 becomes 100; TRUE keeps baseline quantisation tables.
  jpeg_set_quality(&cinfo, quality < 1 ? 1 : (quality > 100 ? 100 : quality), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // stride lets rows carry padding; JSAMPROW is non-const in libjpeg's API, hence the cast.
    JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(cinfo.next_scanline) * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // mem and memSize hold the data only after jpeg_finish_compress.
  out->assign(reinterpret_cast<const char*>(mem), memSize);
  free(mem);
  return !out->empty();
}

}  // namespace imaging
