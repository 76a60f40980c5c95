#pragma once
// The composer's picture object: decode (with a given or detected format), size,
// frames, nearest-pixel resample, JPEG/GIF save and smoothed drawing.
// Every decoder checks width, height and total pixels against the limits before it
// allocates, and the decoders whose work a small file can multiply (JPEG scans, JPEG-2000
// tiles and packets) check that too; a corrupt or hostile file gives an invalid picture,
// never a crash. Formats are told apart by their magic bytes.
// A JPEG is read only as far as its header when loaded. A nearest-pixel resample then
// decodes only the rows it samples; anything else that needs its pixels decodes it whole.
#include <QImage>
#include <cstdint>
#include <string>

#include "formats.h"
#include "jpeg_rows.h"

class QPainter;

namespace imaging {

class Picture {
 public:
  Picture() = default;
  // Decodes the file as `format`; when that fails or format is 0, every known format is tried.
  Picture(const std::string& path, int format);

  bool Load(const std::string& path, int format);
  bool LoadFromMemory(const std::string& bytes, int format);
  bool LoadFromMemory(std::string&& bytes, int format);
  // Frame to take from an animated or multi-page file at the next load.
  void SelectFrame(int frame) { selectedFrame_ = frame < 0 ? 0 : frame; }
  int SelectedFrame() const { return selectedFrame_; }

  bool IsValid() const { return !image_.isNull() || pendingSize_.isValid(); }
  int Width() const { return OwnSize().width(); }
  int Height() const { return OwnSize().height(); }
  // Frames found in the last decoded file (0 when none was decoded).
  int FrameCount() const { return frameCount_; }
  // Format that decoded the picture, 0 when invalid.
  int DecodedFormat() const { return decodedFormat_; }

  // Nearest pixel: target (x, y) takes source (x * w / newW, y * h / newH), truncated.
  // A width or height below 1 leaves the picture unchanged and returns false.
  bool Resample(int newWidth, int newHeight);

  void SetJpegQuality(uint8_t quality) { jpegQuality_ = quality; }
  uint8_t JpegQuality() const { return jpegQuality_; }

  // Saves as kJpg (at the quality) or kGif. True when the file was written;
  // a failed save leaves an existing file unchanged.
  bool Save(const std::string& path, int format) const;
  // Encodes without writing a file; false for an invalid picture or another format.
  bool Encode(int format, std::string* out) const;

  // Draws scaled to w x h at (x, y), smoothing on.
  void Draw(QPainter& painter, int x, int y, int w, int h) const;

  const QImage& Image() const;
  void SetImage(const QImage& image);
  // A picture for the screen only (display.h): image is what Draw draws, own the picture's
  // own size, which Width and Height report. Resample, Encode and Save refuse it.
  void SetDisplayImage(const QImage& image, QSize own);
  bool IsDisplayOnly() const { return displayOwn_.isValid(); }
  void Destroy();

 private:
  bool Detect(const std::string& bytes, int format);
  bool DecodeAs(const std::string& bytes, int format);
  bool DecodeWithQt(const std::string& bytes, int format, QImage* img, int* frames) const;
  // Decodes a JPEG kept from the load; a failure leaves the picture invalid.
  void DecodePending() const;
  void SetDecoded(const QImage& img) const;
  QSize OwnSize() const {
    return displayOwn_.isValid() ? displayOwn_ : pendingSize_.isValid() ? pendingSize_ : image_.size();
  }

  mutable QImage image_;
  mutable std::string pendingJpeg_;  // a JPEG not decoded yet, and its size
  mutable QSize pendingSize_;
  QSize displayOwn_;  // set for a picture for the screen only
  mutable int frameCount_ = 0;
  int selectedFrame_ = 0;
  mutable int decodedFormat_ = 0;
  uint8_t jpegQuality_ = 75;
};

// Codecs used by Picture, also usable on their own. Each returns false on any error.
bool EncodeJpeg(const QImage& image, int quality, std::string* out);
bool EncodeGif(const QImage& image, std::string* out);
bool DecodePcx(const std::string& bytes, QImage* out);
bool DecodeRas(const std::string& bytes, QImage* out);
bool DecodeTga(const std::string& bytes, QImage* out);
// reduce > 0 leaves out that many of the finest resolution levels (each halves both sides),
// as far as every component has them.
bool DecodeJpeg2000(const std::string& bytes, QImage* out, int reduce = 0);
// The size a PCX, TGA, Sun raster or JPEG-2000 header states; false for other formats or
// an unreadable header.
bool HeaderSize(const std::string& bytes, int format, int* width, int* height);
// The nearest-pixel resample of the JPEG to width x height (RGB32), decoding only the rows
// it samples and converting only the pixels it keeps.
bool DecodeJpegSampled(const std::string& bytes, int width, int height, QImage* out);

}  // namespace imaging
