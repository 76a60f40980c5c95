// Decoders for the formats Qt does not read here: PCX, Sun raster, JPEG-2000 (OpenJPEG),
// and the row-sampled JPEG decode into a QImage.
#include <openjpeg.h>

#include <cstring>
#include <vector>

#include "imaging.h"

namespace imaging {
namespace {

// None of these readers checks bounds; the decoders test b.size() before reading header fields.
unsigned U8(const std::string& b, size_t i) { return static_cast<unsigned char>(b[i]); }
unsigned Le16(const std::string& b, size_t i) { return U8(b, i) | (U8(b, i + 1) << 8); }
uint32_t Be32(const std::string& b, size_t i) {
  return (static_cast<uint32_t>(U8(b, i)) << 24) | (U8(b, i + 1) << 16) | (U8(b, i + 2) << 8) |
         U8(b, i + 3);
}

// Whether `need` bytes of pixel data can come from `available` bytes of file when every
// `in` bytes expand to at most `out` bytes; also bounded by the pixel limit.
bool PlausibleSize(uint64_t need, uint64_t available, uint64_t out, uint64_t in) {
  // The first test caps the buffer at four bytes per allowed pixel. The second bounds what the
  // remaining bytes can expand to, counting one extra unit for a partial one. For PCX RLE with
  // 1000 bytes left, that allows (1000/2 + 1) * 63 = 31563 bytes.
  if (need > static_cast<uint64_t>(GetLimits().maxPixels) * 4) return false;
  return need <= (available / in + 1) * out;
}

}  // namespace

// ZSoft PCX: 1 bit x 1..4 planes (mono, 16 colours), 8 bits x 1 plane (256-colour palette
// at the end) or x 3..4 planes (RGB), run-length encoded or raw.
bool DecodePcx(const std::string& b, QImage* out) {
  // Byte 0 is the PCX tag and byte 2 the encoding, 0 for raw or 1 for RLE; any other value is
  // refused.
  if (b.size() < 128 || U8(b, 0) != 0x0A || U8(b, 2) > 1) return false;
  const bool rle = U8(b, 2) == 1;
  const unsigned bpp = U8(b, 3);
  const unsigned xmin = Le16(b, 4), ymin = Le16(b, 6), xmax = Le16(b, 8), ymax = Le16(b, 10);
  const unsigned planes = U8(b, 65);
  const unsigned bytesPerLine = Le16(b, 66);
  if (xmax < xmin || ymax < ymin) return false;
  // Both sides come from inclusive bounds, so xmin 0 and xmax 639 give 640 pixels.
  const int w = static_cast<int>(xmax - xmin + 1);
  const int h = static_cast<int>(ymax - ymin + 1);
  if (!WithinLimits(w, h)) return false;
  const bool mono = bpp == 1 && planes >= 1 && planes <= 4;
  const bool paletted = bpp == 8 && planes == 1;
  const bool rgb = bpp == 8 && (planes == 3 || planes == 4);
  if (!mono && !paletted && !rgb) return false;
  // Each plane's line must hold w * bpp bits; for 640 mono pixels, bytesPerLine must be at least
  // 80.
  if (bytesPerLine == 0 || static_cast<uint64_t>(bytesPerLine) * 8 < static_cast<uint64_t>(w) * bpp)
    return false;
  // A line stores its planes one after another, each bytesPerLine long. Decoding runs straight
  // across line ends, so one buffer holds all h lines.
  const size_t lineBytes = static_cast<size_t>(bytesPerLine) * planes;
  const uint64_t need = static_cast<uint64_t>(lineBytes) * static_cast<uint64_t>(h);
  // Nothing is allocated for data the file cannot hold: a run of two bytes gives 63 at most.
  if (!PlausibleSize(need, b.size() - 128, rle ? 63 : 1, rle ? 2 : 1)) return false;
  std::vector<unsigned char> data(static_cast<size_t>(need));
  size_t pos = 128, filled = 0;
  const size_t end = b.size();
  while (filled < data.size()) {
    if (pos >= end) return false;
    unsigned c = U8(b, pos++);
    size_t count = 1;
    // In RLE, a byte with both top bits set is a count in its low six bits, followed by the value
    // to repeat. A count of 0 adds nothing but still uses up both bytes.
    if (rle && (c & 0xC0) == 0xC0) {
      count = c & 0x3F;
      if (pos >= end) return false;
      c = U8(b, pos++);
    }
    // A run past the end of the buffer is clipped instead of rejected.
    if (count > data.size() - filled) count = data.size() - filled;
    std::memset(data.data() + filled, static_cast<int>(c), count);
    filled += count;
  }
  QImage img(w, h, QImage::Format_RGB32);
  if (img.isNull()) return false;
  QRgb palette[256];
  if (paletted) {
    // The 256-colour palette is the last 769 bytes: a 0x0C marker, then 768 RGB bytes. Without the
    // marker, or when the file is too short to hold it after the header, grey levels are used
    // instead.
    if (b.size() < 769 + 128 || U8(b, b.size() - 769) != 0x0C) {
      for (int i = 0; i < 256; ++i) palette[i] = qRgb(i, i, i);
    } else {
      size_t p = b.size() - 768;
      for (int i = 0; i < 256; ++i, p += 3) palette[i] = qRgb(U8(b, p), U8(b, p + 1), U8(b, p + 2));
    }
  } else if (mono) {
    if (planes == 1) {
      palette[0] = qRgb(0, 0, 0);
      palette[1] = qRgb(255, 255, 255);
    } else {
      // Planar colour images take their palette from the 48 header bytes starting at offset 16.
      for (int i = 0; i < 16; ++i)
        palette[i] = qRgb(U8(b, 16 + i * 3), U8(b, 17 + i * 3), U8(b, 18 + i * 3));
    }
  }
  for (int y = 0; y < h; ++y) {
    const unsigned char* line = data.data() + static_cast<size_t>(y) * lineBytes;
    QRgb* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      if (paletted) {
        dst[x] = palette[line[x]];
      } else if (rgb) {
        // The RGB planes sit side by side in each line: red at 0, green at bytesPerLine, blue at
        // twice that. A fourth plane is skipped.
        dst[x] = qRgb(line[x], line[bytesPerLine + x], line[2 * bytesPerLine + x]);
      } else {
        unsigned v = 0;
        // Bit x of each plane, most significant bit first, becomes bit p of the palette index;
        // four planes give an index from 0 to 15.
        for (unsigned p = 0; p < planes; ++p)
          v |= ((line[p * bytesPerLine + x / 8] >> (7 - x % 8)) & 1u) << p;
        dst[x] = palette[v];
      }
    }
  }
  *out = img;
  return true;
}

// Sun raster: depth 1, 8 (with or without a colour map), 24 or 32; raw, RGB order or RLE.
bool DecodeRas(const std::string& b, QImage* out) {
  // The header is eight big-endian words, the first being the magic number, and the colour map
  // follows at offset 32.
  if (b.size() < 32 || Be32(b, 0) != 0x59A66A95u) return false;
  const uint32_t w = Be32(b, 4), h = Be32(b, 8), depth = Be32(b, 12);
  const uint32_t type = Be32(b, 20), mapType = Be32(b, 24), mapLength = Be32(b, 28);
  // Sizes beyond the int range are refused before WithinLimits runs and before the int casts for
  // QImage.
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF || !WithinLimits(w, h)) return false;
  if (depth != 1 && depth != 8 && depth != 24 && depth != 32) return false;
  if (type > 3 || mapType > 1) return false;
  // mapLength must fit in the bytes after the header, so the map reads and the pixel start at 32 +
  // mapLength stay inside b.
  if (mapLength > b.size() - 32) return false;
  QRgb palette[256];
  // Without a map, 8-bit data is shown as grey; depth 1 uses white for 0 and black for 1.
  for (int i = 0; i < 256; ++i) palette[i] = qRgb(i, i, i);
  if (depth == 1) {
    palette[0] = qRgb(255, 255, 255);
    palette[1] = qRgb(0, 0, 0);
  }
  if (mapType == 1 && mapLength > 0) {
    // The map holds all the reds, then all the greens, then all the blues, each mapLength / 3
    // bytes long; entries beyond 256 are ignored.
    const uint32_t n = mapLength / 3;
    for (uint32_t i = 0; i < n && i < 256; ++i)
      palette[i] = qRgb(U8(b, 32 + i), U8(b, 32 + n + i), U8(b, 32 + 2 * n + i));
  }
  // Rows are padded to a multiple of 16 bits: a 1-bit row of 10 pixels takes 2 bytes, and a 24-bit
  // row of 3 pixels takes 10.
  const size_t rowBytes = ((static_cast<size_t>(w) * depth + 15) / 16) * 2;
  const uint64_t need = static_cast<uint64_t>(rowBytes) * h;
  // A run of three bytes gives 256 at most.
  if (!PlausibleSize(need, b.size() - 32 - mapLength, type == 2 ? 256 : 1, type == 2 ? 3 : 1))
    return false;
  std::vector<unsigned char> data(static_cast<size_t>(need));
  size_t pos = 32 + mapLength, filled = 0;
  const size_t end = b.size();
  while (filled < data.size()) {
    if (pos >= end) return false;
    unsigned c = U8(b, pos++);
    size_t count = 1;
    // In type 2 RLE, 0x80 followed by a count n and a value repeats the value n + 1 times. 0x80
    // followed by 0 stands for a single 0x80 byte.
    if (type == 2 && c == 0x80) {
      if (pos >= end) return false;
      unsigned n = U8(b, pos++);
      if (n != 0) {
        if (pos >= end) return false;
        count = n + 1;
        c = U8(b, pos++);
      }
    }
    if (count > data.size() - filled) count = data.size() - filled;
    std::memset(data.data() + filled, static_cast<int>(c), count);
    filled += count;
  }
  QImage img(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
  if (img.isNull()) return false;
  for (uint32_t y = 0; y < h; ++y) {
    const unsigned char* row = data.data() + y * rowBytes;
    QRgb* dst = reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(y)));
    for (uint32_t x = 0; x < w; ++x) {
      if (depth == 1) {
        dst[x] = palette[(row[x / 8] >> (7 - x % 8)) & 1u];
      } else if (depth == 8) {
        dst[x] = palette[row[x]];
      } else {
        // Pixels of 24 and 32 bits are stored blue first unless the type is 3, which uses RGB
        // order. In 32-bit pixels the first byte is skipped.
        const unsigned char* p = row + x * (depth / 8) + (depth == 32 ? 1 : 0);
        dst[x] = type == 3 ? qRgb(p[0], p[1], p[2]) : qRgb(p[2], p[1], p[0]);
      }
    }
  }
  *out = img;
  return true;
}

// Truevision TGA: colour-mapped (1, 9), true-colour (2, 10) and grey (3, 11), raw or
// run-length encoded, 8/15/16/24/32 bits, either origin.
bool DecodeTga(const std::string& b, QImage* out) {
  // The 18-byte header is little-endian. The low three bits of type give the kind and bit 3 marks
  // RLE, so 9, 10 and 11 are the RLE forms of 1, 2 and 3.
  if (b.size() < 18) return false;
  const unsigned idLength = U8(b, 0), mapType = U8(b, 1), type = U8(b, 2);
  const unsigned mapFirst = Le16(b, 3), mapLength = Le16(b, 5), mapBits = U8(b, 7);
  const int w = static_cast<int>(Le16(b, 12)), h = static_cast<int>(Le16(b, 14));
  const unsigned bpp = U8(b, 16), descriptor = U8(b, 17);
  const unsigned base = type & 7;
  const bool rle = (type & 8) != 0;
  // The mask refuses any type bit other than 1, 2 and 8.
  if ((type & ~11u) != 0 || base < 1 || base > 3 || mapType > 1) return false;
  if (base == 1 && (mapType != 1 || bpp != 8)) return false;
  if (base == 2 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (base == 3 && bpp != 8 && bpp != 16) return false;
  if (mapType == 1 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) return false;
  if (!WithinLimits(w, h)) return false;
  // The descriptor's low four bits count alpha bits. When they are zero, a 32-bit pixel's fourth
  // byte is ignored and the pixel is opaque.
  const bool alphaBits = (descriptor & 0x0F) != 0;
  auto colour = [alphaBits](const unsigned char* p, unsigned bits) -> QRgb {
    switch (bits) {
      case 15:
      case 16: {
        const unsigned v = p[0] | (p[1] << 8);
        // Colours of 15 and 16 bits carry 5 bits each of red, green and blue, with the top bit
        // unused; a field of 31 scales to 255 and one of 16 to 131.
        return qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
      }
      case 24: return qRgb(p[2], p[1], p[0]);
      default: return qRgba(p[2], p[1], p[0], alphaBits ? p[3] : 255);
    }
  };
  // Pixel data follows the header, the image ID and the colour map, in that order.
  size_t pos = 18 + idLength;
  std::vector<QRgb> map;
  if (mapType == 1) {
    const size_t entry = (mapBits + 7) / 8;
    // Each map entry takes whole bytes, so a 15-bit entry takes 2.
    if (pos + entry * mapLength > b.size()) return false;
    for (unsigned i = 0; i < mapLength; ++i)
      map.push_back(colour(reinterpret_cast<const unsigned char*>(b.data()) + pos + i * entry, mapBits));
    pos += entry * mapLength;
  }
  const size_t pixelBytes = (bpp + 7) / 8;
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  if (pos > b.size()) return false;
  // A packet of 1 + pixelBytes bytes gives 128 pixels at most.
  if (!PlausibleSize(count * pixelBytes, b.size() - pos, rle ? 128 * pixelBytes : 1,
                     rle ? 1 + pixelBytes : 1))
    return false;
  std::vector<unsigned char> data(count * pixelBytes);
  size_t filled = 0;
  while (filled < data.size()) {
    // Raw data is copied in one block and the loop is left at once. RLE packets are read one at a
    // time until the buffer is full.
    if (!rle) {
      if (b.size() - pos < data.size()) return false;
      std::memcpy(data.data(), b.data() + pos, data.size());
      break;
    }
    if (pos >= b.size()) return false;
    const unsigned head = U8(b, pos++);
    // A packet header's low seven bits give 1 to 128 pixels. With bit 7 set, one pixel value is
    // repeated; with it clear, that many literal pixels follow. A packet that runs past the image
    // is clipped to the room left.
    size_t n = (head & 0x7F) + 1;
    const size_t room = (data.size() - filled) / pixelBytes;
    if (n > room) n = room;
    if (head & 0x80) {
      if (b.size() - pos < pixelBytes) return false;
      for (size_t i = 0; i < n; ++i)
        std::memcpy(data.data() + filled + i * pixelBytes, b.data() + pos, pixelBytes);
      pos += pixelBytes;
    } else {
      if (b.size() - pos < n * pixelBytes) return false;
      std::memcpy(data.data() + filled, b.data() + pos, n * pixelBytes);
      pos += n * pixelBytes;
    }
    filled += n * pixelBytes;
  }
  // Alpha is kept for 32-bit true colour with alpha bits, for 16-bit grey (a grey byte plus an
  // alpha byte), and for colour maps of 32-bit entries.
  const bool alpha = (base == 2 && bpp == 32 && alphaBits) || (base == 3 && bpp == 16) ||
                     (base == 1 && mapBits == 32 && alphaBits);
  QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (img.isNull()) return false;
  // Descriptor bit 5 puts the first row at the top and bit 4 puts the first pixel at the right; by
  // default, rows run from bottom to top.
  const bool topDown = (descriptor & 0x20) != 0, rightToLeft = (descriptor & 0x10) != 0;
  for (int y = 0; y < h; ++y) {
    QRgb* dst = reinterpret_cast<QRgb*>(img.scanLine(topDown ? y : h - 1 - y));
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = data.data() + (static_cast<size_t>(y) * w + x) * pixelBytes;
      QRgb c;
      if (base == 1) {
        const unsigned i = p[0];
        // An index below mapFirst or past the end of the map gives black.
        c = i >= mapFirst && i - mapFirst < map.size() ? map[i - mapFirst] : qRgb(0, 0, 0);
      } else if (base == 3) {
        c = qRgba(p[0], p[0], p[0], bpp == 16 ? p[1] : 255);
      } else {
        c = colour(p, bpp);
      }
      dst[rightToLeft ? w - 1 - x : x] = c;
    }
  }
  *out = img;
  return true;
}

namespace {

// Holds the read position into the byte string that OpenJPEG reads through the callbacks below;
// the string has to outlive the stream.
struct MemStream {
  const std::string* bytes;
  size_t pos;
};

// Returns (OPJ_SIZE_T)-1 once the end is reached, which OpenJPEG takes as the end of the stream. A
// read near the end returns only what is left.
OPJ_SIZE_T OpjRead(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<MemStream*>(user);
  if (s->pos >= s->bytes->size()) return static_cast<OPJ_SIZE_T>(-1);
  size_t left = s->bytes->size() - s->pos;
  if (n > left) n = left;
  std::memcpy(buffer, s->bytes->data() + s->pos, n);
  s->pos += n;
  return n;
}
// Moves forward no further than the end and returns how far it moved; backward skips are refused
// with -1.
OPJ_OFF_T OpjSkip(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<MemStream*>(user);
  if (n < 0) return -1;
  size_t left = s->bytes->size() - s->pos;
  size_t step = static_cast<size_t>(n) > left ? left : static_cast<size_t>(n);
  s->pos += step;
  return static_cast<OPJ_OFF_T>(step);
}
// Accepts any absolute position from 0 up to the size, where the size itself means the end.
OPJ_BOOL OpjSeek(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<MemStream*>(user);
  if (n < 0 || static_cast<uint64_t>(n) > s->bytes->size()) return OPJ_FALSE;
  s->pos = static_cast<size_t>(n);
  return OPJ_TRUE;
}
// Discards OpenJPEG's messages.
void OpjQuiet(const char*, void*) {}

// Offset of the codestream of a JPEG-2000 codestream or JP2 file (its SOC marker, with the
// SIZ marker right after it); npos when there is none.
size_t Jpeg2000Codestream(const std::string& b) {
  size_t at = 0;
  // A JP2 file starts with a 12-byte signature box: length 12 and type "jP  ".
  if (b.size() >= 8 && Be32(b, 0) == 12 && b.compare(4, 4, "jP  ") == 0) {
    // A JP2 file: the codestream is the contents of its top-level "jp2c" box.
    at = std::string::npos;
    for (size_t pos = 0; pos + 8 <= b.size();) {
      uint64_t len = Be32(b, pos);
      size_t head = 8;
      // A box length of 1 means a 64-bit length follows the type, making the header 16 bytes. A
      // length of 0 means the box runs to the end of the file.
      if (len == 1) {
        if (pos + 16 > b.size()) break;
        len = (static_cast<uint64_t>(Be32(b, pos + 8)) << 32) | Be32(b, pos + 12);
        head = 16;
      } else if (len == 0) {
        len = b.size() - pos;
      }
      if (b.compare(pos + 4, 4, "jp2c") == 0) {
        at = pos + head;
        break;
      }
      // A box shorter than its own header, or running past the end, stops the walk with at left at
      // npos.
      if (len < head || len > b.size() - pos) break;
      pos += static_cast<size_t>(len);
    }
    if (at == std::string::npos) return at;
  }
  // SOC, then SIZ: Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz.
  if (at + 40 > b.size() || U8(b, at) != 0xFF || U8(b, at + 1) != 0x4F || U8(b, at + 2) != 0xFF ||
      U8(b, at + 3) != 0x51)
    return std::string::npos;
  return at;
}

// Tiles of a JPEG-2000 codestream or JP2 file, from its SIZ marker; 0 when it cannot be
// read. The decoder sets up every tile as it reads the header, so this is checked first.
uint64_t Jpeg2000Tiles(const std::string& b) {
  const size_t at = Jpeg2000Codestream(b);
  if (at == std::string::npos) return 0;
  // Offsets are counted from SOC: Xsiz at 8, Ysiz at 12, XTsiz at 24, YTsiz at 28, XTOsiz at 32
  // and YTOsiz at 36, all inside the 40 bytes Jpeg2000Codestream checked.
  const uint64_t xsiz = Be32(b, at + 8), ysiz = Be32(b, at + 12);
  const uint64_t xtsiz = Be32(b, at + 24), ytsiz = Be32(b, at + 28);
  const uint64_t xtosiz = Be32(b, at + 32), ytosiz = Be32(b, at + 36);
  // A zero tile size, or a tile origin at or past the image end, gives 0, which the caller
  // refuses.
  if (xtsiz == 0 || ytsiz == 0 || xtosiz >= xsiz || ytosiz >= ysiz) return 0;
  // Tiles per axis are rounded up: Xsiz 1000, XTOsiz 0 and XTsiz 256 give 4 columns.
  return ((xsiz - xtosiz + xtsiz - 1) / xtsiz) * ((ysiz - ytosiz + ytsiz - 1) / ytsiz);
}

// Whether decoding the codestream whose header was read costs within the limits: the
// decoder walks every packet, whether the file holds data for it or not.
bool Jpeg2000CostWithinLimits(opj_codec_t* codec) {
  opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
  if (!info) return false;
  const Limits l = GetLimits();
  const uint64_t tiles = static_cast<uint64_t>(info->tw) * info->th;
  bool ok = tiles >= 1 && tiles <= static_cast<uint64_t>(l.maxJpeg2000Tiles) && info->m_default_tile_info.tccp_info;
  if (ok) {
    uint64_t resolutions = 0;
    // Packets are counted as tiles times quality layers times the resolution levels summed over
    // components. For example, 4 tiles, 3 layers and 3 components of 6 levels give 4 * 3 * 18 =
    // 216.
    for (OPJ_UINT32 c = 0; c < info->nbcomps; ++c) resolutions += info->m_default_tile_info.tccp_info[c].numresolutions;
    const uint64_t layers = info->m_default_tile_info.numlayers;
    ok = tiles * layers * resolutions <= static_cast<uint64_t>(l.maxJpeg2000Packets);
  }
  opj_destroy_cstr_info(&info);
  return ok;
}

}  // namespace

// JPEG-2000, as a JP2 file or a bare codestream (J2K, JPC); grey, grey+alpha, RGB(A).
bool DecodeJpeg2000(const std::string& b, QImage* out, int reduce) {
  // The first 8 bytes of the JP2 signature box select JP2. A bare codestream starts with SOC
  // followed by SIZ.
  static const unsigned char kJp2Sig[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' '};
  OPJ_CODEC_FORMAT codec;
  if (b.size() >= 12 && std::memcmp(b.data(), kJp2Sig, 8) == 0)
    codec = OPJ_CODEC_JP2;
  else if (b.size() >= 4 && U8(b, 0) == 0xFF && U8(b, 1) == 0x4F && U8(b, 2) == 0xFF &&
           U8(b, 3) == 0x51)
    codec = OPJ_CODEC_J2K;
  else
    return false;
  // The tile count is read from the raw SIZ marker and checked before any OpenJPEG object is
  // created.
  const uint64_t tiles = Jpeg2000Tiles(b);
  if (tiles == 0 || tiles > static_cast<uint64_t>(GetLimits().maxJpeg2000Tiles)) return false;
  MemStream ms{&b, 0};
  opj_stream_t* stream = opj_stream_create(64 * 1024, OPJ_TRUE);
  if (!stream) return false;
  opj_stream_set_user_data(stream, &ms, nullptr);
  // The length tells OpenJPEG where the data ends.
  opj_stream_set_user_data_length(stream, b.size());
  opj_stream_set_read_function(stream, OpjRead);
  opj_stream_set_skip_function(stream, OpjSkip);
  opj_stream_set_seek_function(stream, OpjSeek);
  opj_codec_t* codecp = opj_create_decompress(codec);
  opj_image_t* image = nullptr;
  bool ok = false;
  if (codecp) {
    opj_set_error_handler(codecp, OpjQuiet, nullptr);
    opj_set_warning_handler(codecp, OpjQuiet, nullptr);
    opj_set_info_handler(codecp, OpjQuiet, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (opj_setup_decoder(codecp, &params) && opj_read_header(stream, codecp, &image) && image) {
      const int64_t w = static_cast<int64_t>(image->x1) - image->x0;
      const int64_t h = static_cast<int64_t>(image->y1) - image->y0;
      // Width and height are the image area, x1 - x0 and y1 - y0, computed in 64 bits.
      const int64_t limit = GetLimits().maxPixels;
      // Checked before the decoder allocates anything for the tiles.
      bool sane = image->numcomps >= 1 && image->numcomps <= 4 && WithinLimits(w, h) &&
                  w * h * image->numcomps <= limit * 4 && Jpeg2000CostWithinLimits(codecp);
      // Each resolution level left out halves both sides; no more are left out than every
      // component has.
      int r = reduce < 0 ? 0 : reduce;
      // With reduce 2 and components of 6 resolution levels, r stays 2 and each side is quartered;
      // a component with only 2 levels cuts r to 1. If the info cannot be read, or the decoder
      // refuses the factor, full resolution is used.
      if (sane && r > 0) {
        if (opj_codestream_info_v2_t* info = opj_get_cstr_info(codecp)) {
          for (OPJ_UINT32 c = 0; c < info->nbcomps && info->m_default_tile_info.tccp_info; ++c) {
            const int levels = static_cast<int>(info->m_default_tile_info.tccp_info[c].numresolutions) - 1;
            if (r > levels) r = levels;
          }
          opj_destroy_cstr_info(&info);
        } else {
          r = 0;
        }
        if (r < 0 || !opj_set_decoded_resolution_factor(codecp, static_cast<OPJ_UINT32>(r))) r = 0;
      }
      // The output size rounds up, so w 1001 at r 1 gives 501.
      const int64_t outW = (w + (int64_t{1} << r) - 1) >> r, outH = (h + (int64_t{1} << r) - 1) >> r;
      ok = sane && opj_decode(codecp, stream, image) && opj_end_decompress(codecp, stream);
      if (ok) {
        const unsigned nc = image->numcomps;
        for (unsigned c = 0; c < nc && ok; ++c) {
          const opj_image_comp_t& comp = image->comps[c];
          // Every component needs data, and a precision from 1 to 31 keeps maxv below at least 1,
          // so the division by it is defined.
          if (!comp.data || comp.w < 1 || comp.h < 1 || comp.prec < 1 || comp.prec > 31) ok = false;
        }
        if (ok) {
          // One or two components are grey, with the second as alpha; three or four are RGB, with
          // the fourth as alpha.
          const bool colour = nc >= 3;
          const bool alpha = nc == 2 || nc == 4;
          QImage img(static_cast<int>(outW), static_cast<int>(outH),
                     alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
          ok = !img.isNull();
          // Maps an output pixel onto the component's own grid by scaling, so subsampled
          // components are stretched. Signed samples are shifted to unsigned, clamped to the
          // precision and scaled to 0..255; for example, a 12-bit 2048 gives 2048 * 255 / 4095 =
          // 127.
          auto sample = [&](unsigned c, int x, int y) {
            const opj_image_comp_t& comp = image->comps[c];
            int64_t cx = static_cast<int64_t>(x) * comp.w / outW;
            int64_t cy = static_cast<int64_t>(y) * comp.h / outH;
            int64_t v = comp.data[cy * comp.w + cx];
            if (comp.sgnd) v += int64_t{1} << (comp.prec - 1);
            int64_t maxv = (int64_t{1} << comp.prec) - 1;
            if (v < 0) v = 0;
            if (v > maxv) v = maxv;
            return static_cast<int>(v * 255 / maxv);
          };
          for (int y = 0; ok && y < outH; ++y) {
            QRgb* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < outW; ++x) {
              int r = sample(0, x, y);
              int g = colour ? sample(1, x, y) : r;
              int bl = colour ? sample(2, x, y) : r;
              int a = alpha ? sample(nc - 1, x, y) : 255;
              dst[x] = qRgba(r, g, bl, a);
            }
          }
          if (ok) *out = img;
        }
      }
    }
  }
  if (image) opj_image_destroy(image);
  if (codecp) opj_destroy_codec(codecp);
  opj_stream_destroy(stream);
  return ok;
}

// Reads only each format's header fields and checks nothing beyond them. JPEG-2000 sizes are the
// image area, Xsiz - XOsiz by Ysiz - YOsiz.
bool HeaderSize(const std::string& b, int format, int* width, int* height) {
  int64_t w = 0, h = 0;
  switch (format) {
    case kPcx:
      if (b.size() < 128 || U8(b, 0) != 0x0A || Le16(b, 8) < Le16(b, 4) || Le16(b, 10) < Le16(b, 6)) return false;
      w = Le16(b, 8) - Le16(b, 4) + 1;
      h = Le16(b, 10) - Le16(b, 6) + 1;
      break;
    case kTga:
      if (b.size() < 18) return false;
      w = Le16(b, 12);
      h = Le16(b, 14);
      break;
    case kRas:
      if (b.size() < 32 || Be32(b, 0) != 0x59A66A95u) return false;
      w = Be32(b, 4);
      h = Be32(b, 8);
      break;
    case kJp2:
    case kJpc: {
      const size_t at = Jpeg2000Codestream(b);
      if (at == std::string::npos) return false;
      w = static_cast<int64_t>(Be32(b, at + 8)) - Be32(b, at + 16);
      h = static_cast<int64_t>(Be32(b, at + 12)) - Be32(b, at + 20);
      break;
    }
    default:
      return false;
  }
  // Zero or negative sizes are refused, such as a JPEG-2000 offset at or past the image end, and
  // so are sizes too large for int.
  if (w < 1 || h < 1 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

bool DecodeJpegSampled(const std::string& bytes, int width, int height, QImage* out) {
  int w = 0, h = 0;
  bool sampleable = false;
  if (width < 1 || height < 1 || !ReadJpegHeader(bytes, &w, &h, &sampleable) || !sampleable ||
      !WithinLimits(w, h))
    return false;
  QImage img(width, height, QImage::Format_RGB32);
  std::vector<unsigned char> rgb;
  // The two maps choose the source column and row that each output pixel takes. The loop below
  // reads three RGB bytes per output pixel, in row order.
  if (img.isNull() || !DecodeJpegPixels(bytes, NearestPixelMap(w, width), NearestPixelMap(h, height), &rgb))
    return false;
  const unsigned char* p = rgb.data();
  for (int y = 0; y < height; ++y) {
    QRgb* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < width; ++x, p += 3) dst[x] = qRgb(p[0], p[1], p[2]);
  }
  *out = img;
  return true;
}

}  // namespace imaging
