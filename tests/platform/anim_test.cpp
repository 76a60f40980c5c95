/*
 * Tests the AVI reader and the animation control built on it. Small clips are assembled byte by
 * byte from little-endian writers into RIFF/AVI files, parsed from memory and checked pixel by
 * pixel against a palette in which index i is (10i, 20i, 30i). The shipped clips are loaded, cut
 * short at many lengths and randomly scrambled, and every failure must come with an error message.
 * The Animate control is then opened, stepped, played and stopped. A global environment creates
 * the one QApplication that all the tests share.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "event_spin.h"
#include "animate.h"
#include "avi_reader.h"
#include "safe_file.h"

namespace {

// Creates the QApplication before any test runs. argc and argv are static because QApplication
// keeps references to them for as long as it lives.
class QtEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "anim_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  QApplication* app_ = nullptr;
};
// Registering during static initialisation installs the environment before gtest starts the first
// test.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtEnv);

const std::string kClipDir = std::string(SUITE_SOURCE_DIR) + "/data/picture/";

// Little-endian writers for building clips in the tests.
std::string U32(uint32_t v) {
  // Lowest byte first: 40 becomes 28 00 00 00.
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string U16(uint16_t v) { return std::string{char(v), char(v >> 8)}; }
std::string Chunk(const std::string& id, const std::string& data) {
  // A RIFF chunk is the id, the data length without padding, the data, and one zero byte when the
  // length is odd. Chunk("00db", "\x01") is 4 + 4 + 1 + 1 = 10 bytes.
  return id + U32(uint32_t(data.size())) + data + (data.size() % 2 ? std::string(1, '\0') : "");
}
std::string List(const std::string& kind, const std::string& body) {
  // The LIST size counts its four-character kind as well as the body.
  return Chunk("LIST", kind + body);
}

struct Spec {
  // Compression 0 is uncompressed and 1 is RLE8 in these tests. With micros 0 the main header
  // gives no frame time, so the time comes from the stream's scale and rate.
  int width = 3, height = 2;  // negative height: top-down
  int bits = 8;
  uint32_t compression = 0;
  uint32_t colours = 4;
  uint32_t micros = 50000;
};

std::string Format(const Spec& s) {
  // The 40-byte bitmap info header: size, width, height, one plane, bit count, compression, image
  // size, two resolutions, colours used and colours important. At most 256 palette entries are
  // written, whatever count the header declares, so "palette too big" declares 300 colours but
  // carries only 256.
  std::string f = U32(40) + U32(uint32_t(s.width)) + U32(uint32_t(s.height)) + U16(1) +
                  U16(uint16_t(s.bits)) + U32(s.compression) + U32(0) + U32(0) + U32(0) +
                  U32(s.colours) + U32(0);
  // Palette: index i is (10 * i, 20 * i, 30 * i), stored as B G R 0.
  for (uint32_t i = 0; i < s.colours && i < 256; ++i)
    f += std::string{char(30 * i), char(20 * i), char(10 * i), 0};
  return f;
}

std::string Header(const Spec& s) {
  // The first main-header field is microseconds per frame; the 13 zero fields fill out the rest of
  // the header.
  std::string avih = U32(s.micros);
  for (int i = 0; i < 13; ++i) avih += U32(0);
  // Scale 1 and rate 20 give 1/20 s, which is 50000 microseconds per frame when micros is 0.
  std::string strh = "vids" + std::string("mrle") + U32(0) + U32(0) + U32(0) + U32(1) + U32(20);
  for (int i = 0; i < 7; ++i) strh += U32(0);
  return List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", Format(s))));
}

std::string Avi(const std::string& hdrl, const std::string& movi) {
  std::string body = "AVI " + hdrl + List("movi", movi);
  // The RIFF size counts "AVI " and everything after it.
  return "RIFF" + U32(uint32_t(body.size())) + body;
}

// The colour that Format's palette gives index i.
QRgb Pal(int i) { return qRgb(10 * i, 20 * i, 30 * i); }

TEST(AviReader, OurClipsLoadAndMove) {
  for (const char* name : {"books.avi", "SendSer.avi", "cxz.avi"}) {
    SCOPED_TRACE(name);
    anim::AviClip clip;
    QString error;
    ASSERT_TRUE(anim::ReadAviFile(QString::fromStdString(kClipDir + name), &clip, &error))
        << error.toStdString();
    EXPECT_EQ(clip.width, 272);
    EXPECT_EQ(clip.height, 64);
    EXPECT_EQ(clip.frameMicros, 100000);
    ASSERT_EQ(clip.frames.size(), 16u);
    for (size_t i = 1; i < clip.frames.size(); ++i)
      EXPECT_NE(clip.frames[i], clip.frames[i - 1]) << "frame " << i << " does not move";
    EXPECT_EQ(clip.frames[0].pixel(0, 0), qRgb(236, 233, 216));  // background
  }
  // The picture stands upright: the computer's outline is at the top left.
  anim::AviClip books;
  ASSERT_TRUE(anim::ReadAviFile(QString::fromStdString(kClipDir + "books.avi"), &books, nullptr));
  // Row 10 holds the outline while row 53 in the same column is background, so the bottom-up rows
  // come out upright.
  EXPECT_EQ(books.frames[0].pixel(14, 10), qRgb(40, 60, 120));
  EXPECT_EQ(books.frames[0].pixel(14, 63 - 10), qRgb(236, 233, 216));
}

TEST(AviReader, UncompressedLayouts) {
  struct Case {
    const char* what;
    Spec spec;
    std::string frame;                 // file bytes of one frame
    std::vector<std::vector<QRgb>> want;  // rows, top first
  };
  // 8 bit: 3 index bytes are padded to 4 (the 0xEE filler is ignored), and the file's first row is
  // the bottom one. 24 bit: B G R per pixel, 6 bytes padded to 8, and the negative height keeps
  // the file's row order. 32 bit: B G R and an unused byte per pixel, with no padding, so the
  // second pixel in the file is the top one.
  const Case cases[] = {
      // 3 pixels of 8 bits, rows padded to 4 bytes, bottom row first.
      {"8 bit bottom-up", Spec{3, 2, 8, 0, 4, 50000},
       std::string("\x01\x02\x03\xEE\x00\x01\x02\xEE", 8),
       {{Pal(0), Pal(1), Pal(2)}, {Pal(1), Pal(2), Pal(3)}}},
      {"24 bit top-down", Spec{2, -2, 24, 0, 0, 50000},
       std::string("\x03\x02\x01\x06\x05\x04\x00\x00" "\x09\x08\x07\x0C\x0B\x0A\x00\x00", 16),
       {{qRgb(1, 2, 3), qRgb(4, 5, 6)}, {qRgb(7, 8, 9), qRgb(10, 11, 12)}}},
      {"32 bit bottom-up", Spec{1, 2, 32, 0, 0, 50000},
       std::string("\x10\x20\x30\x00\x40\x50\x60\x00", 8),
       {{qRgb(0x60, 0x50, 0x40)}, {qRgb(0x30, 0x20, 0x10)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    anim::AviClip clip;
    QString error;
    ASSERT_TRUE(anim::ParseAvi(Avi(Header(c.spec), Chunk("00db", c.frame)), &clip, &error))
        << error.toStdString();
    ASSERT_EQ(clip.frames.size(), 1u);
    EXPECT_EQ(clip.frameMicros, 50000);
    for (size_t y = 0; y < c.want.size(); ++y)
      for (size_t x = 0; x < c.want[y].size(); ++x)
        EXPECT_EQ(clip.frames[0].pixel(int(x), int(y)), c.want[y][x]) << x << "," << y;
  }
}

TEST(AviReader, Rle8FramesBuildOnThePreviousOne) {
  Spec s{4, 2, 8, 1, 8, 0};  // no frame time in the main header: taken from scale/rate
  // A run of 4 of index 1 then 00 00 (end of line), a run of 4 of index 2, then 00 01 (end of
  // picture). The bottom row comes first.
  std::string f1 = std::string("\x04\x01\x00\x00\x04\x02\x00\x01", 8);  // bottom 1111, top 2222
  // Absolute run of 3 (padded), then end of line; top row: skip 1 right, two 5s; end.
  std::string f2 = std::string("\x00\x03\x03\x04\x05\x00\x00\x00\x00\x02\x01\x00\x02\x05\x00\x01", 16);
  std::string f3;  // empty chunk: same picture again
  anim::AviClip clip;
  QString error;
  ASSERT_TRUE(anim::ParseAvi(Avi(Header(s), Chunk("00dc", f1) + Chunk("00dc", f2) + Chunk("00dc", f3)),
                             &clip, &error))
      << error.toStdString();
  ASSERT_EQ(clip.frames.size(), 3u);
  // 1000000 × scale 1 / rate 20.
  EXPECT_EQ(clip.frameMicros, 50000);  // scale 1 / rate 20
  auto row = [](const QImage& img, int y) {
    std::vector<QRgb> r;
    for (int x = 0; x < img.width(); ++x) r.push_back(img.pixel(x, y));
    return r;
  };
  using V = std::vector<QRgb>;
  EXPECT_EQ(row(clip.frames[0], 0), (V{Pal(2), Pal(2), Pal(2), Pal(2)}));
  EXPECT_EQ(row(clip.frames[0], 1), (V{Pal(1), Pal(1), Pal(1), Pal(1)}));
  EXPECT_EQ(row(clip.frames[1], 1), (V{Pal(3), Pal(4), Pal(5), Pal(1)}));
  EXPECT_EQ(row(clip.frames[1], 0), (V{Pal(2), Pal(5), Pal(5), Pal(2)}));
  EXPECT_EQ(clip.frames[2], clip.frames[1]);
}

TEST(AviReader, HostileFilesFailClearly) {
  const Spec ok;
  const std::string frame = std::string(8, '\x01');
  std::string bigSize = Avi(Header(ok), Chunk("00db", frame));
  // The last 12 bytes are the frame's size field and its 8 data bytes, so this overwrites the size
  // with a length far past the enclosing movi list.
  bigSize.replace(bigSize.size() - 12, 4, U32(0xFFFFFFF0u));  // frame chunk claims 4 GB
  std::string nested = Chunk("00db", frame);
  // The frame is wrapped in ten levels of "rec " lists.
  for (int i = 0; i < 10; ++i) nested = List("rec ", nested);
  std::string many;
  // Empty frame chunks, one more than the reader's limit.
  for (int i = 0; i < anim::kMaxFrames + 1; ++i) many += Chunk("00db", "");
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not RIFF", "RIFX" + U32(4) + "AVI "},
      {"RIFF of another kind", "RIFF" + U32(4) + "WAVE"},
      {"RIFF size past the end", "RIFF" + U32(1000) + "AVI "},
      {"no header", "RIFF" + U32(4) + "AVI "},
      {"frames before header", Avi("", Chunk("00db", frame))},
      {"no frames", Avi(Header(ok), "")},
      {"frame too short", Avi(Header(ok), Chunk("00db", "\x01"))},
      {"chunk past its list", bigSize},
      {"width zero", Avi(Header(Spec{0, 2}), Chunk("00db", frame))},
      {"height zero", Avi(Header(Spec{3, 0}), Chunk("00db", frame))},
      {"huge side", Avi(Header(Spec{100000, 2}), Chunk("00db", frame))},
      {"4 bits", Avi(Header(Spec{3, 2, 4, 0}), Chunk("00db", frame))},
      {"other codec", Avi(Header(Spec{3, 2, 8, 0x44495658}), Chunk("00dc", frame))},
      {"RLE8 at 24 bits", Avi(Header(Spec{3, 2, 24, 1, 0}), Chunk("00dc", frame))},
      {"top-down RLE8", Avi(Header(Spec{3, -2, 8, 1}), Chunk("00dc", frame))},
      {"palette too big", Avi(Header(Spec{3, 2, 8, 0, 300}), Chunk("00db", frame))},
      {"RLE8 literal past the end", Avi(Header(Spec{3, 2, 8, 1}), Chunk("00dc", std::string("\x00\x09\x01", 3)))},
      {"RLE8 move past the end", Avi(Header(Spec{3, 2, 8, 1}), Chunk("00dc", std::string("\x00\x02\x00\x09", 4)))},
      {"lists nested too deep", Avi(Header(ok), nested)},
      {"too many frames", Avi(Header(ok), many)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    anim::AviClip clip;
    QString error;
    EXPECT_FALSE(anim::ParseAvi(c.bytes, &clip, &error));
    EXPECT_FALSE(error.isEmpty());
    // A failed parse leaves no frames behind.
    EXPECT_TRUE(clip.frames.empty());
  }
}

TEST(AviReader, TruncatedOrScrambledClipsNeverCrash) {
  std::string books;
  ASSERT_TRUE(safefile::ReadFile(kClipDir + "books.avi", &books));
  // Every prefix length up to 600 bytes is tried, then every 97th; the whole file is never
  // reached, so each cut-short file must be rejected with a message.
  for (size_t len = 0; len < books.size(); len += (len < 600 ? 1 : 97)) {
    anim::AviClip clip;
    QString error;
    EXPECT_FALSE(anim::ParseAvi(books.substr(0, len), &clip, &error)) << len;
    EXPECT_FALSE(error.isEmpty()) << len;
  }
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    std::string bad = books;
    // Odd rounds overwrite six bytes within the first 400, even rounds anywhere in the file. The
    // fixed seed 7 makes each run identical.
    for (int k = 0; k < 6; ++k) bad[rng() % (round % 2 ? 400 : bad.size())] = char(rng());
    anim::AviClip clip;
    QString error;
    // A scrambled file may still parse. When it does, it must yield frames whose width matches the
    // clip's.
    if (!anim::ParseAvi(bad, &clip, &error)) {
      EXPECT_FALSE(error.isEmpty());
    } else {
      ASSERT_FALSE(clip.frames.empty());
      EXPECT_EQ(clip.frames[0].width(), clip.width);
    }
  }
}

TEST(Animate, PlaysLoopsAndStops) {
  anim::Animate a;
  QString error;
  EXPECT_FALSE(a.Open(QString::fromStdString(kClipDir + "missing.avi"), &error));
  EXPECT_FALSE(error.isEmpty());
  // With no clip open, play is refused and the control stays idle.
  EXPECT_FALSE(a.SetActive(true));
  EXPECT_FALSE(a.Active());

  ASSERT_TRUE(a.Open(QString::fromStdString(kClipDir + "cxz.avi")));
  EXPECT_EQ(a.FrameIndex(), 0);
  // A frame interval of 100 ms comes from the clip's 100000 microseconds.
  EXPECT_EQ(a.FrameInterval(), 100);
  EXPECT_FALSE(a.Active());
  // FrameCount − 1 steps reach the last frame; one more step wraps around to frame 0.
  for (int i = 0; i < a.FrameCount() - 1; ++i) a.Step();
  EXPECT_EQ(a.FrameIndex(), a.FrameCount() - 1);
  a.Step();
  EXPECT_EQ(a.FrameIndex(), 0);  // loops

  ASSERT_TRUE(a.SetActive(true));
  // Playing advances frames only while the event loop runs, which SpinUntil provides.
  testsupport::SpinUntil([&] { return a.FrameIndex() >= 2; });
  EXPECT_GE(a.FrameIndex(), 2);
  a.Stop();
  EXPECT_FALSE(a.Active());
  // Stop rewinds to the first frame but keeps a picture to show.
  EXPECT_EQ(a.FrameIndex(), 0);
  EXPECT_FALSE(a.CurrentFrame().isNull());

  // A failed open leaves the control empty, not playing the old clip.
  ASSERT_TRUE(a.SetActive(true));
  EXPECT_FALSE(a.Open(QString::fromStdString(kClipDir + "missing.avi")));
  EXPECT_FALSE(a.Active());
  EXPECT_FALSE(a.IsOpen());
}

}  // namespace
