// Format identifiers, magic bytes, the order of detection, the limits and file reading.
#include "formats.h"

#include <cstring>
#include <mutex>

#include "safe_file.h"

namespace imaging {
namespace {

// Every read and write of g_limits takes this mutex; GetLimits hands back a copy.
std::mutex g_limitsMutex;
Limits g_limits;

// Lowers only ASCII letters, whatever the locale, and leaves other bytes as they are.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

int FormatFromExtension(const std::string& ext) {
  static const struct {
    const char* ext;
    int format;
  } kTable[] = {
      {"bmp", kBmp},  {"gif", kGif},  {"jpg", kJpg},  {"jpeg", kJpg}, {"png", kPng},
      {"ico", kIco},  {"tif", kTif},  {"tiff", kTif}, {"tga", kTga},  {"pcx", kPcx},
      {"wbmp", kWbmp}, {"wmf", kWmf}, {"emf", kWmf},  {"jp2", kJp2},  {"j2k", kJp2},
      {"jpc", kJpc},  {"j2c", kJpc},  {"pgx", kPgx},  {"pnm", kPnm},  {"pgm", kPnm},
      {"ppm", kPnm},  {"ras", kRas},
  };
  // Exact match after lowering, so "JPG" becomes "jpg" and gives kJpg, while ".jpg" matches
  // nothing.
  std::string lower = LowerAscii(ext);
  for (const auto& row : kTable)
    if (lower == row.ext) return row.format;
  return kUnknown;
}

bool MayHold(const std::string& b, int format) {
  // Input shorter than the magic never matches, so truncated bytes fail rather than being read
  // past their end.
  auto starts = [&b](const char* magic, size_t n) { return b.size() >= n && std::memcmp(b.data(), magic, n) == 0; };
  switch (format) {
    case kBmp: return starts("BM", 2);
    case kGif: return starts("GIF8", 4);
    case kJpg: return starts("\xFF\xD8\xFF", 3);
    case kPng: return starts("\x89PNG\r\n\x1A\n", 8);
    case kIco: return starts("\0\0\1\0", 4) || starts("\0\0\2\0", 4);
    case kTif: return starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4);
    case kPcx: return starts("\x0A", 1);
    case kWbmp: return starts("\0", 1);  // type 0
    case kJp2:
    case kJpc: return starts("\0\0\0\x0CjP  ", 8) || starts("\xFF\x4F\xFF\x51", 4);
    case kPnm: return b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6';
    case kRas: return starts("\x59\xA6\x6A\x95", 4);
    // TGA has no magic, so it is listed for any non-empty bytes.
    case kTga: return true;
    default: return false;  // wmf/emf, pgx: no decoder here
  }
}

std::vector<int> DetectionOrder(const std::string& bytes, int format) {
  std::vector<int> order;
  // Empty bytes give an empty order, so a load fails without trying any decoder.
  if (bytes.empty()) return order;
  // The given format leads only when it is in range and its magic fits. For example, bytes FF D8
  // FF given as kPng lead with kJpg, found by the loop, followed by kTga.
  if (format > 0 && format < kFormatCount && MayHold(bytes, format)) order.push_back(format);
  for (int f = 1; f < kFormatCount; ++f) {
    // kJp2 and kJpc share one decoder, which is tried once.
    const bool sameDecoder = f == kJpc || (f == kJp2 && format == kJpc);
    if (f == format || sameDecoder || !MayHold(bytes, f)) continue;
    order.push_back(f);
  }
  return order;
}

Limits GetLimits() {
  std::lock_guard<std::mutex> lock(g_limitsMutex);
  return g_limits;
}

void SetLimits(const Limits& limits) {
  std::lock_guard<std::mutex> lock(g_limitsMutex);
  g_limits = limits;
}

bool WithinLimits(int64_t width, int64_t height) {
  Limits l = GetLimits();
  // The product is taken in 64 bits, so sides up to the limits cannot overflow; zero or negative
  // sides fail.
  return width >= 1 && height >= 1 && width <= l.maxWidth && height <= l.maxHeight &&
         width * height <= l.maxPixels;
}

bool ReadPictureFile(const std::string& path, std::string* bytes) {
  return safefile::ReadRegularFile(path, GetLimits().maxFileBytes, true, bytes);
}

}  // namespace imaging
