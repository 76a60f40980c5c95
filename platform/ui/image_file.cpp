/*
 * Decodes images from files or bytes with only the Qt handler that matches their first bytes.
 * ImageFormatOf names the format from its signature, and OpenReader opens the device and pins the
 * reader to that format. Each public reader returns a null image or an empty icon when the device
 * will not open, the signature is unknown or decoding fails.
 */
#include "image_file.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace ui {
namespace {

// Reads the device with the handler of its format alone: automatic detection would load
// and ask every image plugin installed.
bool OpenReader(QIODevice* file, QImageReader* reader) {
  if (!file->open(QIODevice::ReadOnly)) return false;
  // peek leaves the bytes in the device, so the reader still starts at offset 0.
  const QByteArray format = ImageFormatOf(file->peek(16));
  if (format.isEmpty()) return false;
  reader->setAutoDetectImageFormat(false);
  reader->setDecideFormatFromContent(false);
  reader->setFormat(format);
  reader->setDevice(file);
  return true;
}

}  // namespace

QByteArray ImageFormatOf(const QByteArray& head) {
  if (head.startsWith("\x89PNG\r\n\x1a\n")) return "png";
  if (head.startsWith("BM")) return "bmp";
  if (head.startsWith("\xff\xd8\xff")) return "jpeg";
  if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) return "gif";
  // The explicit length 4 is needed: the literal begins with NUL, so without it the array would be
  // empty.
  if (head.startsWith(QByteArray("\0\0\1\0", 4))) return "ico";
  return QByteArray();
}

QImage ReadImageFile(const QString& path) {
  QFile file(path);
  QImageReader reader;
  if (!OpenReader(&file, &reader)) return QImage();
  return reader.read();
}

QPixmap ReadPixmapFile(const QString& path) { return QPixmap::fromImage(ReadImageFile(path)); }

QImage ImageFromBytes(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader;
  if (!OpenReader(&buffer, &reader)) return QImage();
  return reader.read();
}

QIcon ReadIconFile(const QString& path) {
  QFile file(path);
  QImageReader reader;
  QIcon icon;
  if (!OpenReader(&file, &reader)) return icon;
  // Each image in the file becomes one pixmap of the icon; images that fail to decode are skipped.
  do {
    const QImage image = reader.read();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  } while (reader.jumpToNextImage());
  return icon;
}

}  // namespace ui
