/*
 * Little-endian field helpers, WAV header writing, and a chunk walker that finds the format and
 * the sample data of a WAV file. Header lays out the RIFF, fmt and data chunk headers around a 16-
 * or 18-byte format record. The walker reads only chunk headers and the small records it needs,
 * through a ReadAt callback. The same code therefore runs over a file descriptor, with a cached 64
 * KiB window, or over bytes in memory.
 */
#include "riff.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace riff {

bool operator==(const WaveFormat& a, const WaveFormat& b) {
  return a.formatTag == b.formatTag && a.channels == b.channels && a.samplesPerSec == b.samplesPerSec &&
         a.avgBytesPerSec == b.avgBytesPerSec && a.blockAlign == b.blockAlign &&
         a.bitsPerSample == b.bitsPerSample && a.cbSize == b.cbSize;
}

void PutLe16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xff);
  p[1] = static_cast<char>(v >> 8);
}

void PutLe32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

uint16_t GetLe16(const char* p) {
  return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}

uint32_t GetLe32(const char* p) {
  uint32_t v = 0;
  // Builds the value from the top byte down: bytes 01 02 03 04 give 0x04030201.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(p[i]);
  return v;
}

namespace {

// Format fields in file order; fmtBytes 16 leaves cbSize out.
void PutFormat(char* p, const WaveFormat& f, bool withCbSize) {
  PutLe16(p, f.formatTag);
  PutLe16(p + 2, f.channels);
  PutLe32(p + 4, f.samplesPerSec);
  PutLe32(p + 8, f.avgBytesPerSec);
  PutLe16(p + 12, f.blockAlign);
  PutLe16(p + 14, f.bitsPerSample);
  if (withCbSize) PutLe16(p + 16, f.cbSize);
}

std::string Header(const WaveFormat& f, uint32_t dataSize, int fmtBytes) {
  // The header is 12 bytes of RIFF header, 8 of fmt chunk header, the format record, and 8 of data
  // chunk header: 44 bytes for a 16-byte record, 46 for an 18-byte one.
  const int headerBytes = 20 + fmtBytes + 8;
  std::string h(static_cast<size_t>(headerBytes), '\0');
  char* p = h.data();
  std::memcpy(p, "RIFF", 4);
  // The RIFF size counts everything after its own first 8 bytes. For Header44 with 1000 data bytes
  // that is 36 + 1000 = 1036.
  PutLe32(p + 4, static_cast<uint32_t>(headerBytes - 8) + dataSize);
  std::memcpy(p + 8, "WAVEfmt ", 8);
  PutLe32(p + 16, static_cast<uint32_t>(fmtBytes));
  PutFormat(p + 20, f, fmtBytes >= 18);
  std::memcpy(p + 20 + fmtBytes, "data", 4);
  PutLe32(p + 24 + fmtBytes, dataSize);
  return h;
}

}  // namespace

std::string Header46(const WaveFormat& f, uint32_t dataSize) { return Header(f, dataSize, 18); }
std::string Header44(const WaveFormat& f, uint32_t dataSize) { return Header(f, dataSize, 16); }

ReadAt ReadAtFd(int fd) {
  // Small reads near each other (a walk over many small chunks) are served from one window
  // of the file, so each costs no system call of its own.
  struct Window {
    int64_t start = -1;
    std::string bytes;
  };
  constexpr int64_t kWindow = 64 * 1024;
  // Shared, so every copy of the returned function uses one window; the window has no lock of its
  // own.
  auto window = std::make_shared<Window>();
  auto readFully = [fd](int64_t off, char* buf, int64_t n) -> int64_t {
    int64_t got = 0;
    while (got < n) {
      const ssize_t r = ::pread(fd, buf + got, static_cast<size_t>(n - got), off + got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return -1;
      // A zero read means end of file, so the count returned can fall short of n.
      if (r == 0) break;
      got += r;
    }
    return got;
  };
  return [window, readFully](int64_t off, void* buf, int64_t n) -> int64_t {
    if (off < 0 || n < 0) return -1;
    // Reads larger than the window bypass it and leave the cached bytes as they are.
    if (n > kWindow) return readFully(off, static_cast<char*>(buf), n);
    Window& w = *window;
    const int64_t have = static_cast<int64_t>(w.bytes.size());
    // The window is reloaded from the requested offset whenever the request does not lie wholly
    // inside it. With a window at 0 holding 65536 bytes, a read of 8 bytes at 65530 reloads from
    // 65530.
    if (w.start < 0 || off < w.start || off + n > w.start + have) {
      w.bytes.resize(static_cast<size_t>(kWindow));
      const int64_t got = readFully(off, w.bytes.data(), kWindow);
      if (got < 0) {
        w.start = -1;
        w.bytes.clear();
        return -1;
      }
      // Near the end of the file the window holds fewer bytes. The count below can then be short
      // of n, or 0 at or past the end.
      w.bytes.resize(static_cast<size_t>(got));
      w.start = off;
    }
    const int64_t avail = w.start + static_cast<int64_t>(w.bytes.size()) - off;
    const int64_t k = n < avail ? n : avail;
    std::memcpy(buf, w.bytes.data() + (off - w.start), static_cast<size_t>(k));
    return k;
  };
}

WaveError FindWaveLayout(const ReadAt& read, int64_t fileSize, WaveLayout* out) {
  char head[12];
  if (fileSize < 12 || read(0, head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return WaveError::kNotWave;
  // The RIFF size is not trusted: rewritten files often carry a stale one.
  int64_t pos = 12;
  bool haveFormat = false;
  while (pos + 8 <= fileSize) {
    char ck[8];
    if (read(pos, ck, 8) != 8) break;
    // The size is unsigned 32-bit, so it is never negative once widened.
    const int64_t size = GetLe32(ck + 4);
    const int64_t body = pos + 8;
    if (!haveFormat && std::memcmp(ck, "fmt ", 4) == 0) {
      if (size < 16 || body + size > fileSize) return WaveError::kBadFormat;
      char rec[kFormatRecordBytes] = {};
      // Only the first 18 bytes of a longer record are read. A 16-byte record leaves the tail of
      // rec zero and cbSize 0.
      const int64_t want = size < kFormatRecordBytes ? size : kFormatRecordBytes;
      if (read(body, rec, want) != want) return WaveError::kBadFormat;
      WaveFormat& f = out->format;
      f.formatTag = GetLe16(rec);
      f.channels = GetLe16(rec + 2);
      f.samplesPerSec = GetLe32(rec + 4);
      f.avgBytesPerSec = GetLe32(rec + 8);
      f.blockAlign = GetLe16(rec + 12);
      f.bitsPerSample = GetLe16(rec + 14);
      f.cbSize = want >= 18 ? GetLe16(rec + 16) : 0;
      haveFormat = true;
    } else if (std::memcmp(ck, "fact", 4) == 0 && size >= 4) {
      char n[4];
      if (read(body, n, 4) == 4) out->factSamples = GetLe32(n);
    } else if (haveFormat && std::memcmp(ck, "data", 4) == 0) {
      out->dataOffset = body;
      // Example: a declared size of 0xFFFFFFFF with the data at 44 in a 1000-byte file gives 956.
      out->dataSize = size < fileSize - body ? size : fileSize - body;
      return WaveError::kNone;
    }
    // Chunks are padded to an even length. A 13-byte chunk at 12 puts the next header at 12 + 8 +
    // 13 + 1 = 34.
    pos = body + size + (size & 1);
  }
  // The walk ended by running out of file or on a short header read.
  return haveFormat ? WaveError::kNoData : WaveError::kNoFormat;
}

ReadAt ReadAtBytes(const std::string& bytes) {
  return [&bytes](int64_t off, void* buf, int64_t n) -> int64_t {
    const int64_t total = static_cast<int64_t>(bytes.size());
    if (off < 0 || off > total || n < 0) return -1;
    // An offset equal to the size reads 0 bytes, not an error.
    const int64_t k = n < total - off ? n : total - off;
    std::memcpy(buf, bytes.data() + off, static_cast<size_t>(k));
    return k;
  };
}

WaveError FindWaveLayout(const std::string& bytes, WaveLayout* out) {
  return FindWaveLayout(ReadAtBytes(bytes), static_cast<int64_t>(bytes.size()), out);
}

}  // namespace riff
