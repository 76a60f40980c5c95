#pragma once
// The four picture settings and their file MMSParam.dat: four little-endian int32
// (maximum width, maximum height, JPEG quality, keep-small-JPEG flag), no header.
#include <cstdint>
#include <string>

extern int32_t g_nMaxWidth;       // 160
extern int32_t g_nMaxHeight;      // 200
extern int32_t g_nJpegQuality;    // 60
extern int32_t g_bKeepSmallJpeg;  // 1: a JPEG that fits is copied unchanged

namespace picture_settings {

constexpr const char* kFileName = "MMSParam.dat";
constexpr int32_t kMinSize = 60, kMaxSize = 800;
constexpr int32_t kMinQuality = 40, kMaxQuality = 100;

struct Values {
  int32_t maxWidth = 160;
  int32_t maxHeight = 200;
  int32_t jpegQuality = 60;
  int32_t keepSmallJpeg = 1;
  bool operator==(const Values& o) const {
    return maxWidth == o.maxWidth && maxHeight == o.maxHeight && jpegQuality == o.jpegQuality &&
           keepSmallJpeg == o.keepSmallJpeg;
  }
};

// The 16 bytes of the file.
std::string Serialize(const Values& v);

// Overlays the leading bytes of base with data (a short file replaces only the bytes it
// has; bytes past 16 are ignored), then brings every value into the settings dialog's
// ranges: sizes 60..800, quality 40..100, flag 1 or 0 (any value but 1 means 0).
Values Parse(const std::string& data, const Values& base = Values());

Values Clamped(Values v);

// Globals <-> values.
Values Current();
void SetCurrent(const Values& v);

// Reads path into the globals; a missing or unreadable file leaves them as they are.
// Returns whether the file was read.
bool LoadFile(const std::string& path);

// Writes the globals to path through a temporary file renamed over the old one.
bool SaveFile(const std::string& path, std::string* error = nullptr);

}  // namespace picture_settings
