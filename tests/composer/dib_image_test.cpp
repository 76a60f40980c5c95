// The strip background's bitmap reader: good files draw, bad headers draw nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QImage>
#include <QPainter>

#include <functional>

#include "dib_image.h"
#include "document_test_util.h"
#include "sound_fixtures.h"

using namespace doctest_util;
using soundfix::Le;

namespace {

// Registered during static initialization, so gtest sets up this environment before any test in
// this file runs.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// Builds a BMP file in memory from its fields; the defaults give a valid uncompressed 4 x 3,
// 24-bit bitmap with a 40-byte info header, and each bad case changes one field.
struct Dib {
  int32_t width = 4, height = 3;
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t used = 0;
  uint32_t infoSize = 40;
  int64_t fileSizeDelta = 0;   // added to the header's file-size field
  int64_t offsetDelta = 0;     // added to the pixel-data offset
  int64_t pixelDelta = 0;      // bytes added to (or cut from) the pixel block

  std::string Bytes() const {
    // A negative height marks a top-down bitmap, so the row count uses its magnitude; widening to
    // 64 bits first keeps the negation from overflowing.
    const int64_t h = height < 0 ? -static_cast<int64_t>(height) : height;
    // Each row is padded to a multiple of 4 bytes: width 4 at 24 bits gives (96 + 31) / 32 * 4 =
    // 12; the 64-bit product survives width 0x10000.
    const int64_t stride = (static_cast<int64_t>(width) * bits + 31) / 32 * 4;
    // A palette exists only at 8 bits or fewer, with `used` entries if nonzero, else 2^bits (2 for
    // 1 bit, 256 for 8).
    const uint32_t colours = bits <= 8 ? (used ? used : 1u << bits) : 0;
    std::string info;
    Le(info, infoSize, 4);
    Le(info, static_cast<uint32_t>(width), 4);
    Le(info, static_cast<uint32_t>(height), 4);
    Le(info, 1, 2);
    Le(info, bits, 2);
    Le(info, compression, 4);
    Le(info, 0, 4);
    Le(info, 0, 4);
    Le(info, 0, 4);
    Le(info, used, 4);
    Le(info, 0, 4);
    // Pads or cuts the header to infoSize, so infoSize 12 keeps only the first 12 of the 40 bytes
    // written.
    info.resize(infoSize, '\0');
    for (uint32_t i = 0; i < colours && i < 256; ++i) {
      // entry i: blue i, green 0, red 255 - i
      info += static_cast<char>(i);
      info += '\0';
      info += static_cast<char>(255 - i);
      info += '\0';
    }
    std::string pixels;
    const int64_t rows = width > 0 && h > 0 && h < 100 ? h : 1;
    for (int64_t r = 0; r < rows; ++r) {
      std::string row;
      for (int64_t x = 0; x < (width > 0 && width < 100 ? width : 1); ++x) {
        // Row r has green r * 40, so stored row 2 has green 80, which is the top row once
        // bottom-up storage is flipped.
        if (bits == 24) row += std::string{'\x10', static_cast<char>(r * 40), '\xF0'};  // B G R
        if (bits == 32) row += std::string{'\x10', static_cast<char>(r * 40), '\xF0', '\0'};
        // The pixel value r selects palette entry r; for row 2 that entry holds blue 2, green 0
        // and red 253.
        if (bits == 8) row += static_cast<char>(r);
      }
      // Only the first byte of a row is set: odd rows all ones, even rows all zeros. Row 2
      // therefore uses entry 0, which is red 255.
      if (bits == 1) row += static_cast<char>(r % 2 ? 0xFF : 0x00);
      // A stride outside 1..999 falls back to 4 bytes per row.
      row.resize(static_cast<size_t>(stride > 0 && stride < 1000 ? stride : 4), '\0');
      pixels += row;
    }
    if (pixelDelta < 0) pixels.resize(pixels.size() - static_cast<size_t>(-pixelDelta));
    if (pixelDelta > 0) pixels += std::string(static_cast<size_t>(pixelDelta), '\0');
    // The file header is 14 bytes, so the default offset is 14 + 40 = 54; a palette adds 4 bytes
    // per entry.
    const uint32_t offset = static_cast<uint32_t>(14 + info.size() + offsetDelta);
    std::string file = "BM";
    // The size field counts every byte, so fileSizeDelta 1 claims one byte more than the file
    // holds.
    Le(file, static_cast<uint32_t>(14 + info.size() + pixels.size() + fileSizeDelta), 4);
    Le(file, 0, 4);
    Le(file, offset, 4);
    return file + info + pixels;
  }
};

class DibTest : public ::testing::Test {
 protected:
  std::string Put(const std::string& bytes) {
    WriteAll(dir / "FilmBK.bmp", bytes);
    return dir / "FilmBK.bmp";
  }
  // Lines drawn onto a white canvas; *canvas receives it.
  int DrawOnto(CDibImage& dib, QImage* canvas) {
    *canvas = QImage(20, 20, QImage::Format_RGB32);
    canvas->fill(Qt::white);
    QPainter p(canvas);
    return dib.Draw(p, 2, 2, 0, 0);
  }
  ScratchDir dir;
};

// On the canvas, (2, 2) is the drawing's top-left corner; (6, 2) and (2, 5) lie just past a 4 x 3
// drawing and must stay white.
TEST_F(DibTest, GoodBitmapsDrawAtTheirOwnSizeBottomUp) {
  const struct {
    uint16_t bits;
    int32_t height;
    QRgb top;  // pixel at the top-left of the drawing
  } cases[] = {
      {24, 3, qRgb(0xF0, 80, 0x10)},  // the last stored row is the top one
      {24, -3, qRgb(0xF0, 0, 0x10)},  // stored top-down
      {32, 3, qRgb(0xF0, 80, 0x10)},
      {8, 3, qRgb(253, 0, 2)},        // colour entry 2
      {1, 3, qRgb(255, 0, 0)},        // row 2 is all zero bits: entry 0
  };
  for (const auto& c : cases) {
    Dib d;
    d.bits = c.bits;
    d.height = c.height;
    CDibImage dib;
    ASSERT_EQ(dib.Load(Put(d.Bytes())), 1) << c.bits;
    QImage canvas;
    EXPECT_EQ(DrawOnto(dib, &canvas), 3) << c.bits << "/" << c.height;
    EXPECT_EQ(canvas.pixel(2, 2), c.top) << c.bits << "/" << c.height;
    EXPECT_EQ(canvas.pixel(6, 2), qRgb(255, 255, 255)) << "drawn 4 wide, no more";
    EXPECT_EQ(canvas.pixel(2, 5), qRgb(255, 255, 255)) << "drawn 3 high, no more";
  }
}

TEST_F(DibTest, BadHeadersDrawNothing) {
  const struct {
    const char* what;
    std::function<void(Dib&)> spoil;
    // The expected Load result. A file size or offset beyond the end is refused with 0; the other
    // faults load with 1 but still draw nothing.
    int load;
  } cases[] = {
      {"file-size field beyond the file", [](Dib& d) { d.fileSizeDelta = 1; }, 0},
      {"pixel offset beyond the file", [](Dib& d) { d.offsetDelta = 4000; }, 0},
      {"pixel block short of stride x height", [](Dib& d) { d.pixelDelta = -1; }, 1},
      {"bit count 7", [](Dib& d) { d.bits = 7; }, 1},
      {"bit count 0", [](Dib& d) { d.bits = 0; }, 1},
      {"compressed rows", [](Dib& d) { d.compression = 1; }, 1},
      {"width 0", [](Dib& d) { d.width = 0; }, 1},
      {"negative width", [](Dib& d) { d.width = -4; }, 1},
      {"height 0", [](Dib& d) { d.height = 0; }, 1},
      {"enormous size", [](Dib& d) { d.width = 0x7FFFFFFF; d.height = 0x7FFFFFFF; }, 1},
      {"stride x height past 32 bits", [](Dib& d) { d.width = 0x10000; d.height = 0x10000; }, 1},
      {"core header", [](Dib& d) { d.infoSize = 12; }, 1},
  };
  for (const auto& c : cases) {
    Dib d;
    // Each case starts from a default Dib, so exactly one field is spoiled.
    c.spoil(d);
    CDibImage dib;
    EXPECT_EQ(dib.Load(Put(d.Bytes())), c.load) << c.what;
    QImage canvas;
    EXPECT_EQ(DrawOnto(dib, &canvas), 0) << c.what;
    EXPECT_EQ(canvas.pixel(2, 2), qRgb(255, 255, 255)) << c.what;
  }
}

TEST_F(DibTest, UnreadableFilesLoadNothing) {
  CDibImage dib;
  EXPECT_EQ(dib.Load(dir / "missing.bmp"), 0);
  EXPECT_EQ(dib.Load(Put("BM\x10")), 0) << "shorter than the file header";
  // Opening a FIFO for reading normally blocks until a writer appears, so Load has to give up on
  // it without opening it that way.
  ASSERT_EQ(::mkfifo((dir / "fifo.bmp").c_str(), 0600), 0);
  EXPECT_EQ(dib.Load(dir / "fifo.bmp"), 0) << "a FIFO is refused without blocking";
  QImage canvas;
  EXPECT_EQ(DrawOnto(dib, &canvas), 0) << "after a failed load the picture is 0 x 0";
  // A later good load replaces a bad one.
  EXPECT_EQ(dib.Load(Put(Dib().Bytes())), 1);
  // The same object that failed three loads draws normally after one good load.
  EXPECT_EQ(DrawOnto(dib, &canvas), 3);
}

TEST(DibArt, TheShippedStripBackgroundLoads) {
  CDibImage dib;
  // The macro is a string literal joined at compile time to the relative path.
  ASSERT_EQ(dib.Load(SUITE_SOURCE_DIR "/composer/data/FilmBK.bmp"), 1);
  EXPECT_EQ(dib.Width(), 646);
  EXPECT_EQ(dib.Height(), 64);
  EXPECT_FALSE(dib.ToImage().isNull());
}

}  // namespace
