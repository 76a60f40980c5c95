#include "picture_fit.h"

#include "formats.h"
#include "jpeg_rows.h"

namespace {

// Follows map (target -> source positions) by a nearest-pixel resample from `from` to `to`.
void ThenResample(std::vector<int>* map, int from, int to) {
  std::vector<int> next = imaging::NearestPixelMap(from, to);
  if (!map->empty())
    for (int& p : next) p = (*map)[static_cast<size_t>(p)];
  map->swap(next);
}

}  // namespace

std::vector<PictureStep> PictureFitSteps(int32_t width, int32_t height, const PictureRule& rule) {
  std::vector<PictureStep> steps;
  int32_t w = width, h = height;
  if (w > rule.maxWidth) {
    const int32_t nh = static_cast<int32_t>(static_cast<int64_t>(rule.maxWidth) * h / w);
    if (rule.maxWidth >= 1 && nh >= 1) steps.push_back({rule.maxWidth, nh});
    w = rule.maxWidth;
    h = nh;
  }
  if (h >= 1 && h > rule.maxHeight) {
    const int32_t nw = static_cast<int32_t>(static_cast<int64_t>(rule.maxHeight) * w / h);
    if (nw >= 1 && rule.maxHeight >= 1) steps.push_back({nw, rule.maxHeight});
  }
  return steps;
}

int PictureJpegQuality(const PictureRule& rule) { return static_cast<uint8_t>(rule.jpegQuality & 0xFF); }

bool FitPageJpeg(const std::string& bytes, int format, const PictureRule& rule, std::string* out) {
  if (static_cast<int64_t>(bytes.size()) > imaging::GetLimits().maxFileBytes) return false;
  const std::vector<int> order = imaging::DetectionOrder(bytes, format);
  int w = 0, h = 0;
  if (order.empty() || order.front() != imaging::kJpg ||
      imaging::JpegUseOf(bytes, &w, &h) != imaging::JpegUse::kSampled)
    return false;
  // Each step samples what the one before gave, so the maps compose into one per axis.
  std::vector<int> columns, rows;
  int curW = w, curH = h;
  for (const PictureStep& s : PictureFitSteps(w, h, rule)) {
    if (!imaging::WithinLimits(s.width, s.height)) continue;  // the resample refuses it
    ThenResample(&columns, curW, s.width);
    ThenResample(&rows, curH, s.height);
    curW = s.width;
    curH = s.height;
  }
  // Without a resample the whole picture is decoded; that stays with the general path.
  if (columns.empty()) return false;
  std::vector<unsigned char> rgb;
  std::string encoded;
  if (!imaging::DecodeJpegPixels(bytes, columns, rows, &rgb) ||
      !imaging::EncodeJpegRgb(rgb.data(), curW, curH, static_cast<size_t>(curW) * 3, PictureJpegQuality(rule), &encoded))
    return false;
  out->swap(encoded);
  return true;
}
