#pragma once
// Picture formats, the decoding limits and the reading of a picture file, without Qt: what
// Picture and the composer's fast JPEG fitting share.
#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

// Format identifiers, chosen from a file extension.
enum Format {
  kUnknown = 0,
  kBmp = 1,
  kGif = 2,
  kJpg = 3,
  kPng = 4,
  kIco = 5,
  kTif = 6,
  kTga = 7,
  kPcx = 8,
  kWbmp = 9,
  kWmf = 10,  // wmf, emf: not decodable here
  kJp2 = 11,
  kJpc = 12,
  kPgx = 13,  // not decodable here
  kPnm = 14,
  kRas = 15,
  kFormatCount = 16
};

// Extension without the dot, any letter case ("JPEG" -> kJpg); 0 for anything else.
int FormatFromExtension(const std::string& ext);
// Whether bytes may hold a picture of format, judged by its magic bytes (TGA and WBMP have
// none to speak of and may always be tried).
bool MayHold(const std::string& bytes, int format);
// The formats a picture load tries on bytes given as format, in order, until one decodes
// them: format itself when it may hold them, then every other format that may (kJp2 and
// kJpc share one decoder, which is tried once).
std::vector<int> DetectionOrder(const std::string& bytes, int format);

struct Limits {
  int maxWidth = 16384;
  int maxHeight = 16384;
  int64_t maxPixels = 32LL * 1024 * 1024;
  int64_t maxFileBytes = 64LL * 1024 * 1024;
  int maxFrames = 1000;
  int maxJpegScans = 500;            // a progressive JPEG passes over its pixels once a scan
  int64_t maxJpeg2000Tiles = 4096;   // each tile costs the decoder its own set-up
  int64_t maxJpeg2000Packets = 1 << 20;  // tiles x layers x resolutions of all components
};
// Process-wide decoding limits (tests lower them).
Limits GetLimits();
void SetLimits(const Limits& limits);
bool WithinLimits(int64_t width, int64_t height);

// Reads a picture file: a regular file (links followed) of at most maxFileBytes bytes.
bool ReadPictureFile(const std::string& path, std::string* bytes);

}  // namespace imaging
