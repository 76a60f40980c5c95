#include "picture_frames.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "safe_file.h"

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

// Appends frames 1.. of an animated file to out; frame 0 is already there.
void ReadLaterFrames(const std::string& path, int format, int count, int64_t pixelCap,
                     FrameList* out) {
  const char* key = MultiFrameKey(format);
  if (!key) return;
  std::string bytes;
  if (!safefile::ReadRegularFile(path, imaging::GetLimits().maxFileBytes, true, &bytes)) return;
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, key);
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  int64_t pixels = static_cast<int64_t>(out->front()->Width()) * out->front()->Height();
  QImage img;
  for (int i = 0; i < count; ++i) {
    if (!reader.read(&img)) break;  // a damaged frame ends the animation there
    if (i == 0) continue;
    pixels += static_cast<int64_t>(img.width()) * img.height();
    if (pixels > pixelCap) break;
    auto frame = std::make_unique<imaging::Picture>();
    frame->SetImage(img);
    if (!frame->IsValid()) break;
    out->push_back(std::move(frame));
  }
}

}  // namespace

int64_t DefaultFramePixelCap() { return imaging::GetLimits().maxPixels; }

bool LoadFrames(const std::string& path, int format, int64_t pixelCap, FrameList* frames) {
  auto first = std::make_unique<imaging::Picture>(path, format);
  if (!first->IsValid()) return false;
  const int count = first->FrameCount();
  const int decoded = first->DecodedFormat();
  FrameList list;
  list.push_back(std::move(first));
  if (count > 1) ReadLaterFrames(path, decoded, count, pixelCap, &list);
  *frames = std::move(list);
  return true;
}
