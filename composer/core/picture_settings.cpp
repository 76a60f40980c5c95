/*
 * Holds the four picture settings as globals and carries them to and from their 16-byte file.
 * Serialize writes each value as four little-endian bytes. Parse overlays the file's bytes on a
 * base, byte by byte, and then clamps. LoadFile runs the globals through Current, Parse and
 * SetCurrent, so a short file keeps the other bytes of the old values.
 */
#include "picture_settings.h"

#include <algorithm>

#include "safe_file.h"

int32_t g_nMaxWidth = 160;
int32_t g_nMaxHeight = 200;
int32_t g_nJpegQuality = 60;
int32_t g_bKeepSmallJpeg = 1;

namespace picture_settings {
namespace {

void PutLe32(std::string* out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

void Overlay(int32_t* field, const std::string& data, size_t offset) {
  uint32_t u = static_cast<uint32_t>(*field);
  // Stops at the end of data: with only two bytes left, the field keeps its own upper two bytes.
  for (size_t i = 0; i < 4 && offset + i < data.size(); ++i) {
    u &= ~(0xFFu << (8 * i));
    u |= static_cast<uint32_t>(static_cast<unsigned char>(data[offset + i])) << (8 * i);
  }
  *field = static_cast<int32_t>(u);
}

}  // namespace

std::string Serialize(const Values& v) {
  std::string out;
  out.reserve(16);
  PutLe32(&out, v.maxWidth);
  PutLe32(&out, v.maxHeight);
  PutLe32(&out, v.jpegQuality);
  PutLe32(&out, v.keepSmallJpeg);
  return out;
}

Values Clamped(Values v) {
  v.maxWidth = std::clamp(v.maxWidth, kMinSize, kMaxSize);
  v.maxHeight = std::clamp(v.maxHeight, kMinSize, kMaxSize);
  v.jpegQuality = std::clamp(v.jpegQuality, kMinQuality, kMaxQuality);
  // Only exactly 1 stays 1; 2 or -1 become 0.
  v.keepSmallJpeg = v.keepSmallJpeg == 1 ? 1 : 0;
  return v;
}

Values Parse(const std::string& data, const Values& base) {
  Values v = base;
  Overlay(&v.maxWidth, data, 0);
  Overlay(&v.maxHeight, data, 4);
  Overlay(&v.jpegQuality, data, 8);
  Overlay(&v.keepSmallJpeg, data, 12);
  return Clamped(v);
}

Values Current() { return Values{g_nMaxWidth, g_nMaxHeight, g_nJpegQuality, g_bKeepSmallJpeg}; }

void SetCurrent(const Values& v) {
  g_nMaxWidth = v.maxWidth;
  g_nMaxHeight = v.maxHeight;
  g_nJpegQuality = v.jpegQuality;
  g_bKeepSmallJpeg = v.keepSmallJpeg;
}

bool LoadFile(const std::string& path) {
  std::string data;
  if (!safefile::ReadFile(path, &data)) return false;
  // The current globals are the base, so a file shorter than 16 bytes changes only what it covers.
  SetCurrent(Parse(data, Current()));
  return true;
}

bool SaveFile(const std::string& path, std::string* error) {
  return safefile::WriteFile(path, Serialize(Current()), error);
}

}  // namespace picture_settings
