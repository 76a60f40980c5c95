#pragma once
// Pictures of the installation (icons, cursors, art) read with the one image handler their
// bytes call for, so that reading one never loads every image plugin of the system.
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace ui {

// The image format of a file's first bytes as Qt names it ("png", "bmp", "jpeg", "gif",
// "ico"); empty for anything else.
QByteArray ImageFormatOf(const QByteArray& head);

// The file's picture, read by the handler of its format only; null when it is missing,
// unreadable or of no format above.
QImage ReadImageFile(const QString& path);
QPixmap ReadPixmapFile(const QString& path);
// The picture in bytes held in memory, read the same way.
QImage ImageFromBytes(const QByteArray& bytes);
// Every picture of an icon file (all sizes of an .ico); null when there is none.
QIcon ReadIconFile(const QString& path);

}  // namespace ui
