// Pictures decoded for the screen at the size they are shown at, within a pixel budget.
#include "display.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <vector>

#include "formats.h"
#include "imaging.h"
#include "jpeg_rows.h"
#include "qt_reader.h"

namespace imaging {
namespace {

// Samples a target pixel takes along each side, at most.
constexpr int kSamples = 8;

int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

// The source pixels a target pixel averages: the run first .. first + length - 1 of those
// whose scaled position falls on it, sampled at count evenly spread points (all of them in a
// run of up to kSamples), so a large picture costs the target's size, not its own.
struct Span {
  int first = 0, length = 1, count = 1;
};

std::vector<Span> Spans(int source, int target) {
  std::vector<Span> spans(static_cast<size_t>(target));
  for (int t = 0; t < target; ++t) {
    const int first = static_cast<int>(CeilDiv(int64_t{t} * source, target));
    const int end = static_cast<int>(CeilDiv(int64_t{t + 1} * source, target));
    Span& s = spans[static_cast<size_t>(t)];
    s.first = first;
    s.length = std::max(1, end - first);
    s.count = std::min(s.length, kSamples);
  }
  return spans;
}

struct Reader {
  QByteArray data;
  QBuffer buffer;
  QImageReader reader;
  Reader(const std::string& bytes, const char* key)
      : data(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))) {
    buffer.setBuffer(&data);
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    reader.setFormat(key);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
  }
};

int FrameCountOf(QImageReader& reader) {
  const int count = reader.imageCount();
  const int cap = GetLimits().maxFrames;
  return count < 1 ? 1 : (count > cap ? cap : count);
}

// What a decode of format f costs and how, known from the header alone.
struct Plan {
  bool knownSize = true;  // false when the header does not tell it
  QSize own;
  QSize target;      // what is kept: the shown size, no larger than the picture
  int64_t cost = 0;  // pixels held at once by the decode
  int reduce = 0;    // JPEG 2000: resolution levels left out
};

bool MakePlan(const std::string& bytes, int f, const ShownSize& shown, Plan* plan) {
  int w = 0, h = 0;
  if (f == kJpg) {
    if (JpegUseOf(bytes, &w, &h) == JpegUse::kRefused) return false;
  } else if (const char* key = QtKey(f)) {
    ApplyQtAllocationLimit();
    Reader r(bytes, key);
    if (!r.reader.canRead()) return false;
    const QSize size = r.reader.size();
    plan->knownSize = size.isValid() && !size.isEmpty();
    w = size.width();
    h = size.height();
  } else if (!HeaderSize(bytes, f, &w, &h)) {
    return false;
  }
  if (!plan->knownSize) {
    // Known only once decoded: it may cost the most a picture may.
    plan->cost = GetLimits().maxPixels;
    return true;
  }
  if (!WithinLimits(w, h)) return false;
  plan->own = QSize(w, h);
  const QSize want = shown(plan->own);
  plan->target = QSize(std::max(1, std::min(want.width(), w)), std::max(1, std::min(want.height(), h)));
  plan->cost = int64_t{w} * h;
  if (f == kJpg) {
    // libjpeg decodes M/8 of each side, M the least that still covers the target (as Qt's
    // reader picks it for a scaled size). A progressive JPEG keeps every coefficient of the
    // picture whatever the scale and passes over them once a scan: it costs the whole once
    // a scan.
    const int64_t scans = JpegScanCount(bytes);
    const double fw = double(w) / plan->target.width(), fh = double(h) / plan->target.height();
    const int m = std::clamp(static_cast<int>(std::ceil(8 / std::min(fw, fh))), 1, 8);
    plan->cost = scans > 1 ? plan->cost * scans : CeilDiv(int64_t{w} * m, 8) * CeilDiv(int64_t{h} * m, 8);
  }
  if (f == kJp2 || f == kJpc) {
    while (plan->reduce < 5 && (w >> (plan->reduce + 1)) >= plan->target.width() &&
           (h >> (plan->reduce + 1)) >= plan->target.height())
      ++plan->reduce;
  }
  return true;
}

bool Decode(const std::string& bytes, int f, const Plan& plan, QImage* img, int* frames) {
  *frames = 1;
  if (const char* key = QtKey(f)) {
    ApplyQtAllocationLimit();
    Reader r(bytes, key);
    if (!r.reader.canRead()) return false;
    *frames = FrameCountOf(r.reader);
    if (f == kJpg && plan.knownSize) r.reader.setScaledSize(plan.target);
    if (!r.reader.read(img) || img->isNull()) return false;
    return f == kJpg || WithinLimits(img->width(), img->height());
  }
  switch (f) {
    case kPcx: return DecodePcx(bytes, img);
    case kTga: return DecodeTga(bytes, img);
    case kRas: return DecodeRas(bytes, img);
    case kJp2:
    case kJpc: return DecodeJpeg2000(bytes, img, plan.reduce);
    default: return false;
  }
}

}  // namespace

QImage ScaleDown(const QImage& image, QSize target) {
  if (image.isNull()) return QImage();
  const int sw = image.width(), sh = image.height();
  const int tw = std::max(1, std::min(target.width(), sw)), th = std::max(1, std::min(target.height(), sh));
  const bool alpha = image.hasAlphaChannel();
  const QImage::Format wide = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  if (tw == sw && th == sh) return image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const std::vector<Span> cols = Spans(sw, tw), rows = Spans(sh, th);
  QImage out(tw, th, wide);
  if (out.isNull()) return QImage();
  const QList<QRgb> colours = image.colorTable();
  std::vector<uint32_t> sum(static_cast<size_t>(tw) * 4);
  for (int ty = 0; ty < th; ++ty) {
    std::fill(sum.begin(), sum.end(), 0);
    const Span& rs = rows[static_cast<size_t>(ty)];
    for (int i = 0; i < rs.count; ++i) {
      const int sy = rs.first + static_cast<int>(int64_t{i} * rs.length / rs.count);
      // One source row, widened on its own: the whole image is never held widened.
      QImage line(image.constScanLine(sy), sw, 1, image.bytesPerLine(), image.format());
      if (!colours.isEmpty()) line.setColorTable(colours);
      const QImage wideLine = image.format() == wide ? line : line.convertToFormat(wide);
      if (wideLine.isNull()) return QImage();
      const QRgb* src = reinterpret_cast<const QRgb*>(wideLine.constScanLine(0));
      for (int tx = 0; tx < tw; ++tx) {
        const Span& cs = cols[static_cast<size_t>(tx)];
        uint32_t* acc = &sum[static_cast<size_t>(tx) * 4];
        for (int j = 0; j < cs.count; ++j) {
          const QRgb p = src[cs.first + static_cast<int>(int64_t{j} * cs.length / cs.count)];
          acc[0] += qRed(p);
          acc[1] += qGreen(p);
          acc[2] += qBlue(p);
          acc[3] += qAlpha(p);
        }
      }
    }
    QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(ty));
    for (int tx = 0; tx < tw; ++tx) {
      const uint32_t n = static_cast<uint32_t>(rs.count * cols[static_cast<size_t>(tx)].count);
      const uint32_t* acc = &sum[static_cast<size_t>(tx) * 4];
      dst[tx] = qRgba(static_cast<int>(acc[0] / n), static_cast<int>(acc[1] / n), static_cast<int>(acc[2] / n),
                      alpha ? static_cast<int>(acc[3] / n) : 255);
    }
  }
  return alpha ? out.convertToFormat(QImage::Format_ARGB32) : out;
}

DisplayResult DecodeForDisplay(const std::string& bytes, int format, const ShownSize& shown, int64_t budget,
                               DisplayImage* out) {
  for (int f : DetectionOrder(bytes, format)) {
    Plan plan;
    if (!MakePlan(bytes, f, shown, &plan)) continue;
    if (plan.cost > budget) return DisplayResult::kOverBudget;
    QImage img;
    int frames = 1;
    if (!Decode(bytes, f, plan, &img, &frames) || img.isNull()) continue;
    DisplayImage d;
    d.own = plan.knownSize ? plan.own : img.size();
    d.image = ScaleDown(img, plan.knownSize ? plan.target : shown(d.own));
    if (d.image.isNull()) continue;
    d.cost = plan.cost;
    d.frames = frames;
    d.format = f;
    *out = std::move(d);
    return DisplayResult::kDecoded;
  }
  return DisplayResult::kUndecodable;
}

}  // namespace imaging
