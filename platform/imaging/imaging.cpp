/*
 * Loads a picture from a file or from bytes by trying the formats in DetectionOrder until one
 * decodes. Formats with a Qt key go through a QImageReader held to an allocation limit, and the
 * rest go to their own decoders. Each result is stored in image_ as RGB32 or ARGB32. A JPEG for
 * which JpegUseOf answers kSampled is not decoded at load: its bytes wait in pendingJpeg_, and its
 * size waits in pendingSize_, until Image() needs the pixels or Resample decodes it straight at
 * the new size. Every loader and setter calls Destroy first, so a failure leaves the picture
 * empty.
 */
#include "imaging.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

#include <mutex>
#include <vector>

#include <tiffio.h>

#include "qt_reader.h"
#include "safe_file.h"

namespace imaging {

// Gives the Qt reader key for each format Qt decodes here. nullptr sends callers to this module's
// own decoders, or to failure.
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
    // Qt's allocation limit is in megabytes. The default limits give 33554432 pixels × 4 bytes =
    // 128 MB, plus 16 = 144, capped at 4096. Because of call_once, limits set after the first call
    // do not change it.
    int64_t mb = l.maxPixels * 4 / (1024 * 1024) + 16;
    QImageReader::setAllocationLimit(static_cast<int>(mb > 4096 ? 4096 : mb));
    // Qt's TIFF reader leaves libtiff's handlers, which print every refusal.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

Picture::Picture(const std::string& path, int format) { Load(path, format); }

bool Picture::Load(const std::string& path, int format) {
  Destroy();
  std::string bytes;
  // A failed read skips decoding, and the Destroy above has already emptied the picture.
  return ReadPictureFile(path, &bytes) && LoadFromMemory(std::move(bytes), format);
}

bool Picture::LoadFromMemory(const std::string& bytes, int format) {
  // Copies the bytes and hands them to the rvalue overload, which may keep them.
  return LoadFromMemory(std::string(bytes), format);
}

bool Picture::LoadFromMemory(std::string&& bytes, int format) {
  Destroy();
  if (!Detect(bytes, format)) return false;
  // The bytes are kept only when DecodeAs deferred a JPEG by setting pendingSize_; otherwise they
  // are dropped here.
  if (pendingSize_.isValid()) pendingJpeg_ = std::move(bytes);
  return true;
}

bool Picture::Detect(const std::string& bytes, int format) {
  for (int f : DetectionOrder(bytes, format))
    if (DecodeAs(bytes, f)) return true;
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
  // Rejects an oversized header before any pixel is decoded; when the header gives no size, the
  // size of each frame read is checked instead.
  if (size.isValid() && !WithinLimits(size.width(), size.height())) return false;
  int count = reader.imageCount();
  int cap = GetLimits().maxFrames;
  *frames = count < 1 ? 1 : (count > cap ? cap : count);
  // The selected frame is clamped to the last counted one. Each read advances one frame, so frames
  // 0..want are read in turn. For example, selectedFrame_ 5 with 3 frames reads frames 0, 1 and 2.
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
    const JpegUse use = JpegUseOf(bytes, &w, &h);
    if (use == JpegUse::kRefused) return false;
    if (use == JpegUse::kSampled) {  // decoded when its pixels are needed; the caller keeps the bytes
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

// Called from the const DecodePending, so image_ acts as a cache filled on demand.
void Picture::SetDecoded(const QImage& img) const {
  image_ = img.hasAlphaChannel() ? img.convertToFormat(QImage::Format_ARGB32)
                                 : img.convertToFormat(QImage::Format_RGB32);
}

void Picture::DecodePending() const {
  if (!pendingSize_.isValid()) return;
  std::string bytes;
  // Moving the bytes out and clearing pendingSize_ before decoding makes the decode run at most
  // once, even when it fails.
  bytes.swap(pendingJpeg_);
  pendingSize_ = QSize();
  QImage img;
  int frames = 1;
  if (DecodeWithQt(bytes, kJpg, &img, &frames) && !img.isNull()) SetDecoded(img);
  // A failed deferred decode turns the picture invalid rather than leaving a size with no pixels.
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
  if (!IsValid() || IsDisplayOnly() || newWidth < 1 || newHeight < 1 || !WithinLimits(newWidth, newHeight))
    return false;
  if (pendingSize_.isValid()) {
    QImage sampled;
    // Decoding straight at the new size avoids holding the whole picture. Destroy runs only after
    // the sampled decode has used pendingJpeg_.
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
  // image_ is RGB32 or ARGB32 after SetDecoded, so each pixel is copied as one QRgb,
  // nearest-source, with no averaging.
  QImage out(newWidth, newHeight, image_.format());
  if (out.isNull()) return false;
  const std::vector<int> columns = NearestPixelMap(w, newWidth), rows = NearestPixelMap(h, newHeight);
  for (int y = 0; y < newHeight; ++y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(image_.constScanLine(rows[static_cast<size_t>(y)]));
    QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < newWidth; ++x) dst[x] = src[columns[static_cast<size_t>(x)]];
  }
  image_ = out;
  return true;
}

bool Picture::Encode(int format, std::string* out) const {
  // Image() runs any pending JPEG decode before image_ is read directly.
  if (!IsValid() || IsDisplayOnly() || Image().isNull()) return false;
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

void Picture::SetDisplayImage(const QImage& image, QSize own) {
  Destroy();
  if (image.isNull() || !own.isValid() || own.isEmpty()) return;
  SetDecoded(image);
  if (image_.isNull()) return;
  // image_ may be a scaled copy, so the picture's own size is kept apart from it.
  displayOwn_ = own;
  frameCount_ = 1;
}

void Picture::Destroy() {
  displayOwn_ = QSize();
  image_ = QImage();
  pendingJpeg_.clear();
  pendingSize_ = QSize();
  frameCount_ = 0;
  decodedFormat_ = 0;
}

}  // namespace imaging
