/*
 * Loads a BMP file as a raw copy of its information header, with any colour table, plus its pixel
 * bytes. On demand it converts them to an RGB32 QImage, cached until the next Load. Width and
 * Height read straight from the stored header, and Draw scales the converted image onto a painter.
 */
#include "dib_image.h"

#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstring>

#include "imaging.h"
#include "doc_files.h"

namespace {

// Little-endian reads of the file's fields.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr int64_t kMaxFileBytes = 64LL * 1024 * 1024;

}  // namespace

CDibImage::CDibImage() : m_pInfo(m_info.data()) {}

// Reading one byte past the limit lets an oversized file be detected. The file header gives the
// file size at offset 2 and the pixel offset at 10. Header bytes past 14 are copied up to
// kInfoBytes, and the rest is zeroed. Any failure returns 0 and leaves the previous image as it
// was.
int CDibImage::Load(const std::string& path) {
  std::string file;
  int64_t size = 0;
  if (!docfiles::ReadHead(path, kMaxFileBytes + 1, true, &file, &size) || size > kMaxFileBytes) return 0;
  if (file.size() < 14) return 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  const uint32_t fileSize = U32(bytes + 2);
  const uint32_t offset = U32(bytes + 10);
  if (fileSize > file.size()) return 0;
  if (offset > file.size()) return 0;
  m_info.fill(0);
  std::memcpy(m_info.data(), bytes + 14, std::min(kInfoBytes, file.size() - 14));
  m_pixels.assign(bytes + offset, bytes + file.size());
  m_bCached = false;
  return 1;
}

int CDibImage::Width() const {
  const int32_t w = static_cast<int32_t>(U32(m_pInfo + 4));
  return U32(m_pInfo) >= 40 && w > 0 ? w : 0;
}

// A negative height marks top-down rows, so its magnitude is returned. INT32_MIN gives 0, because
// negating it would overflow.
int CDibImage::Height() const {
  const int32_t h = static_cast<int32_t>(U32(m_pInfo + 8));
  if (U32(m_pInfo) < 40 || h == INT32_MIN) return 0;
  return h < 0 ? -h : h;
}

QImage CDibImage::ToImage() const {
  // The first call after Load settles the cache, even when conversion fails: a null image is then
  // returned until the next Load.
  if (m_bCached) return m_cache;
  m_bCached = true;
  m_cache = QImage();
  const uint32_t headerSize = U32(m_pInfo);
  if (headerSize < 40 || headerSize > kInfoBytes) return m_cache;
  const int64_t w = static_cast<int32_t>(U32(m_pInfo + 4));
  const int32_t rawH = static_cast<int32_t>(U32(m_pInfo + 8));
  const uint16_t bits = U16(m_pInfo + 14);
  const uint32_t compression = U32(m_pInfo + 16);
  uint32_t used = U32(m_pInfo + 32);
  if (w <= 0 || rawH == 0 || rawH == INT32_MIN) return m_cache;
  const bool topDown = rawH < 0;
  const int64_t h = topDown ? -static_cast<int64_t>(rawH) : rawH;
  if (!imaging::WithinLimits(w, h)) return m_cache;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return m_cache;
  if (compression != 0) return m_cache;  // only uncompressed rows
  // Rows are padded to 4 bytes. For example, w = 3 at 24 bits gives (72 + 31) / 32 × 4 = 12 bytes.
  const int64_t stride = (w * bits + 31) / 32 * 4;
  if (stride * h > static_cast<int64_t>(m_pixels.size())) return m_cache;
  // The colour table follows the information header inside the buffer.
  std::vector<QRgb> table;
  if (bits <= 8) {
    const uint32_t full = 1u << bits;
    // A count of 0, or one above 1 << bits, means the full table. For example, 8 bits with a count
    // of 0 reads 256 four-byte BGR entries, which must fit within kInfoBytes after the header.
    if (used == 0 || used > full) used = full;
    if (headerSize + used * 4 > kInfoBytes) return m_cache;
    for (uint32_t i = 0; i < used; ++i) {
      const uint8_t* e = m_pInfo + headerSize + i * 4;
      table.push_back(qRgb(e[2], e[1], e[0]));
    }
  }
  QImage img(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
  if (img.isNull()) return m_cache;
  for (int64_t row = 0; row < h; ++row) {
    // In bottom-up files the first stored row is the image's bottom row.
    const uint8_t* src = m_pixels.data() + (topDown ? row : h - 1 - row) * stride;
    QRgb* out = reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(row)));
    for (int64_t x = 0; x < w; ++x) {
      QRgb c = 0;
      switch (bits) {
        case 1:
        case 4:
        case 8: {
          const int64_t bit = x * bits;
          const uint8_t b = src[bit / 8];
          // Pixels are packed from the most significant bit. For example, at 4 bits pixel 3 is at
          // bit 12, which is byte 1 shifted by 0, so it is the low nibble. An index past the table
          // gives black.
          const uint32_t idx = (b >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
          c = idx < table.size() ? table[idx] : qRgb(0, 0, 0);
          break;
        }
        case 16: {
          const uint16_t v = U16(src + x * 2);
          // Read as 5-5-5, with each channel scaled from 0..31 to 0..255.
          c = qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
          break;
        }
        case 24: c = qRgb(src[x * 3 + 2], src[x * 3 + 1], src[x * 3]); break;
        default: c = qRgb(src[x * 4 + 2], src[x * 4 + 1], src[x * 4]); break;
      }
      out[x] = c;
    }
  }
  m_cache = img;
  return m_cache;
}

int CDibImage::Draw(QPainter& dc, int x, int y, int width, int height, int sx, int sy, int sw, int sh) {
  const QImage img = ToImage();
  if (img.isNull()) return 0;
  // A size of zero or less counts from the image size, so 0 means the full size and -n means the
  // full size less n. The result is sh, or 0 when there is no image or a size is still not
  // positive.
  if (width <= 0) width += img.width();
  if (height <= 0) height += img.height();
  if (sw <= 0) sw += img.width();
  if (sh <= 0) sh += img.height();
  if (width <= 0 || height <= 0 || sw <= 0 || sh <= 0) return 0;
  dc.drawImage(QRect(x, y, width, height), img, QRect(sx, sy, sw, sh));
  return sh;
}
