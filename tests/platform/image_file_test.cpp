// Pictures of the installation are read by the handler their bytes call for alone: reading
// one loads no image plugin it does not need, whatever the file is called.
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "image_file.h"
#include "test_support.h"

namespace {

// The image plugins this process has loaded, by file name, in name order.
std::string LoadedImagePlugins() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  std::set<std::string> names;
  while (std::getline(maps, line)) {
    const size_t at = line.find("imageformats/");
    if (at != std::string::npos) names.insert(line.substr(at + 13));
  }
  std::string found;
  for (const std::string& n : names) found += n + " ";
  return found;
}

// A picture of the installation's own, copied to path under another name.
void CopyOf(const char* source, const QString& path) {
  testsupport::WriteBytes(path.toStdString(), testsupport::ReadBytes(std::string(SUITE_SOURCE_DIR "/") + source));
}

TEST(ImageFile, FormatsByTheirFirstBytes) {
  const std::pair<QByteArray, const char*> cases[] = {
      {QByteArray("\x89PNG\r\n\x1a\n\0\0", 10), "png"},
      {"BM\x36\0\0\0", "bmp"},
      {"\xff\xd8\xff\xe0", "jpeg"},
      {"GIF89a", "gif"},
      {"GIF87a", "gif"},
      {QByteArray("\0\0\1\0\1\0", 6), "ico"},
      {QByteArray("\0\0\2\0\1\0", 6), ""},  // a cursor file
      {"<svg", ""},
      {"", ""},
  };
  for (const auto& [head, format] : cases) EXPECT_EQ(ui::ImageFormatOf(head), QByteArray(format)) << head.toHex().data();
}

TEST(ImageFile, ReadsWithTheOneHandlerItsBytesCallFor) {
  testsupport::App();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Built-in formats load no plugin, even under a misleading name.
  const QString png = dir.filePath("picture.jpg");
  CopyOf("data/ico/online.png", png);
  const QString bmp = dir.filePath("art.png");
  CopyOf("composer/data/FilmBK.bmp", bmp);
  EXPECT_FALSE(ui::ReadImageFile(png).isNull());
  EXPECT_FALSE(ui::ReadPixmapFile(bmp).isNull());
  EXPECT_EQ(ui::ImageFromBytes(QByteArray::fromStdString(testsupport::ReadBytes(png.toStdString()))).size(),
            ui::ReadImageFile(png).size());
  EXPECT_EQ(LoadedImagePlugins(), "");

  // Nothing is read from what is no picture, and no plugin is asked.
  const QString text = dir.filePath("notes.png");
  testsupport::WriteBytes(text.toStdString(), "not a picture");
  EXPECT_TRUE(ui::ReadImageFile(text).isNull());
  EXPECT_TRUE(ui::ReadImageFile(dir.filePath("missing.png")).isNull());
  EXPECT_TRUE(ui::ReadIconFile(text).isNull());
  EXPECT_EQ(LoadedImagePlugins(), "");

  // A JPEG loads the JPEG plugin and that one only.
  const QString jpeg = dir.filePath("home");
  CopyOf("data/picture/m4.jpg", jpeg);
  EXPECT_FALSE(ui::ReadImageFile(jpeg).isNull());
  EXPECT_EQ(LoadedImagePlugins(), "libqjpeg.so ");

  // Every size of the installation's icon.
  const QIcon icon = ui::ReadIconFile(QStringLiteral(SUITE_SOURCE_DIR "/data/ico/Sms.ico"));
  EXPECT_FALSE(icon.availableSizes().isEmpty());
  EXPECT_EQ(LoadedImagePlugins(), "libqico.so libqjpeg.so ");
}

}  // namespace
