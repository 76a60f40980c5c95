#pragma once
// Pictures for the screen only: the first frame decoded at no more than the size it is shown
// at, within a budget of decoded pixels known before anything is decoded. JPEG is decoded
// scaled down by libjpeg (M/8) and JPEG 2000 at a reduced resolution; the other formats
// are decoded at their own size and scaled down at once. A progressive JPEG counts its
// pixels once for each of its scans, as its decoder passes over them.
#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>
#include <string>

namespace imaging {

// The size a picture of its own size is shown at.
using ShownSize = std::function<QSize(QSize own)>;

struct DisplayImage {
  QImage image;         // scaled down to the shown size (never up), RGB32 or ARGB32
  QSize own;            // the picture's own size
  int64_t cost = 0;     // the pixels the decode holds at once, as charged to the budget
  int frames = 0;       // frames the file holds (capped as a picture load caps them)
  int format = 0;       // the format that decoded it
};

enum class DisplayResult { kDecoded, kUndecodable, kOverBudget };

// Decodes bytes for the screen: format as for a picture load (detection when 0 or wrong).
// A picture whose decode would cost more than budget pixels is not decoded (kOverBudget).
DisplayResult DecodeForDisplay(const std::string& bytes, int format, const ShownSize& shown, int64_t budget,
                               DisplayImage* out);

// Scales image down to at most target (each side only where the image is larger): each
// target pixel averages the source pixels it covers, up to 8 x 8 of them evenly spread, so
// the work follows the target's size. Rows are widened one at a time, so a compact image
// (one bit or a palette index a pixel) is never held at four bytes a pixel whole.
QImage ScaleDown(const QImage& image, QSize target);

}  // namespace imaging
