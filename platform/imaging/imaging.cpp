#include "imaging.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include <tiffio.h>

#include "huge_pages.h"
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

// Start-of-scan markers: a progressive JPEG passes over all its pixels once for each.
int64_t JpegScanCount(const std::string& b) {
  int64_t n = 0;
  for (size_t i = 0; (i = b.find("\xFF\xDA", i, 2)) != std::string::npos; i += 2) ++n;
  return n;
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

bool MayHold(const std::string& b, int format) {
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
    case kTga: return true;
    default: return false;  // wmf/emf, pgx: no decoder here
  }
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
  const int64_t cap = GetLimits().maxFileBytes;
  std::string bytes;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= cap) {
    bytes.reserve(static_cast<size_t>(st.st_size));  // the reader fills this room
    memory::PreferHugePages(bytes.data(), static_cast<size_t>(st.st_size));
  }
  if (!safefile::ReadRegularFile(path, cap, true, &bytes) || !Detect(bytes, format)) return false;
  if (pendingSize_.isValid()) pendingJpeg_ = std::move(bytes);
  return true;
}

bool Picture::LoadFromMemory(const std::string& bytes, int format) {
  Destroy();
  if (!Detect(bytes, format)) return false;
  if (pendingSize_.isValid()) pendingJpeg_ = bytes;
  return true;
}

bool Picture::Detect(const std::string& bytes, int format) {
  if (bytes.empty()) return false;
  if (format > 0 && format < kFormatCount && MayHold(bytes, format) && DecodeAs(bytes, format)) return true;
  for (int f = 1; f < kFormatCount; ++f) {
    // kJp2 and kJpc share one decoder, which is tried once.
    const bool sameDecoder = f == kJpc || (f == kJp2 && format == kJpc);
    if (f == format || sameDecoder || !MayHold(bytes, f)) continue;
    if (DecodeAs(bytes, f)) return true;
  }
  return false;
}

bool Picture::DecodeWithQt(const std::string& bytes, int format, QImage* img, int* frames) const {
  const char* key = QtKey(format);
  if (!key) return false;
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
  *frames = count < 1 ? 1 : (count > cap ? cap : count);
  int want = selectedFrame_ < *frames ? selectedFrame_ : *frames - 1;
  for (int i = 0; i <= want; ++i) {
    if (!reader.read(img)) {
      if (i == 0) return false;
      break;  // a damaged later frame: keep the last good one
    }
    if (!WithinLimits(img->width(), img->height())) return false;
  }
  return true;
}

bool Picture::DecodeAs(const std::string& bytes, int format) {
  QImage img;
  int frames = 1;
  if (format == kJpg) {
    int w = 0, h = 0;
    bool sampleable = false;
    if (!ReadJpegHeader(bytes, &w, &h, &sampleable) || !WithinLimits(w, h) ||
        JpegScanCount(bytes) > GetLimits().maxJpegScans)
      return false;
    if (sampleable) {  // decoded when its pixels are needed; the caller keeps the bytes
      pendingSize_ = QSize(w, h);
      frameCount_ = 1;
      decodedFormat_ = kJpg;
      return true;
    }
  }
  if (QtKey(format)) {
    if (!DecodeWithQt(bytes, format, &img, &frames)) return false;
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
  SetDecoded(img);
  if (image_.isNull()) return false;
  frameCount_ = frames;
  decodedFormat_ = format;
  return true;
}

void Picture::SetDecoded(const QImage& img) const {
  image_ = img.hasAlphaChannel() ? img.convertToFormat(QImage::Format_ARGB32)
                                 : img.convertToFormat(QImage::Format_RGB32);
}

void Picture::DecodePending() const {
  if (!pendingSize_.isValid()) return;
  std::string bytes;
  bytes.swap(pendingJpeg_);
  pendingSize_ = QSize();
  QImage img;
  int frames = 1;
  if (DecodeWithQt(bytes, kJpg, &img, &frames) && !img.isNull()) SetDecoded(img);
  if (image_.isNull()) {
    frameCount_ = 0;
    decodedFormat_ = 0;
  }
}

const QImage& Picture::Image() const {
  DecodePending();
  return image_;
}

bool Picture::Resample(int newWidth, int newHeight) {
  if (!IsValid() || newWidth < 1 || newHeight < 1 || !WithinLimits(newWidth, newHeight))
    return false;
  if (pendingSize_.isValid()) {
    QImage sampled;
    if (DecodeJpegSampled(pendingJpeg_, newWidth, newHeight, &sampled)) {
      Destroy();
      image_ = sampled;
      frameCount_ = 1;
      decodedFormat_ = kJpg;
      return true;
    }
    DecodePending();  // the whole decode, then the resample below
    if (!IsValid()) return false;
  }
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
  if (!IsValid() || Image().isNull()) return false;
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
  if (!IsValid() || w <= 0 || h <= 0 || Image().isNull()) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(QRect(x, y, w, h), image_);
  painter.restore();
}

void Picture::SetImage(const QImage& image) {
  Destroy();
  if (image.isNull() || !WithinLimits(image.width(), image.height())) return;
  SetDecoded(image);
  frameCount_ = 1;
}

void Picture::Destroy() {
  image_ = QImage();
  pendingJpeg_.clear();
  pendingSize_ = QSize();
  frameCount_ = 0;
  decodedFormat_ = 0;
}

}  // namespace imaging
