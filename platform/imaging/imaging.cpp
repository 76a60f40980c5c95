#include "imaging.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include <tiffio.h>

#include "safe_file.h"

namespace imaging {
namespace {

std::mutex g_limitsMutex;
Limits g_limits;

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Qt's reader key for a format, or null when Qt does not decode it here.
const char* QtKey(int format) {
  switch (format) {
    case kBmp: return "bmp";
    case kGif: return "gif";
    case kJpg: return "jpeg";
    case kPng: return "png";
    case kIco: return "ico";
    case kTif: return "tiff";
    case kWbmp: return "wbmp";
    case kPnm: return "ppm";
    default: return nullptr;
  }
}

void ApplyQtAllocationLimit() {
  static std::once_flag once;
  std::call_once(once, [] {
    Limits l = GetLimits();
    int64_t mb = l.maxPixels * 4 / (1024 * 1024) + 16;
    QImageReader::setAllocationLimit(static_cast<int>(mb > 4096 ? 4096 : mb));
    // Qt's TIFF reader leaves libtiff's handlers, which print every refusal.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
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
  std::string lower = LowerAscii(ext);
  for (const auto& row : kTable)
    if (lower == row.ext) return row.format;
  return kUnknown;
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
  return width >= 1 && height >= 1 && width <= l.maxWidth && height <= l.maxHeight &&
         width * height <= l.maxPixels;
}

Picture::Picture(const std::string& path, int format) { Load(path, format); }

bool Picture::Load(const std::string& path, int format) {
  Destroy();
  std::string bytes;
  if (!safefile::ReadRegularFile(path, GetLimits().maxFileBytes, true, &bytes)) return false;
  return LoadFromMemory(bytes, format);
}

bool Picture::LoadFromMemory(const std::string& bytes, int format) {
  Destroy();
  if (bytes.empty()) return false;
  if (format > 0 && format < kFormatCount && DecodeAs(bytes, format)) return true;
  for (int f = 1; f < kFormatCount; ++f) {
    if (f == format) continue;
    if (DecodeAs(bytes, f)) return true;
  }
  return false;
}

bool Picture::DecodeAs(const std::string& bytes, int format) {
  QImage img;
  int frames = 1;
  if (const char* key = QtKey(format)) {
    ApplyQtAllocationLimit();
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, key);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead()) return false;
    QSize size = reader.size();
    if (size.isValid() && !WithinLimits(size.width(), size.height())) return false;
    int count = reader.imageCount();
    int cap = GetLimits().maxFrames;
    frames = count < 1 ? 1 : (count > cap ? cap : count);
    int want = selectedFrame_ < frames ? selectedFrame_ : frames - 1;
    for (int i = 0; i <= want; ++i) {
      if (!reader.read(&img)) {
        if (i == 0) return false;
        break;  // a damaged later frame: keep the last good one
      }
      if (!WithinLimits(img.width(), img.height())) return false;
    }
  } else if (format == kPcx) {
    if (!DecodePcx(bytes, &img)) return false;
  } else if (format == kTga) {
    if (!DecodeTga(bytes, &img)) return false;
  } else if (format == kRas) {
    if (!DecodeRas(bytes, &img)) return false;
  } else if (format == kJp2 || format == kJpc) {
    if (!DecodeJpeg2000(bytes, &img)) return false;
  } else {
    return false;  // wmf/emf, pgx: no decoder here
  }
  if (img.isNull() || !WithinLimits(img.width(), img.height())) return false;
  image_ = img.hasAlphaChannel() ? img.convertToFormat(QImage::Format_ARGB32)
                                 : img.convertToFormat(QImage::Format_RGB32);
  if (image_.isNull()) return false;
  frameCount_ = frames;
  decodedFormat_ = format;
  return true;
}

bool Picture::Resample(int newWidth, int newHeight) {
  if (!IsValid() || newWidth < 1 || newHeight < 1 || !WithinLimits(newWidth, newHeight))
    return false;
  const int w = image_.width();
  const int h = image_.height();
  QImage out(newWidth, newHeight, image_.format());
  if (out.isNull()) return false;
  for (int y = 0; y < newHeight; ++y) {
    const int sy = static_cast<int>(static_cast<int64_t>(y) * h / newHeight);
    const QRgb* src = reinterpret_cast<const QRgb*>(image_.constScanLine(sy));
    QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < newWidth; ++x)
      dst[x] = src[static_cast<int64_t>(x) * w / newWidth];
  }
  image_ = out;
  return true;
}

bool Picture::Encode(int format, std::string* out) const {
  if (!IsValid()) return false;
  if (format == kJpg) return EncodeJpeg(image_, jpegQuality_, out);
  if (format == kGif) return EncodeGif(image_, out);
  return false;
}

bool Picture::Save(const std::string& path, int format) const {
  std::string data;
  if (!Encode(format, &data)) return false;
  return safefile::WriteFile(path, data);
}

void Picture::Draw(QPainter& painter, int x, int y, int w, int h) const {
  if (!IsValid() || w <= 0 || h <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(QRect(x, y, w, h), image_);
  painter.restore();
}

void Picture::SetImage(const QImage& image) {
  Destroy();
  if (image.isNull() || !WithinLimits(image.width(), image.height())) return;
  image_ = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32)
                                   : image.convertToFormat(QImage::Format_RGB32);
  frameCount_ = 1;
}

void Picture::Destroy() {
  image_ = QImage();
  frameCount_ = 0;
  decodedFormat_ = 0;
}

}  // namespace imaging
