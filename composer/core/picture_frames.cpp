#include "picture_frames.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "display.h"
#include "phone_layout.h"

namespace {

// Qt's reader key for the formats that hold more than one frame.
const char* MultiFrameKey(int format) {
  switch (format) {
    case imaging::kGif: return "gif";
    case imaging::kTif: return "tiff";
    case imaging::kIco: return "ico";
    default: return nullptr;
  }
}

// The size the phone screen shows a picture of its own size at.
QSize Shown(QSize own) {
  const phone::Rect r = phone::PictureRect(own.width(), own.height(), 0, 0);
  return QSize(r.w, r.h);
}

// Appends frames 1.. of an animated file to out; frame 0 is already there. Each frame is
// decoded at the picture's own size and scaled down to the screen's at once.
void ReadLaterFrames(const std::string& bytes, int format, int count, int64_t pixels, int64_t pixelCap,
                     FrameList* out) {
  const char* key = MultiFrameKey(format);
  if (!key) return;
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, key);
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  QImage img;
  for (int i = 0; i < count; ++i) {
    if (!reader.read(&img)) break;  // a damaged frame ends the animation there
    if (i == 0) continue;
    pixels += static_cast<int64_t>(img.width()) * img.height();
    if (pixels > pixelCap || !imaging::WithinLimits(img.width(), img.height())) break;
    auto frame = std::make_unique<imaging::Picture>();
    frame->SetDisplayImage(imaging::ScaleDown(img, Shown(img.size())), img.size());
    if (!frame->IsValid()) break;
    out->push_back(std::move(frame));
  }
}

}  // namespace

int64_t DefaultFramePixelCap() { return imaging::GetLimits().maxPixels; }

bool LoadFrames(const std::string& path, int format, int64_t pixelCap, FrameList* frames) {
  std::string bytes;
  if (!imaging::ReadPictureFile(path, &bytes)) return false;
  imaging::DisplayImage d;
  // The first frame is held to the limit of one picture only, so it is always kept.
  if (imaging::DecodeForDisplay(bytes, format, Shown, imaging::GetLimits().maxPixels, &d) !=
      imaging::DisplayResult::kDecoded)
    return false;
  auto first = std::make_unique<imaging::Picture>();
  first->SetDisplayImage(d.image, d.own);
  if (!first->IsValid()) return false;
  FrameList list;
  list.push_back(std::move(first));
  if (d.frames > 1)
    ReadLaterFrames(bytes, d.format, d.frames, static_cast<int64_t>(d.own.width()) * d.own.height(), pixelCap, &list);
  *frames = std::move(list);
  return true;
}
