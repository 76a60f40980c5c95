// The picture codecs and the sound device built against libraries that cannot be opened:
// every picture that needs one fails as a damaged one would, the others still decode, and
// a sound device is missing, told as such; nothing throws.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "imaging.h"
#include "sound_device.h"
#include "sound_warning.h"

namespace {

// Builds a 24 x 16 picture whose colour changes with position, so comparing one pixel checks a
// real decode; for example pixel (5, 3) is qRgb(50, 45, 128).
QImage Sample() {
  QImage img(24, 16, QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x * 10, y * 15, 128));
  return img;
}

// Encodes img with Qt's own writer into memory and returns the bytes; a failed write is reported
// but still returns what was written, which the non-empty check in the first test then catches.
std::string Written(const QImage& img, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  EXPECT_TRUE(writer.write(img)) << format;
  return bytes.toStdString();
}

// SOC and a SIZ segment: one 16 x 16 tile of one 8-bit component.
std::string Jpeg2000Header() {
  const unsigned char siz[] = {0xFF, 0x4F, 0xFF, 0x51, 0, 41, 0, 0,  0, 0, 0, 16, 0, 0, 0, 16,
                               0,    0,    0,    0,    0, 0,  0, 0,  0, 0, 0, 16, 0, 0, 0, 16,
                               0,    0,    0,    0,    0, 0,  0, 0,  0, 1, 7,  1,  1};
  return std::string(reinterpret_cast<const char*>(siz), sizeof siz);
}

TEST(MissingLibraries, PicturesThatNeedACodecFailAsDamagedOnesDo) {
  const QImage src = Sample();
  struct Case {
    const char* name;
    std::string bytes;
    int format;
  };
  // The JPEG and TIFF bytes come from Qt's writers, so they are well formed and a load can fail
  // only for want of the codec library.
  const Case cases[] = {
      {"jpeg", Written(src, "jpeg"), imaging::kJpg},
      {"tiff", Written(src, "tiff"), imaging::kTif},
      {"jpeg-2000", Jpeg2000Header(), imaging::kJpc},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.bytes.empty()) << c.name;
    // Zero asks LoadFromMemory to detect the format itself; both ways must fail alike.
    for (int format : {c.format, 0}) {  // given and detected
      imaging::Picture pic;
      EXPECT_FALSE(pic.LoadFromMemory(c.bytes, format)) << c.name;
      EXPECT_FALSE(pic.IsValid()) << c.name;
    }
  }
  QImage out;
  EXPECT_FALSE(imaging::DecodeJpeg2000(Jpeg2000Header(), &out));
  // The direct decode entry points also return false rather than throwing.
  EXPECT_FALSE(imaging::DecodeJpegSampled(cases[0].bytes, 12, 8, &out));

  imaging::Picture png;
  // Qt reads PNG without the missing libraries, so this shows the failures above are per codec and
  // the loader still works.
  ASSERT_TRUE(png.LoadFromMemory(Written(src, "png"), 0)) << "a picture Qt reads alone";
  EXPECT_EQ(png.Image().pixel(5, 3), src.pixel(5, 3));
}

TEST(MissingLibraries, SavesThatNeedACodecFailAndWriteNothing) {
  imaging::Picture pic;
  pic.SetImage(Sample());
  ASSERT_TRUE(pic.IsValid());
  std::string bytes;
  EXPECT_FALSE(imaging::EncodeJpeg(pic.Image(), 75, &bytes));
  EXPECT_FALSE(imaging::EncodeGif(pic.Image(), &bytes));
  EXPECT_TRUE(bytes.empty());
  // mkdtemp fills in the six X characters in place, so dir holds the created folder's path
  // afterwards.
  char dir[] = "/tmp/missing_libraries.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  for (int format : {imaging::kJpg, imaging::kGif}) {
    const std::string path = std::string(dir) + "/out" + std::to_string(format);
    EXPECT_FALSE(pic.Save(path, format)) << format;
    // A nonzero access result means the file was never created, so a failed save leaves nothing
    // behind.
    EXPECT_NE(access(path.c_str(), F_OK), 0) << path;
  }
  rmdir(dir);
}

TEST(MissingLibraries, SoundDeviceIsMissingAndToldSo) {
  std::string told;
  SetWarningSink([&](const std::string& text) { told += text; });
  std::unique_ptr<sound::Device> device;
  const int rc = sound::Open(sound::Direction::kPlayback, riff::kVoiceFormat, nullptr, &device);
  EXPECT_EQ(rc, ENODEV);
  EXPECT_FALSE(device);
  EXPECT_EQ(sound::ErrorText(rc), std::strerror(ENODEV));
  // DeviceOpenError passes its warning to the sink set above, and the text must name that
  // variable.
  DeviceOpenError(false, rc, "in start()");
  EXPECT_NE(told.find("VEXORIN_SOUND_DEVICE"), std::string::npos) << told;
  // Clears the sink so the lambda, which refers to the local told, is not called after this test
  // returns.
  SetWarningSink(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before the QGuiApplication is built, so it starts without a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
