/*
 * Parses an AVI held in memory into decoded frames. ParseAvi walks the top-level RIFF chunks with
 * ChunkWalker and reads the first hdrl list into a Header through ReadHeaderList and ReadFormat.
 * It then hands the first movi list to ReadMovi, which passes each chunk of the chosen video
 * stream to a FrameSink. The sink keeps one canvas across frames, so RLE8 deltas and empty chunks
 * build on the previous picture, and it stores each finished frame top row first. Every failure
 * returns false with a reason through Fail.
 */
#include "avi_reader.h"

#include <QFile>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <cstdlib>

#include "safe_file.h"

namespace anim {
namespace {

uint32_t U32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
bool Is(const unsigned char* p, const char* fourcc) { return std::memcmp(p, fourcc, 4) == 0; }

struct Chunk {
  const unsigned char* id;
  const unsigned char* data;
  size_t size;
};

// Steps through the chunks of [p, end); every size is checked against what is left.
class ChunkWalker {
 public:
  ChunkWalker(const unsigned char* p, const unsigned char* end) : p_(p), end_(end) {}
  // 1: a chunk, 0: done, -1: a chunk runs past its container.
  int Next(Chunk* c) {
    // Fewer than 8 bytes cannot hold a chunk header. No bytes left, or a single byte (the pad
    // after an odd-sized last chunk), ends the walk cleanly; 2 to 7 bytes count as a truncated
    // chunk.
    if (end_ - p_ < 8) return end_ == p_ || end_ - p_ == 1 ? 0 : -1;
    size_t size = U32(p_ + 4);
    size_t left = size_t(end_ - p_) - 8;
    // Comparing with what is left, rather than adding the size to p_, keeps a huge declared size
    // from running the pointer past the buffer.
    if (size > left) return -1;
    c->id = p_;
    c->data = p_ + 8;
    c->size = size;
    // Chunk data is padded to an even length: a 5-byte chunk advances 8 + 5 + 1 = 14 bytes. When
    // the pad byte is missing at the very end, the walker stops at end_ instead of stepping past
    // it.
    size_t step = 8 + size + (size & 1);
    p_ = step > size_t(end_ - p_) ? end_ : p_ + step;
    return 1;
  }

 private:
  const unsigned char* p_;
  const unsigned char* end_;
};

struct Header {
  uint32_t microsPerFrame = 0;
  bool haveVideo = false;
  int stream = -1;  // number of the video stream
  uint32_t scale = 0, rate = 0;
  int width = 0, height = 0;
  // A positive height in the format means rows are stored bottom row first; ReadFormat sets this
  // from the sign.
  bool bottomUp = true;
  int bitCount = 0;
  uint32_t compression = 0;
  QVector<QRgb> palette;
};

bool Fail(QString* error, const QString& why) {
  if (error) *error = why;
  return false;
}

bool ReadFormat(const Chunk& c, Header* h, QString* error) {
  // 40 bytes is the size of the bitmap info header whose fields are read below.
  if (c.size < 40) return Fail(error, QStringLiteral("video format too short"));
  uint32_t biSize = U32(c.data);
  // The palette starts right after biSize bytes, so biSize must also fit inside the chunk.
  if (biSize < 40 || biSize > c.size) return Fail(error, QStringLiteral("bad video format size"));
  int32_t w = int32_t(U32(c.data + 4)), ht = int32_t(U32(c.data + 8));
  h->bitCount = U16(c.data + 14);
  h->compression = U32(c.data + 16);
  uint32_t clrUsed = U32(c.data + 32);
  // Width must be positive, and a negative height means top-down rows. Both sides are bounded by
  // kMaxSide, which keeps later width*height products small.
  if (w <= 0 || w > kMaxSide || ht == 0 || ht < -kMaxSide || ht > kMaxSide)
    return Fail(error, QStringLiteral("bad frame size"));
  h->width = w;
  h->height = std::abs(ht);
  h->bottomUp = ht > 0;
  // Compression 1 is RLE8 and 0 is uncompressed. RLE8 frames are decoded bottom-up, which is why a
  // negative height is refused for them.
  if (h->compression == 1) {
    if (h->bitCount != 8) return Fail(error, QStringLiteral("RLE8 needs 8 bits per pixel"));
    if (!h->bottomUp) return Fail(error, QStringLiteral("RLE8 frames cannot be top-down"));
  } else if (h->compression == 0) {
    if (h->bitCount != 8 && h->bitCount != 24 && h->bitCount != 32)
      return Fail(error, QStringLiteral("unsupported bit count"));
  } else {
    return Fail(error, QStringLiteral("unsupported compression"));
  }
  if (h->bitCount == 8) {
    // A zero colour count means a full 256-entry palette. Entries are stored blue, green, red,
    // reserved. The table is padded with black to 256 entries, so any index byte in a frame has a
    // colour.
    size_t colours = clrUsed ? clrUsed : 256;
    if (colours > 256) return Fail(error, QStringLiteral("palette too large"));
    if (biSize + colours * 4 > c.size) return Fail(error, QStringLiteral("palette truncated"));
    h->palette.clear();
    const unsigned char* p = c.data + biSize;
    for (size_t i = 0; i < colours; ++i, p += 4) h->palette.push_back(qRgb(p[2], p[1], p[0]));
    while (h->palette.size() < 256) h->palette.push_back(qRgb(0, 0, 0));
  }
  return true;
}

bool ReadHeaderList(const Chunk& hdrl, Header* h, QString* error) {
  // Skips the four-byte list type before walking the sub-chunks.
  ChunkWalker w(hdrl.data + 4, hdrl.data + hdrl.size);
  Chunk c;
  int r, streamNo = 0;
  while ((r = w.Next(&c)) == 1) {
    if (Is(c.id, "avih")) {
      if (c.size < 40) return Fail(error, QStringLiteral("main header too short"));
      h->microsPerFrame = U32(c.data);
    } else if (Is(c.id, "LIST") && c.size >= 4 && Is(c.data, "strl")) {
      ChunkWalker sw(c.data + 4, c.data + c.size);
      Chunk s;
      int sr;
      bool video = false;
      while ((sr = sw.Next(&s)) == 1) {
        if (Is(s.id, "strh")) {
          if (s.size < 28) return Fail(error, QStringLiteral("stream header too short"));
          // Only the first stream whose header says vids is taken. A later video stream, or a
          // stream of any other kind, leaves video false, so its strf is ignored.
          video = Is(s.data, "vids") && !h->haveVideo;
          if (video) {
            h->scale = U32(s.data + 20);
            h->rate = U32(s.data + 24);
          }
        } else if (Is(s.id, "strf") && video) {
          if (!ReadFormat(s, h, error)) return false;
          h->haveVideo = true;
          // streamNo counts every strl list, video or not, so the chunk ids in movi name the
          // stream by its position: the second list gives 1.
          h->stream = streamNo;
        }
      }
      if (sr < 0) return Fail(error, QStringLiteral("stream list truncated"));
      ++streamNo;
    }
  }
  if (r < 0) return Fail(error, QStringLiteral("header list truncated"));
  if (!h->haveVideo) return Fail(error, QStringLiteral("no video stream"));
  return true;
}

class FrameSink {
 public:
  FrameSink(const Header& h, AviClip* clip) : h_(h), clip_(clip) {
    // The canvas lives as long as the sink and is filled with 0 once. Pixels skipped in the first
    // RLE8 frame therefore show index 0, and each later frame draws over the one before.
    if (h.bitCount == 8) {
      canvas_ = QImage(h.width, h.height, QImage::Format_Indexed8);
      canvas_.setColorTable(h.palette);
    } else {
      canvas_ = QImage(h.width, h.height, QImage::Format_RGB32);
    }
    canvas_.fill(0);
  }

  bool Add(const Chunk& c, QString* error) {
    // Pixels are counted per frame, empty frames included: at 640x480 the 55th frame takes the
    // total past kMaxTotalPixels and the clip is refused.
    total_ += static_cast<long long>(h_.width) * h_.height;
    if (total_ > kMaxTotalPixels || clip_->frames.size() >= size_t(kMaxFrames))
      return Fail(error, QStringLiteral("clip too large"));
    if (c.size > 0) {
      bool ok = h_.compression == 1 ? DecodeRle8(c.data, c.size, &canvas_) : Raw(c);
      if (!ok) return Fail(error, QStringLiteral("frame %1 damaged").arg(clip_->frames.size()));
    }
    // An empty chunk repeats the previous frame.
    clip_->frames.push_back(h_.bottomUp ? canvas_.mirrored(false, true) : canvas_.copy());
    return true;
  }

 private:
  bool Raw(const Chunk& c) {
    // Rows are padded to whole 32-bit words: a 3-pixel row of 24 bits takes (72 + 31) / 32 * 4 =
    // 12 bytes.
    const size_t stride = ((size_t(h_.width) * h_.bitCount + 31) / 32) * 4;
    // A chunk shorter than the whole picture counts as damaged; bytes beyond the picture are
    // ignored.
    if (c.size < stride * size_t(h_.height)) return false;
    const int bpp = h_.bitCount / 8;
    for (int y = 0; y < h_.height; ++y) {
      const unsigned char* src = c.data + stride * size_t(y);
      // 8-bit rows are palette indexes, copied as they are. 24- and 32-bit pixels are stored blue,
      // green, red, and the fourth byte of a 32-bit pixel is dropped.
      if (bpp == 1) {
        std::memcpy(canvas_.scanLine(y), src, size_t(h_.width));
      } else {
        auto* dst = reinterpret_cast<QRgb*>(canvas_.scanLine(y));
        for (int x = 0; x < h_.width; ++x, src += bpp) dst[x] = qRgb(src[2], src[1], src[0]);
      }
    }
    return true;
  }

  const Header& h_;
  AviClip* clip_;
  QImage canvas_;
  long long total_ = 0;
};

bool ReadMovi(const unsigned char* p, const unsigned char* end, const char ids[2][5],
              FrameSink* sink, QString* error, int depth) {
  // Depth counts nested rec lists: five levels are read and a sixth fails.
  if (depth > 4) return Fail(error, QStringLiteral("lists nested too deep"));
  ChunkWalker w(p, end);
  Chunk c;
  int r;
  while ((r = w.Next(&c)) == 1) {
    if (Is(c.id, "LIST")) {
      // Only rec lists are entered. Other lists, and chunks of other streams, are skipped.
      if (c.size >= 4 && Is(c.data, "rec ") &&
          !ReadMovi(c.data + 4, c.data + c.size, ids, sink, error, depth + 1))
        return false;
    } else if (Is(c.id, ids[0]) || Is(c.id, ids[1])) {
      if (!sink->Add(c, error)) return false;
    }
  }
  if (r < 0) return Fail(error, QStringLiteral("frame data truncated"));
  return true;
}

}  // namespace

// Reads byte pairs. A nonzero first byte repeats the second byte that many times, clipped at the
// row's end; a zero first byte escapes to the codes below. Rows past the bottom are not drawn, and
// y may reach h but fails once it goes one line further.
bool DecodeRle8(const unsigned char* data, size_t size, QImage* dst) {
  const int w = dst->width(), h = dst->height();
  int x = 0, y = 0;
  size_t i = 0;
  while (i + 1 < size) {
    unsigned n = data[i], v = data[i + 1];
    i += 2;
    if (n > 0) {
      if (y < h) {
        uchar* row = dst->scanLine(y);
        for (unsigned k = 0; k < n && x < w; ++k) row[x++] = uchar(v);
      }
      continue;
    }
    if (v == 0) {  // end of line
      x = 0;
      ++y;
    } else if (v == 1) {  // end of frame
      return true;
    } else if (v == 2) {  // move
      // The move needs two more bytes, dx then dy; x stops at the row's end.
      if (i + 2 > size) return false;
      x = std::min(x + data[i], w);
      y += data[i + 1];
      i += 2;
    } else {  // v literal bytes, padded to a word
      // An odd literal run carries one pad byte, so 3 literals consume 4 bytes. The pad may be
      // missing at the end of the stream, hence the min below.
      size_t run = v + (v & 1);
      if (i + v > size) return false;
      if (y < h) {
        uchar* row = dst->scanLine(y);
        for (unsigned k = 0; k < v && x < w; ++k) row[x++] = data[i + k];
      }
      i = std::min(size, i + run);
    }
    if (y > h) return false;
  }
  return true;
}

bool ParseAvi(const std::string& bytes, AviClip* clip, QString* error) {
  *clip = AviClip();
  const auto* base = reinterpret_cast<const unsigned char*>(bytes.data());
  // A RIFF file starts with the tag, then a 32-bit size counting everything after those first 8
  // bytes, then the form type.
  if (bytes.size() < 12 || !Is(base, "RIFF") || !Is(base + 8, "AVI "))
    return Fail(error, QStringLiteral("not an AVI file"));
  size_t riff = U32(base + 4);
  // bytes.size() is at least 12 here, so the subtraction cannot wrap. The declared size must cover
  // the form type and fit within the file; trailing bytes beyond it are ignored.
  if (riff < 4 || riff > bytes.size() - 8) return Fail(error, QStringLiteral("file truncated"));
  ChunkWalker w(base + 12, base + 8 + riff);
  Chunk c;
  int r;
  Header h;
  bool haveHeader = false, haveMovi = false;
  AviClip out;
  while ((r = w.Next(&c)) == 1) {
    if (!Is(c.id, "LIST") || c.size < 4) continue;
    if (Is(c.data, "hdrl")) {
      // Only the first hdrl list is read; later ones are skipped.
      if (haveHeader) continue;
      if (!ReadHeaderList(c, &h, error)) return false;
      haveHeader = true;
    } else if (Is(c.data, "movi")) {
      if (!haveHeader) return Fail(error, QStringLiteral("frames before the header"));
      // Frame chunk ids are the stream number in two decimal digits followed by db or dc: stream 0
      // gives 00db and 00dc.
      const char tens = char('0' + h.stream / 10 % 10), units = char('0' + h.stream % 10);
      const char ids[2][5] = {{tens, units, 'd', 'b', 0}, {tens, units, 'd', 'c', 0}};
      FrameSink sink(h, &out);
      if (!ReadMovi(c.data + 4, c.data + c.size, ids, &sink, error, 0)) return false;
      haveMovi = true;
      // Reading stops after the first movi list.
      break;
    }
  }
  if (r < 0) return Fail(error, QStringLiteral("file truncated"));
  if (!haveHeader) return Fail(error, QStringLiteral("no header list"));
  if (!haveMovi || out.frames.empty()) return Fail(error, QStringLiteral("no frames"));
  out.width = h.width;
  out.height = h.height;
  long long micros = h.microsPerFrame;
  // Without a frame time in the main header, it is worked out from the stream's scale and rate:
  // scale 1 and rate 15 give 66666 microseconds.
  if (micros == 0 && h.rate != 0) micros = 1000000LL * h.scale / h.rate;
  if (micros <= 0) micros = 100000;
  // The frame time is clamped to between 10 ms and 10 s. A file that gives neither value plays at
  // 100 ms per frame.
  out.frameMicros = int(std::min<long long>(std::max<long long>(micros, 10000), 10000000));
  *clip = std::move(out);
  return true;
}

bool ReadAviFile(const QString& path, AviClip* clip, QString* error) {
  *clip = AviClip();
  std::string data;
  if (!safefile::ReadRegularFile(QFile::encodeName(path).toStdString(), 64 * 1024 * 1024, true, &data))
    return Fail(error, QStringLiteral("cannot read %1").arg(path));
  return ParseAvi(data, clip, error);
}

}  // namespace anim
