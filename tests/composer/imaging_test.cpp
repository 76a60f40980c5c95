/*
 * Tests the picture module. It looks up formats by extension, decodes output from Qt's writers and
 * from hand-built PCX, TGA, Sun raster, GIF and JPEG 2000 bytes, and checks resampling, JPEG row
 * sampling, saving, drawing, decoding for display under a cost budget, shared strip thumbnails and
 * screen-sized frames. Hostile inputs follow: prefixes, flipped bytes, headers with huge sizes,
 * and codestreams with huge tile counts. The limits set through imaging::SetLimits are shared by
 * the whole process, so each test that changes them reads them first with GetLimits and sets them
 * back at its end.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include <gif_lib.h>
#include <jpeglib.h>
#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "display.h"
#include "document_test_util.h"
#include "imaging.h"
#include "picture_frames.h"
#include "strip_thumbnails.h"

using namespace doctest_util;
using imaging::Picture;

namespace {

// Registered once for the whole binary so that gtest sets it up before any test here runs.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// Lookups ignore case ("JPEG", "Jpg"). A leading dot, an empty string, an unknown extension and
// "pbm" all give 0. Some extensions share an id: wmf and emf give 10, jp2 and j2k give 11.
TEST(ImagingFormat, ExtensionTable) {
  const struct {
    const char* ext;
    int format;
  } cases[] = {
      {"bmp", 1}, {"gif", 2},  {"jpg", 3},  {"jpeg", 3}, {"JPEG", 3}, {"Jpg", 3},  {"png", 4},
      {"ico", 5}, {"tif", 6},  {"tiff", 6}, {"tga", 7},  {"pcx", 8},  {"wbmp", 9}, {"wmf", 10},
      {"emf", 10}, {"jp2", 11}, {"j2k", 11}, {"jpc", 12}, {"j2c", 12}, {"pgx", 13}, {"pnm", 14},
      {"pgm", 14}, {"ppm", 14}, {"ras", 15}, {"", 0},    {"txt", 0},  {"jpgx", 0}, {".jpg", 0},
      {"pbm", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(imaging::FormatFromExtension(c.ext), c.format) << c.ext;
}

// Little- and big-endian field writers for hand-made files.
std::string Le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
// Big-endian: the most significant byte comes first, as the Sun raster and JPEG 2000 headers below
// need.
std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// 8-bit PCX, run-length encoded, with a 256-colour palette: pixel i of a row has colour i.
std::string MakePcx8(int w, int h) {
  // A PCX header is 128 bytes; any field not set here stays zero.
  std::string b(128, '\0');
  // Byte 0 is the 0x0A marker, then version 5, encoding 1 (run-length) and 8 bits a pixel.
  b[0] = 0x0A;
  b[1] = 5;
  b[2] = 1;
  b[3] = 8;
  // The stored bounds are inclusive, so a 5 x 3 picture stores 4 and 2.
  b.replace(8, 2, Le16(w - 1));
  b.replace(10, 2, Le16(h - 1));
  // One plane, whose lines are rounded up to an even byte count: a width of 5 gives 6 bytes a
  // line.
  b[65] = 1;
  b.replace(66, 2, Le16(w + (w % 2)));
  for (int y = 0; y < h; ++y) {
    // The padding byte of each line is encoded as well, so every line holds exactly the declared
    // byte count.
    for (int x = 0; x < w + (w % 2); ++x) {
      // The index wraps at 256, so large pictures cycle through the palette.
      unsigned char v = static_cast<unsigned char>(x + y);
      if (v >= 0xC0) b += char(0xC1);  // a literal of 0xC0 or above needs a run of one
      b += char(v);
    }
  }
  // A 0x0C byte marks the 768-byte palette at the end of the file.
  b += char(0x0C);
  // Palette index i holds (i, 255 - i, i / 2). For example, index 6 gives (6, 249, 3).
  for (int i = 0; i < 256; ++i) b += std::string{char(i), char(255 - i), char(i / 2)};
  return b;
}

// Sun raster of depth 24: type 1 stores B, G, R; type 3 stores R, G, B.
std::string MakeRas24(int w, int h, uint32_t type) {
  // Eight big-endian words: magic, width, height, depth 24, data length 0, type, map type 0 and
  // map length 0.
  std::string b = Be32(0x59A66A95) + Be32(w) + Be32(h) + Be32(24) + Be32(0) + Be32(type) +
                  Be32(0) + Be32(0);
  for (int y = 0; y < h; ++y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      // Pixel (x, y) is (10 x, 20 y, 77), so (2, 1) is (20, 20, 77) whichever byte order the type
      // selects.
      unsigned char r = static_cast<unsigned char>(10 * x), g = static_cast<unsigned char>(20 * y),
                    bl = 77;
      row += type == 3 ? std::string{char(r), char(g), char(bl)} : std::string{char(bl), char(g), char(r)};
    }
    // Rows are padded to an even length: 3 pixels make 9 bytes, padded to 10.
    if (row.size() % 2) row += '\0';
    b += row;
  }
  return b;
}

// Sun raster, depth 8, run-length encoded, with a colour map (index i -> (i, 0, 255-i)).
std::string MakeRasRle8(int w, int h) {
  // The colour map is three planes of 256 bytes, all reds first, then the greens, then the blues.
  std::string map;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) map += char(c == 0 ? i : (c == 1 ? 0 : 255 - i));
  // Type 2 is run-length. Map type 1 with a length of 768 means the map above follows the header
  // directly.
  std::string b = Be32(0x59A66A95) + Be32(w) + Be32(h) + Be32(8) + Be32(0) + Be32(2) + Be32(1) +
                  Be32(static_cast<uint32_t>(map.size())) + map;
  for (int y = 0; y < h; ++y) {
    // The whole row as one run of value y * 10, then the padding byte, then a literal 0x80.
    int row = w + (w % 2);
    // A 0x80, count, value triple repeats the value count + 1 times. For w = 5 the row is 6 bytes,
    // so the count byte is 5 and it also covers the padding byte.
    b += std::string{char(0x80), char(row - 1), char(y * 10)};
  }
  return b;
}

// Encodes img without loss, with a reversible wavelet and rate 0, as three 8-bit sRGB components.
// The data goes through a file in a scratch folder. The result is the file's bytes, or an empty
// string if any encoder step failed.
std::string Jpeg2000Codestream(const QImage& img, OPJ_CODEC_FORMAT codec) {
  opj_cparameters_t params;
  opj_set_default_encoder_parameters(&params);
  params.tcp_numlayers = 1;
  params.cp_disto_alloc = 1;
  params.tcp_rates[0] = 0;  // lossless
  params.irreversible = 0;
  params.numresolution = 2;
  opj_image_cmptparm_t comps[3];
  std::memset(comps, 0, sizeof comps);
  for (auto& c : comps) {
    c.dx = c.dy = 1;
    c.w = static_cast<OPJ_UINT32>(img.width());
    c.h = static_cast<OPJ_UINT32>(img.height());
    c.prec = 8;
  }
  opj_image_t* image = opj_image_create(3, comps, OPJ_CLRSPC_SRGB);
  // The image's area is set to the components' size, so that the area and the components agree.
  image->x1 = static_cast<OPJ_UINT32>(img.width());
  image->y1 = static_cast<OPJ_UINT32>(img.height());
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      QRgb p = img.pixel(x, y);
      // Component data is stored row by row, so pixel (x, y) is at y * width + x.
      int i = y * img.width() + x;
      image->comps[0].data[i] = qRed(p);
      image->comps[1].data[i] = qGreen(p);
      image->comps[2].data[i] = qBlue(p);
    }
  ScratchDir dir;
  std::string path = dir / "out.j2";
  opj_codec_t* enc = opj_create_compress(codec);
  opj_setup_encoder(enc, &params, image);
  opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
  // The && chain stops at the first failing step, and the stream, codec and image are freed
  // whichever way it went.
  bool ok = opj_start_compress(enc, image, stream) && opj_encode(enc, stream) &&
            opj_end_compress(enc, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(enc);
  opj_image_destroy(image);
  return ok ? ReadAll(path) : std::string();
}

int GifWrite(GifFileType* gif, const GifByteType* data, int len) {
  // UserData is the std::string given to EGifOpen. Returning len tells giflib that every byte was
  // taken.
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), len);
  return len;
}

// An animated GIF whose frame i is filled with colours[i].
std::string AnimatedGif(int w, int h, const std::vector<QRgb>& colours) {
  std::string out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &err);
  // The palette has four entries, and any colour past the fourth is dropped. Frame f draws every
  // pixel with index f.
  GifColorType palette[4] = {};
  for (size_t i = 0; i < colours.size() && i < 4; ++i)
    palette[i] = {static_cast<GifByteType>(qRed(colours[i])),
                  static_cast<GifByteType>(qGreen(colours[i])),
                  static_cast<GifByteType>(qBlue(colours[i]))};
  ColorMapObject* map = GifMakeMapObject(4, palette);
  EGifSetGifVersion(gif, true);
  // The screen uses two bits of colour resolution, background index 0 and the four-entry map as
  // the global map.
  EGifPutScreenDesc(gif, w, h, 2, 0, map);
  std::vector<GifByteType> line(static_cast<size_t>(w));
  for (size_t f = 0; f < colours.size(); ++f) {
    // No disposal and no user input, a delay of 10 and no transparent index, in the order
    // GraphicsControlBlock declares its fields.
    GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, 10, NO_TRANSPARENT_COLOR};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    // Each frame covers the whole screen, is not interlaced and has no local map, so it uses the
    // global one.
    EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
    std::fill(line.begin(), line.end(), static_cast<GifByteType>(f));
    for (int y = 0; y < h; ++y) EGifPutLine(gif, line.data(), w);
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

// Names a Qt writer (or "gif") and the DecodedFormat expected back. The flag says whether pixels
// must come back exactly; sizes are always compared.
struct RoundTrip {
  const char* writer;  // Qt writer key, or "gif" (our encoder)
  int format;
  bool lossless;
};

class ImagingDecode : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ImagingDecode, GivenFormatAndDetectionGiveTheSamePicture) {
  const RoundTrip c = GetParam();
  const QImage src = Drawn(37, 23);
  const std::string bytes = Encoded(src, c.writer);
  ASSERT_FALSE(bytes.empty());
  // Format 0 asks the loader to detect the format, so each case must pass with the given id and
  // with detection, and report the same DecodedFormat both times.
  for (int format : {c.format, 0}) {
    Picture p;
    ASSERT_TRUE(p.LoadFromMemory(bytes, format)) << c.writer << " as " << format;
    EXPECT_EQ(p.Width(), 37);
    EXPECT_EQ(p.Height(), 23);
    EXPECT_EQ(p.FrameCount(), 1);
    EXPECT_EQ(p.DecodedFormat(), c.format);
    if (c.lossless) {
      EXPECT_EQ(p.Image().pixel(5, 7), src.pixel(5, 7)) << c.writer;
      EXPECT_EQ(p.Image().pixel(36, 22), src.pixel(36, 22)) << c.writer;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ImagingDecode,
                         ::testing::Values(RoundTrip{"bmp", imaging::kBmp, true},
                                           RoundTrip{"png", imaging::kPng, true},
                                           RoundTrip{"jpeg", imaging::kJpg, false},
                                           RoundTrip{"tiff", imaging::kTif, true},
                                           RoundTrip{"ppm", imaging::kPnm, true},
                                           RoundTrip{"ico", imaging::kIco, true},
                                           RoundTrip{"wbmp", imaging::kWbmp, false},
                                           RoundTrip{"gif", imaging::kGif, false}));

TEST(ImagingDecode, WrongFormatFallsBackToDetection) {
  const std::string png = Encoded(Drawn(10, 6), "png");
  // A wrong id, even one with no decoder such as kWmf, does not fail the load: the bytes are
  // detected as PNG.
  for (int wrong : {imaging::kJpg, imaging::kBmp, imaging::kGif, imaging::kPcx, imaging::kWmf}) {
    Picture p;
    ASSERT_TRUE(p.LoadFromMemory(png, wrong)) << wrong;
    EXPECT_EQ(p.DecodedFormat(), imaging::kPng);
    EXPECT_EQ(p.Width(), 10);
  }
}

TEST(ImagingDecode, LoadsFromFileAndMissingFileIsInvalid) {
  ScratchDir dir;
  WriteAll(dir / "a.png", Encoded(Drawn(12, 9), "png"));
  Picture p(dir / "a.png", imaging::kPng);
  EXPECT_TRUE(p.IsValid());
  EXPECT_EQ(p.Height(), 9);
  // A missing file gives a picture that is not valid and has width 0, not an error thrown.
  Picture missing(dir / "none.png", imaging::kPng);
  EXPECT_FALSE(missing.IsValid());
  EXPECT_EQ(missing.Width(), 0);
}

TEST(ImagingDecode, PcxRasterAndJpeg2000) {
  {
    Picture p;
    ASSERT_TRUE(p.LoadFromMemory(MakePcx8(5, 3), imaging::kPcx));
    EXPECT_EQ(p.Width(), 5);
    EXPECT_EQ(p.Height(), 3);
    // Pixel (x, y) has index x + y, palette index i = (i, 255 - i, i / 2).
    EXPECT_EQ(p.Image().pixel(4, 2), qRgb(6, 249, 3));
    // The same bytes with format 0 must be detected as PCX.
    Picture detected;
    ASSERT_TRUE(detected.LoadFromMemory(MakePcx8(5, 3), 0));
    EXPECT_EQ(detected.DecodedFormat(), imaging::kPcx);
  }
  {
    // TGA, 3 x 2: raw and run-length, true-colour, colour-mapped and grey, either origin.
    auto header = [](int mapType, int type, int mapLength, int bpp, int descriptor) {
      // Field order of the header: id length 0, map type, image type, map start 0, map length,
      // 24-bit map entries when there is a map, a zero origin, width 3, height 2, bits a pixel and
      // descriptor. Descriptor 0x20 means rows are stored top first, 0x00 bottom first.
      return std::string{0, char(mapType), char(type), 0, 0} + Le16(mapLength) +
             std::string{char(mapLength ? 24 : 0)} + std::string(4, '\0') + Le16(3) + Le16(2) +
             std::string{char(bpp), char(descriptor)};
    };
    // Pixels are stored B, G, R, so {1, 2, 3} is read as qRgb(3, 2, 1).
    const std::string bgr[6] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {16, 17, 18}};
    std::string raw24 = header(0, 2, 0, 24, 0x20);
    for (const auto& p : bgr) raw24 += p;
    // Type 10 is run-length. 0x82 repeats one pixel three times and 0x02 starts three literal
    // pixels. Stored bottom first, bgr[3] fills the bottom row, making (2, 1) equal to (12, 11,
    // 10).
    std::string rleBottomUp = header(0, 10, 0, 24, 0x00);
    rleBottomUp += std::string{char(0x82)} + bgr[3];           // stored first: the bottom row
    rleBottomUp += std::string{char(0x02)} + bgr[0] + bgr[1] + bgr[2];
    // Type 1 uses a two-entry map: index 0 is bgr[4] = (15, 14, 13) and index 1 is bgr[5]. The
    // indices 0, 1, 0, 1, 0, 1 put index 1 at (2, 1).
    std::string mapped = header(1, 1, 2, 8, 0x20) + bgr[4] + bgr[5] + std::string{0, 1, 0, 1, 0, 1};
    std::string grey = header(0, 3, 0, 8, 0x20) + std::string{10, 20, 30, 40, 50, 60};
    const struct {
      const char* what;
      std::string bytes;
      QRgb topLeft, bottomRight;
    } cases[] = {
        {"raw 24", raw24, qRgb(3, 2, 1), qRgb(18, 17, 16)},
        {"rle bottom-up", rleBottomUp, qRgb(3, 2, 1), qRgb(12, 11, 10)},
        {"colour-mapped", mapped, qRgb(15, 14, 13), qRgb(18, 17, 16)},
        {"grey", grey, qRgb(10, 10, 10), qRgb(60, 60, 60)},
    };
    for (const auto& c : cases) {
      Picture p;
      ASSERT_TRUE(p.LoadFromMemory(c.bytes, imaging::kTga)) << c.what;
      EXPECT_EQ(p.Width(), 3);
      EXPECT_EQ(p.Image().pixel(0, 0), c.topLeft) << c.what;
      EXPECT_EQ(p.Image().pixel(2, 1), c.bottomRight) << c.what;
      // With its last byte dropped, each of the four files must be refused rather than decoded
      // short.
      EXPECT_FALSE(p.LoadFromMemory(c.bytes.substr(0, c.bytes.size() - 1), imaging::kTga)) << c.what;
    }
  }
  // Type 1 (B, G, R) and type 3 (R, G, B) must give the same pixels, so the loader reorders one of
  // them.
  for (uint32_t type : {1u, 3u}) {
    Picture p;
    ASSERT_TRUE(p.LoadFromMemory(MakeRas24(3, 2, type), imaging::kRas)) << type;
    EXPECT_EQ(p.Image().pixel(2, 1), qRgb(20, 20, 77)) << type;
    EXPECT_EQ(p.Image().pixel(0, 0), qRgb(0, 0, 77)) << type;
  }
  {
    Picture p;
    ASSERT_TRUE(p.LoadFromMemory(MakeRasRle8(5, 4), imaging::kRas));
    // Row 3 holds index 30, which the map turns into (30, 0, 225).
    EXPECT_EQ(p.Image().pixel(4, 3), qRgb(30, 0, 225));
  }
  const QImage src = Drawn(19, 11);
  // JP2 is the boxed file and J2K the bare codestream. Each is loaded with its own id and with
  // detection, and being lossless, it must match src exactly.
  for (OPJ_CODEC_FORMAT codec : {OPJ_CODEC_JP2, OPJ_CODEC_J2K}) {
    const std::string bytes = Jpeg2000Codestream(src, codec);
    ASSERT_FALSE(bytes.empty());
    for (int format : {codec == OPJ_CODEC_JP2 ? int{imaging::kJp2} : int{imaging::kJpc}, 0}) {
      Picture p;
      ASSERT_TRUE(p.LoadFromMemory(bytes, format)) << codec << " " << format;
      EXPECT_EQ(p.Width(), 19);
      EXPECT_EQ(p.Image().pixel(7, 9), src.pixel(7, 9));
    }
  }
}

// WMF, EMF and PGX have ids in the extension table but no decoder, so loading them fails and
// leaves the picture invalid.
TEST(ImagingDecode, NoDecoderForMetafilesAndPgx) {
  Picture p;
  EXPECT_FALSE(p.LoadFromMemory(std::string("\x01\x00\x00\x00 EMF metafile header....", 28),
                                imaging::kWmf));
  EXPECT_FALSE(p.LoadFromMemory("PG ML + 8 4 4\n0123456789abcdef", imaging::kPgx));
  EXPECT_FALSE(p.IsValid());
}

TEST(ImagingFrames, AnimatedGifFramesAreSelectable) {
  const std::vector<QRgb> colours = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
  ScratchDir dir;
  WriteAll(dir / "anim.gif", AnimatedGif(8, 6, colours));
  Picture first(dir / "anim.gif", imaging::kGif);
  ASSERT_TRUE(first.IsValid());
  EXPECT_EQ(first.FrameCount(), 3);
  for (int i = 0; i < 3; ++i) {
    Picture frame;
    // SelectFrame before Load chooses which frame is decoded, while FrameCount still reports all
    // three.
    frame.SelectFrame(i);
    frame.Load(dir / "anim.gif", imaging::kGif);
    ASSERT_TRUE(frame.IsValid()) << i;
    EXPECT_EQ(frame.Image().pixel(3, 3), colours[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(frame.FrameCount(), 3);
  }
  // Past the last frame: the last one.
  Picture beyond;
  // Frame 9 of 3 gives the last frame, here with the format detected.
  beyond.SelectFrame(9);
  beyond.Load(dir / "anim.gif", 0);
  EXPECT_EQ(beyond.Image().pixel(0, 0), colours[2]);
}

TEST(ImagingResample, NearestPixelExact) {
  // Source 4 x 2, pixel (x, y) = grey 10 * (x + 4 y).
  QImage src(4, 2, QImage::Format_RGB32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) src.setPixel(x, y, qRgb(10 * (x + 4 * y), 0, 0));
  const struct {
    int w, h;
    std::vector<int> ids;  // row by row, source index x + 4 y
  } cases[] = {
      {3, 3, {0, 1, 2, 0, 1, 2, 4, 5, 6}},  // x * 4 / 3 = 0, 1, 2; y * 2 / 3 = 0, 0, 1
      {2, 1, {0, 2}},
      {5, 2, {0, 0, 1, 2, 3, 4, 4, 5, 6, 7}},  // x * 4 / 5 = 0, 0, 1, 2, 3
      {1, 4, {0, 0, 4, 4}},
  };
  // Nearest pixel: target x takes source x * sw / w, rounded down, and the same holds for y.
  for (const auto& c : cases) {
    Picture p;
    p.SetImage(src);
    ASSERT_TRUE(p.Resample(c.w, c.h));
    ASSERT_EQ(p.Width(), c.w);
    ASSERT_EQ(p.Height(), c.h);
    for (int i = 0; i < c.w * c.h; ++i)
      EXPECT_EQ(qRed(p.Image().pixel(i % c.w, i / c.w)), 10 * c.ids[static_cast<size_t>(i)])
          << c.w << "x" << c.h << " pixel " << i;
  }
  Picture p;
  p.SetImage(src);
  // A zero width or height is refused and leaves the picture at 4 x 2.
  EXPECT_FALSE(p.Resample(0, 5));
  EXPECT_FALSE(p.Resample(5, 0));
  EXPECT_EQ(p.Width(), 4);
  EXPECT_EQ(p.Height(), 2);
}

// Fitting a JPEG decodes only the rows the nearest-pixel rule samples; what it gives is
// what the whole decode followed by the resample gives, pixel for pixel.
TEST(ImagingResample, JpegRowSamplingMatchesTheWholeDecode) {
  // The two numbers are the luma sampling factors. The later fields turn on progressive coding,
  // grey, CMYK, an Exif orientation or a restart interval, in the order the struct declares them.
  const JpegKind kinds[] = {
      {"4:2:0", 2, 2}, {"4:2:2", 2, 1}, {"4:4:0", 1, 2}, {"4:4:4", 1, 1}, {"4:1:1", 4, 1},
      {"4x2", 4, 2},   {"1x4", 1, 4},   {"2x4", 2, 4},   {"3x2", 3, 2},
      {"progressive", 2, 2, true}, {"grey", 1, 1, false, true}, {"restart markers", 2, 2, false, false, false, false, 1},
      {"Exif orientation", 2, 2, false, false, false, true}, {"CMYK", 1, 1, false, false, true},
  };
  const struct {
    int w, h;
  } sources[] = {{97, 61}, {64, 48}, {33, 17}, {250, 131}, {1, 40}, {2, 37}, {3, 30}, {5, 29}, {40, 1}, {1, 1}};
  for (const JpegKind& kind : kinds) {
    for (const auto& src : sources) {
      const std::string bytes = MakeJpeg(src.w, src.h, kind);
      const struct {
        int w, h;
      } targets[] = {{1, 1}, {1, src.h}, {src.w, 1}, {src.w, src.h}, {(src.w + 1) / 2, (src.h + 1) / 2},
                     {src.w / 3 + 1, src.h / 7 + 1}, {17, 9}, {src.w + 5, 2 * src.h}};
      for (const auto& t : targets) {
        const std::string what = std::string(kind.name) + " " + std::to_string(src.w) + "x" +
                                 std::to_string(src.h) + " to " + std::to_string(t.w) + "x" + std::to_string(t.h);
        Picture whole;
        ASSERT_TRUE(whole.LoadFromMemory(bytes, imaging::kJpg)) << what;
        ASSERT_FALSE(whole.Image().isNull()) << what;  // decoded whole, then resampled
        ASSERT_TRUE(whole.Resample(t.w, t.h)) << what;
        Picture fitted;
        ASSERT_TRUE(fitted.LoadFromMemory(bytes, imaging::kJpg)) << what;
        EXPECT_EQ(fitted.Width(), src.w) << what;
        EXPECT_EQ(fitted.DecodedFormat(), imaging::kJpg) << what;
        ASSERT_TRUE(fitted.Resample(t.w, t.h)) << what;
        // A load followed by Resample must equal the whole decode followed by Resample, byte for
        // byte.
        EXPECT_TRUE(fitted.Image() == whole.Image()) << what;
        QImage direct;
        // Direct sampled decoding returns false for CMYK; for every other kind it must match the
        // whole decode.
        EXPECT_EQ(imaging::DecodeJpegSampled(bytes, t.w, t.h, &direct), !kind.cmyk) << what;
        if (!kind.cmyk) {
          EXPECT_TRUE(direct == whole.Image()) << what;
        }
      }
    }
  }
}

TEST(ImagingSave, JpegQualityChangesTheOutput) {
  Picture p;
  p.SetImage(Drawn(64, 48, 7));
  std::string low, high, again;
  p.SetJpegQuality(40);
  // Quality 40 and quality 100 must give different bytes, and two encodes at 100 identical ones,
  // with the lower quality smaller.
  ASSERT_TRUE(p.Encode(imaging::kJpg, &low));
  p.SetJpegQuality(100);
  ASSERT_TRUE(p.Encode(imaging::kJpg, &high));
  ASSERT_TRUE(p.Encode(imaging::kJpg, &again));
  EXPECT_NE(low, high);
  EXPECT_EQ(high, again);
  EXPECT_LT(low.size(), high.size());
  Picture back;
  ASSERT_TRUE(back.LoadFromMemory(high, imaging::kJpg));
  EXPECT_EQ(back.Width(), 64);
  EXPECT_NEAR(qGreen(back.Image().pixel(30, 40)), qGreen(p.Image().pixel(30, 40)), 6);
}

TEST(ImagingSave, GifKeepsFewColoursExactly) {
  QImage src(9, 5, QImage::Format_RGB32);
  src.fill(qRgb(12, 200, 40));
  src.setPixel(3, 2, qRgb(250, 5, 90));
  Picture p;
  p.SetImage(src);
  ScratchDir dir;
  // Two colours fit any GIF palette, so both return exactly. Saving with the PNG id is refused.
  ASSERT_TRUE(p.Save(dir / "x.gif", imaging::kGif));
  Picture back(dir / "x.gif", imaging::kGif);
  ASSERT_TRUE(back.IsValid());
  EXPECT_EQ(back.Image().pixel(3, 2), qRgb(250, 5, 90));
  EXPECT_EQ(back.Image().pixel(0, 0), qRgb(12, 200, 40));
  EXPECT_FALSE(p.Save(dir / "x.png", imaging::kPng));
}

TEST(ImagingSave, FailedSaveLeavesTheOldFile) {
  ScratchDir dir;
  Picture p;
  p.SetImage(Drawn(8, 8));
  // Saving into a folder that does not exist fails. An invalid picture's save fails too and must
  // leave the old file's bytes untouched.
  EXPECT_FALSE(p.Save(dir / "missing-folder/a.jpg", imaging::kJpg));
  WriteAll(dir / "old.jpg", "old bytes");
  Picture invalid;
  EXPECT_FALSE(invalid.Save(dir / "old.jpg", imaging::kJpg));
  EXPECT_EQ(ReadAll(dir / "old.jpg"), "old bytes");
}

TEST(ImagingDraw, ScaledIntoTheTarget) {
  QImage red(2, 2, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  Picture p;
  p.SetImage(red);
  QImage canvas(8, 8, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    // The arguments are taken as x, y, width and height, covering x 2 to 5 and y 1 to 6. So (4, 4)
    // is red, while (3, 0), (0, 0) and (7, 7) stay white.
    p.Draw(painter, 2, 1, 4, 6);
  }
  EXPECT_EQ(canvas.pixel(4, 4), qRgb(255, 0, 0));
  EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(canvas.pixel(7, 7), qRgb(255, 255, 255));
  EXPECT_EQ(canvas.pixel(3, 0), qRgb(255, 255, 255));
}

// Every prefix of a valid file, and every file with a byte flipped, decodes or is refused
// without crashing; a picture that does decode keeps within the original size.
// Pictures for the screen: every format decodes to the shown size with its own size kept,
// at the cost the header tells before anything is decoded (a JPEG scaled by libjpeg costs
// what it decodes, a progressive one its whole once a scan), and a picture over the budget
// is not decoded.
TEST(ImagingDisplay, ShownSizeCostAndBudget) {
  const QImage src = Drawn(400, 300);
  // The cost of a whole decode: one unit a pixel, 400 x 300 = 120000.
  const int64_t whole = 400 * 300;
  const JpegKind baseline{"4:2:0", 2, 2}, progressive{"progressive", 2, 2, true};
  const struct {
    const char* name;
    std::string bytes;
    int format;
    int64_t cost;
  } cases[] = {
      {"png", Encoded(src, "png"), imaging::kPng, whole},
      {"bmp", Encoded(src, "bmp"), imaging::kBmp, whole},
      {"tiff", Encoded(src, "tiff"), imaging::kTif, whole},
      {"gif", Encoded(src, "gif"), imaging::kGif, whole},
      {"ppm", Encoded(src, "ppm"), imaging::kPnm, whole},
      {"pcx", MakePcx8(400, 300), imaging::kPcx, whole},
      {"jp2", Jpeg2000Codestream(src, OPJ_CODEC_JP2), imaging::kJp2, whole},
      // 400 / 57 and 300 / 45: libjpeg decodes 2/8 of each side, 100 x 75.
      {"jpeg", MakeJpeg(400, 300, baseline), imaging::kJpg, 100 * 75},
      {"progressive jpeg", MakeJpeg(400, 300, progressive), imaging::kJpg,
       whole * imaging::JpegScanCount(MakeJpeg(400, 300, progressive))},
  };
  // Whatever its own size, every picture is shown at 57 x 45.
  const imaging::ShownSize thumb = [](QSize) { return QSize(57, 45); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    imaging::DisplayImage d;
    // With the budget one below the cost the answer is kOverBudget and the image stays null, so
    // the cost was known from the header before any decode.
    EXPECT_EQ(imaging::DecodeForDisplay(c.bytes, 0, thumb, c.cost - 1, &d), imaging::DisplayResult::kOverBudget);
    EXPECT_TRUE(d.image.isNull()) << "nothing decoded";
    // At exactly the cost the decode goes ahead: a budget equal to the cost is allowed.
    ASSERT_EQ(imaging::DecodeForDisplay(c.bytes, c.format, thumb, c.cost, &d), imaging::DisplayResult::kDecoded);
    EXPECT_EQ(d.image.size(), QSize(57, 45));
    EXPECT_EQ(d.own, QSize(400, 300));
    EXPECT_EQ(d.cost, c.cost);
    EXPECT_EQ(d.format, c.format);
    // The average of what each pixel covers: close to Qt's smooth scale of the whole decode.
    Picture full;
    ASSERT_TRUE(full.LoadFromMemory(c.bytes, c.format));
    const QImage ref = full.Image().scaled(57, 45, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int64_t off = 0;
    for (int y = 0; y < 45; ++y)
      for (int x = 0; x < 57; ++x) {
        const QRgb a = d.image.pixel(x, y), b = ref.pixel(x, y);
        off += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
      }
    // The sum of absolute channel differences over all pixels may reach 57 x 45 x 3 x 12 = 92340.
    EXPECT_LE(off, 57 * 45 * 3 * 12) << "a mean difference of 12 at most";
  }
  imaging::DisplayImage d;
  EXPECT_EQ(imaging::DecodeForDisplay("not a picture", 0, thumb, whole, &d), imaging::DisplayResult::kUndecodable);
  // A picture smaller than the shown size is not scaled up.
  ASSERT_EQ(imaging::DecodeForDisplay(Encoded(Drawn(20, 10), "png"), 0, thumb, whole, &d),
            imaging::DisplayResult::kDecoded);
  // A 20 x 10 picture fits inside 57 x 45 and keeps its own size.
  EXPECT_EQ(d.image.size(), QSize(20, 10));
}

// Scaling down averages what each target pixel covers, from one bit a pixel as well, and a
// picture kept for the screen reports its own size and cannot be resampled or saved.
TEST(ImagingDisplay, ScaleDownAndPicturesForTheScreen) {
  QImage mono(800, 600, QImage::Format_Mono);
  mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) mono.setPixel(x, y, (x + y) & 1);
  // Each target pixel covers a 20 x 20 block of the checkerboard, half black and half white, which
  // averages to about 127.
  const QImage grey = imaging::ScaleDown(mono, QSize(40, 30));
  ASSERT_EQ(grey.size(), QSize(40, 30));
  for (const QPoint pt : {QPoint(0, 0), QPoint(39, 29), QPoint(20, 11)}) EXPECT_NEAR(qRed(grey.pixel(pt)), 127, 2);
  QImage half(10, 10, QImage::Format_ARGB32);
  half.fill(qRgba(255, 0, 0, 255));
  for (int y = 0; y < 10; ++y)
    for (int x = 5; x < 10; ++x) half.setPixel(x, y, qRgba(0, 0, 0, 0));
  // The left five columns are opaque and the right five clear, so one pixel averages to an alpha
  // of about 127.
  const QImage one = imaging::ScaleDown(half, QSize(1, 1));
  EXPECT_NEAR(qAlpha(one.pixel(0, 0)), 127, 2);
  EXPECT_EQ(imaging::ScaleDown(half, QSize(30, 30)).size(), QSize(10, 10)) << "never up";

  Picture p;
  // The image kept is 40 x 30, while Width and Height report the 800 x 600 given. Resample and
  // Encode are then refused.
  p.SetDisplayImage(grey, QSize(800, 600));
  ASSERT_TRUE(p.IsValid());
  EXPECT_TRUE(p.IsDisplayOnly());
  EXPECT_EQ(p.Width(), 800);
  EXPECT_EQ(p.Height(), 600);
  EXPECT_EQ(p.Image().size(), QSize(40, 30));
  EXPECT_FALSE(p.Resample(20, 20));
  std::string out;
  EXPECT_FALSE(p.Encode(imaging::kJpg, &out));
}

// The strip's thumbnails: one decode for the names of one file, none past the message's
// budget, and the budget given back when no page holds a thumbnail any more.
TEST(StripThumbnails, SharedByFileAndHeldToTheBudget) {
  ScratchDir dir;
  WriteAll(dir / "a.png", Encoded(Drawn(400, 300, 1), "png"));
  // A hard link, so both names point to one file, which must be decoded only once.
  ASSERT_EQ(::link((dir / "a.png").c_str(), (dir / "b.png").c_str()), 0);
  WriteAll(dir / "c.png", Encoded(Drawn(400, 300, 2), "png"));
  // The budget of 239999 holds one 400 x 300 decode (120000) but not two.
  ThumbnailMaker maker(2 * 400 * 300 - 1);
  auto a = maker.Make(dir / "a.png", imaging::kPng, 57, 45);
  auto b = maker.Make(dir / "b.png", imaging::kPng, 57, 45);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b) << "one decode for one file";
  EXPECT_EQ(a->Width(), 400);
  EXPECT_EQ(a->Image().size(), QSize(57, 45));
  EXPECT_EQ(maker.Spent(), 400 * 300);
  // c.png would raise the spending to 240000, one past the budget, so it gets nothing.
  EXPECT_EQ(maker.Make(dir / "c.png", imaging::kPng, 57, 45), nullptr) << "past the budget";
  EXPECT_EQ(maker.Make(dir / "missing.png", imaging::kPng, 57, 45), nullptr);
  // Once the last shared pointer to the thumbnail is dropped, its cost is given back and c.png
  // fits.
  a.reset();
  b.reset();
  EXPECT_EQ(maker.Spent(), 0);
  EXPECT_NE(maker.Make(dir / "c.png", imaging::kPng, 57, 45), nullptr);
}

// The phone screen's picture is kept at the size the screen shows it, its own size reported.
TEST(PictureFrames, KeptAtTheScreenSize) {
  ScratchDir dir;
  WriteAll(dir / "big.png", Encoded(Drawn(1000, 800), "png"));
  FrameList frames;
  ASSERT_TRUE(LoadFrames(dir / "big.png", imaging::kPng, DefaultFramePixelCap(), &frames));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]->Width(), 1000);
  EXPECT_EQ(frames[0]->Height(), 800);
  // The 1000 x 800 ratio at a width of 128 gives 102.4, kept as 102, while Width and Height report
  // the picture's own size.
  EXPECT_EQ(frames[0]->Image().size(), QSize(128, 102));
}

TEST(ImagingHostile, TruncatedAndDamagedFilesNeverCrash) {
  const QImage src = Drawn(21, 13);
  struct Sample {
    std::string bytes;
    int format;
  };
  std::vector<Sample> samples = {
      {Encoded(src, "bmp"), imaging::kBmp},  {Encoded(src, "png"), imaging::kPng},
      {Encoded(src, "jpeg"), imaging::kJpg}, {Encoded(src, "tiff"), imaging::kTif},
      {Encoded(src, "ppm"), imaging::kPnm},  {Encoded(src, "ico"), imaging::kIco},
      {Encoded(src, "gif"), imaging::kGif},  {Encoded(src, "wbmp"), imaging::kWbmp},
      {MakePcx8(21, 13), imaging::kPcx},     {MakeRas24(21, 13, 1), imaging::kRas},
      {MakeRasRle8(21, 13), imaging::kRas},  {Jpeg2000Codestream(src, OPJ_CODEC_J2K), imaging::kJpc},
      {Jpeg2000Codestream(src, OPJ_CODEC_JP2), imaging::kJp2},
  };
  for (const Sample& s : samples) {
    ASSERT_FALSE(s.bytes.empty());
    // Files over 400 bytes are cut at about 97 evenly spaced lengths; smaller ones at every
    // length.
    const size_t step = s.bytes.size() > 400 ? s.bytes.size() / 97 : 1;
    for (size_t len = 0; len < s.bytes.size(); len += step) {
      Picture p;
      if (p.LoadFromMemory(s.bytes.substr(0, len), s.format)) {
        // A prefix that does decode must not claim more than 21 x 16 = 336 pixels of width.
        EXPECT_LE(p.Width(), 21 * 16) << s.format << " len " << len;
      }
    }
    for (size_t i = 0; i < s.bytes.size() && i < 64; ++i) {
      std::string damaged = s.bytes;
      // Each of the first 64 bytes is inverted in turn. The result is not checked: the load only
      // has to return.
      damaged[i] = static_cast<char>(damaged[i] ^ 0xFF);
      Picture p;
      p.LoadFromMemory(damaged, s.format);
    }
    // A header alone is never a picture.
    Picture head;
    // The first 12 bytes hold no pixels, so every format must refuse them.
    EXPECT_FALSE(head.LoadFromMemory(s.bytes.substr(0, 12), s.format)) << s.format;
  }
}

// Headers claiming huge pictures are refused before anything is allocated for them.
TEST(ImagingHostile, HugeDimensionsAreRefused) {
  std::string bmp = Encoded(Drawn(4, 4), "bmp");
  // 60000 is 0xEA60, stored little-endian.
  bmp.replace(18, 4, std::string("\x60\xEA\x00\x00", 4));  // width 60000
  bmp.replace(22, 4, std::string("\x60\xEA\x00\x00", 4));  // height 60000
  std::string pcx = MakePcx8(4, 4);
  // The inclusive bounds and the line length are all raised to 40000.
  pcx.replace(8, 2, Le16(40000));
  pcx.replace(10, 2, Le16(40000));
  pcx.replace(66, 2, Le16(40000));
  std::string ras = MakeRas24(4, 4, 1);
  // The width and height words sit right after the magic.
  ras.replace(4, 8, Be32(30000) + Be32(30000));
  std::string gif = Encoded(Drawn(4, 4), "gif");
  // The GIF screen width and height, bytes 6 to 9, become 65535 each.
  gif.replace(6, 4, std::string("\xFF\xFF\xFF\xFF", 4));
  // Within the pixel limits, but claiming far more data than the file could expand to.
  std::string pcxWideLines = MakePcx8(1, 4);
  // 16000 rows of 3 planes at 65535 bytes a line come to about 3.1 GB of lines, from a file of a
  // few hundred bytes.
  pcxWideLines.replace(10, 2, Le16(15999));
  pcxWideLines.replace(65, 1, std::string(1, '\x03'));
  pcxWideLines.replace(66, 2, Le16(65535));
  // A 5000 x 5000, 32-bit run-length raster whose data is a single run.
  std::string rasRle = Be32(0x59A66A95) + Be32(5000) + Be32(5000) + Be32(32) + Be32(0) + Be32(2) +
                       Be32(0) + Be32(0) + std::string("\x80\xFF\x01", 3);
  // Type 10 with a 16000 x 2000, 32-bit picture (32 million pixels) and descriptor 0x28, whose
  // data is a single packet of one pixel.
  std::string tgaRle = std::string{0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0} + Le16(16000) + Le16(2000) +
                       std::string{32, 0x28} + std::string{char(0xFF), 1, 2, 3, 4};
  const struct {
    std::string bytes;
    int format;
  } cases[] = {{bmp, imaging::kBmp},          {pcx, imaging::kPcx},    {ras, imaging::kRas},
               {gif, imaging::kGif},          {pcxWideLines, imaging::kPcx},
               {rasRle, imaging::kRas},       {tgaRle, imaging::kTga}};
  for (const auto& c : cases) {
    Picture p;
    EXPECT_FALSE(p.LoadFromMemory(c.bytes, c.format)) << c.format;
    // Refused under its own id and under detection alike.
    EXPECT_FALSE(p.LoadFromMemory(c.bytes, 0)) << c.format;
  }
}

// A grey JPEG-2000 codestream of w x h pixels in tiles of tw x th, each tile an empty
// tile-part (one empty packet): a few bytes a tile, however many tiles.
std::string TiledCodestream(uint32_t w, uint32_t h, uint32_t tw, uint32_t th) {
  auto be16 = [](unsigned v) { return std::string{char(v >> 8), char(v)}; };
  // The codestream opens with the 0xFF4F marker.
  std::string b = "\xFF\x4F";
  // SIZ segment: the image size, zero offsets, the tile size, zero tile offsets and one component.
  // That component's byte 7 means eight-bit samples, with no subsampling.
  b += "\xFF\x51" + be16(41) + be16(0) + Be32(w) + Be32(h) + Be32(0) + Be32(0) + Be32(tw) + Be32(th) +
       Be32(0) + Be32(0) + be16(1) + std::string{7, 1, 1};
  b += "\xFF\x52" + be16(12) + std::string{0, 0} + be16(1) + std::string{0, 0, 4, 4, 0, 1};  // 1 layer, no levels
  // The default quantisation segment, with its style byte and a single step byte.
  b += "\xFF\x5C" + be16(4) + std::string{0x40, 0x40};
  // Tiles are counted by rounding up along each side: 16 x 16 in 8 x 8 tiles gives 4, and 100 x 50
  // in 1 x 1 tiles gives 5000.
  const uint32_t tiles = ((w + tw - 1) / tw) * ((h + th - 1) / th);
  for (uint32_t t = 0; t < tiles; ++t)
    b += "\xFF\x90" + be16(10) + be16(t) + Be32(15) + std::string{0, 1} + "\xFF\x93" + std::string(1, '\0');
  return b + "\xFF\xD9";
}

// Each tile costs the decoder its own set-up whatever the file holds: tens of thousands of
// them in a hundred bytes took seconds and hundreds of megabytes. Such codestreams are
// refused before the decoder sees them, under any format identifier; a few tiles decode.
TEST(ImagingHostile, Jpeg2000WithAbsurdTileCountIsRefused) {
  Picture few;
  ASSERT_TRUE(few.LoadFromMemory(TiledCodestream(16, 16, 8, 8), imaging::kJpc));
  EXPECT_EQ(few.Width(), 16);
  const std::string many = TiledCodestream(100, 50, 1, 1);  // 5000 tiles
  // Even under a wrong id (kBmp) or detection, the tile count refuses the codestream.
  for (int format : {int{imaging::kJpc}, int{imaging::kJp2}, int{imaging::kBmp}, 0}) {
    Picture p;
    EXPECT_FALSE(p.LoadFromMemory(many, format)) << format;
  }
  const imaging::Limits saved = imaging::GetLimits();
  imaging::Limits roomy = saved;
  roomy.maxJpeg2000Tiles = 5000;
  // With the cap at exactly 5000 the same bytes load, so the cap allows a count equal to it; the
  // saved limits are put back afterwards.
  imaging::SetLimits(roomy);
  Picture allowed;
  EXPECT_TRUE(allowed.LoadFromMemory(many, imaging::kJpc)) << "the cap is what refuses it";
  imaging::SetLimits(saved);
}

TEST(ImagingHostile, LimitsOnWidthHeightAndPixels) {
  const imaging::Limits saved = imaging::GetLimits();
  imaging::Limits l = saved;
  l.maxWidth = 100;
  l.maxHeight = 80;
  l.maxPixels = 3000;
  imaging::SetLimits(l);
  const struct {
    int w, h;
    bool ok;
  } cases[] = {{100, 30, true}, {101, 5, false}, {20, 80, true}, {20, 81, false}, {60, 51, false}};
  for (const auto& c : cases) {
    for (const char* writer : {"png", "jpeg", "bmp"}) {
      Picture p;
      EXPECT_EQ(p.LoadFromMemory(Encoded(Drawn(c.w, c.h), writer), 0), c.ok)
          << writer << " " << c.w << "x" << c.h;
    }
    Picture pcx;
    EXPECT_EQ(pcx.LoadFromMemory(MakePcx8(c.w, c.h), imaging::kPcx), c.ok) << c.w << "x" << c.h;
  }
  Picture r;
  r.SetImage(Drawn(10, 10));
  // The width limit also bounds Resample: 101 x 10 is refused.
  EXPECT_FALSE(r.Resample(101, 10));
  imaging::SetLimits(saved);
}

}  // namespace
