#pragma once
// Reader of the simple AVI clips the windows animate: one video stream of
// uncompressed (8, 24 or 32 bits) or RLE8 frames. Every size in the file is checked
// against what is left of it, so a truncated or hostile file fails with a reason.
#include <QImage>
#include <QString>
#include <string>
#include <vector>

namespace anim {

struct AviClip {
  int width = 0;
  int height = 0;
  int frameMicros = 0;         // time of one frame
  std::vector<QImage> frames;  // decoded, top row first
};

// Limits that keep a hostile header from exhausting memory.
constexpr int kMaxSide = 4096;
constexpr long long kMaxTotalPixels = 16LL * 1024 * 1024;
constexpr int kMaxFrames = 10000;

bool ParseAvi(const std::string& bytes, AviClip* clip, QString* error);
bool ReadAviFile(const QString& path, AviClip* clip, QString* error);

// Decodes one RLE8 frame onto dst (8-bit indexed, already holding the previous frame;
// skipped pixels keep it). Rows are bottom-up as in the file. False on a malformed stream.
bool DecodeRle8(const unsigned char* data, size_t size, QImage* dst);

}  // namespace anim
