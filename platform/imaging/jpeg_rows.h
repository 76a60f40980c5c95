#pragma once
// JPEG without Qt (libjpeg-turbo): the header, the row- and column-sampled decode into RGB
// triplets, and the encoder from RGB triplets.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

// The JPEG's size and whether DecodeJpegPixels can decode it (grey or three-component
// colour); false when the header cannot be read.
bool ReadJpegHeader(const std::string& bytes, int* width, int* height, bool* sampleable);
// Start-of-scan markers: a progressive JPEG passes over all its pixels once for each.
int64_t JpegScanCount(const std::string& bytes);

// How a picture load takes JPEG bytes: refused (no readable header, over the limits or
// with too many scans), kept to be decoded by rows when resampled, or decoded whole.
enum class JpegUse { kRefused, kSampled, kWhole };
JpegUse JpegUseOf(const std::string& bytes, int* width, int* height);

// Pixel (x, y) of the result is source pixel (columns[x], rows[y]), as RGB triplets (grey
// repeated three times), row after row without padding. rows must not decrease. Decodes
// only the rows it samples, never the rows below the last one, and converts only the pixels
// it keeps; false for a JPEG that is not sampleable or over the limits, or a map that
// points outside it.
bool DecodeJpegPixels(const std::string& bytes, const std::vector<int>& columns,
                      const std::vector<int>& rows, std::vector<unsigned char>* rgb);

// The nearest-pixel map from target to source positions: target t takes source
// t * source / target, truncated.
std::vector<int> NearestPixelMap(int source, int target);

// Encodes width x height RGB triplets, rows stride bytes apart, at quality (1..100, clamped).
bool EncodeJpegRgb(const unsigned char* rgb, int width, int height, size_t stride, int quality,
                   std::string* out);

}  // namespace imaging
