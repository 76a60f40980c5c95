#pragma once
// RIFF/WAVE layout: the PCM format record, the two header forms the suite writes and the
// chunk walk that finds the format and the samples of a WAV file.
#include <cstdint>
#include <functional>
#include <string>

namespace riff {

// The WAVEFORMATEX record: 18 bytes on disk, little endian, in this order.
struct WaveFormat {
  uint16_t formatTag = 1;
  uint16_t channels = 1;
  uint32_t samplesPerSec = 8000;
  uint32_t avgBytesPerSec = 16000;
  uint16_t blockAlign = 2;
  uint16_t bitsPerSample = 16;
  uint16_t cbSize = 0;
};
bool operator==(const WaveFormat& a, const WaveFormat& b);

// The recorder's format: PCM, mono, 8000 Hz, 16 bits.
constexpr WaveFormat kVoiceFormat{};
constexpr int kFormatRecordBytes = 18;

// Header with an 18-byte "fmt " chunk: "data" at 38, samples from 46.
constexpr int kHeader46 = 46;
std::string Header46(const WaveFormat& f, uint32_t dataSize);
// The common header with a 16-byte "fmt " chunk: "data" at 36, samples from 44.
constexpr int kHeader44 = 44;
std::string Header44(const WaveFormat& f, uint32_t dataSize);

void PutLe16(char* p, uint16_t v);
void PutLe32(char* p, uint32_t v);
uint16_t GetLe16(const char* p);
uint32_t GetLe32(const char* p);

// Reads up to n bytes at offset into buf; returns the count read (0 at the end, -1 on error).
using ReadAt = std::function<int64_t(int64_t offset, void* buf, int64_t n)>;
// Reads from an open file descriptor (pread), retrying short reads.
ReadAt ReadAtFd(int fd);
// Reads from bytes in memory, which must outlive the reader.
ReadAt ReadAtBytes(const std::string& bytes);

enum class WaveError {
  kNone = 0,
  kNotWave,       // no RIFF chunk of form "WAVE"
  kNoFormat,      // no "fmt " chunk
  kBadFormat,     // the "fmt " chunk is shorter than 16 bytes or runs past the end
  kNoData,        // no "data" chunk after the format
};

struct WaveLayout {
  WaveFormat format;     // from a 16-byte chunk cbSize is 0; more than 18 bytes are skipped
  int64_t dataOffset = 0;
  int64_t dataSize = 0;  // as declared, cut to what the file holds
  int64_t factSamples = -1;  // from a "fact" chunk before the data; -1 when there is none
};

// Walks the chunks of a file of fileSize bytes: other chunks (and their pad byte) are
// skipped; the "data" chunk is looked for after the "fmt " chunk, as a reader descends.
WaveError FindWaveLayout(const ReadAt& read, int64_t fileSize, WaveLayout* out);
// The same over bytes in memory.
WaveError FindWaveLayout(const std::string& bytes, WaveLayout* out);

}  // namespace riff
