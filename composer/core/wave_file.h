#pragma once
// PCM format records, counted byte blocks and RIFF/WAVE files as the recorder writes and
// reads them: an 18-byte "fmt " chunk, "data" at byte 38, samples from byte 46.
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "riff.h"

// One PCM format record; made with the recorder's format (8000 Hz, 16-bit mono).
class CWaveFormat {
 public:
  CWaveFormat() = default;
  virtual ~CWaveFormat() = default;
  riff::WaveFormat* GetFormat() { return &m_fmt; }
  const riff::WaveFormat* GetFormat() const { return &m_fmt; }

 protected:
  riff::WaveFormat m_fmt = riff::kVoiceFormat;
};

// A counted byte block handed between the sound threads and the file.
class CByteBuffer {
 public:
  // Allocates size zeroed bytes; "Out of memory!" and length 0 when that fails.
  CByteBuffer(int size, bool owned);
  // Over existing bytes, not owned; a null pointer gives length 0.
  CByteBuffer(char* data, int length);
  ~CByteBuffer();
  CByteBuffer(const CByteBuffer&) = delete;
  CByteBuffer& operator=(const CByteBuffer&) = delete;

  char* m_pData = nullptr;
  int m_nLength = 0;
  bool m_bOwned = false;
};

// Where a player takes its samples from: a WAV file, or a stream of them.
class CPcmSource {
 public:
  virtual ~CPcmSource() = default;
  // Fills up to the block's length and sets it to the count filled; false at the end.
  virtual bool Read(CByteBuffer* block) = 0;
};

class CWaveFile : public CWaveFormat, public CPcmSource {
 public:
  enum { kClosed = 0, kReading = 1, kWriting = 2 };
  // A null format opens name for reading; a format creates it for writing.
  CWaveFile(const std::string& name, const riff::WaveFormat* format);
  ~CWaveFile() override;
  CWaveFile(const CWaveFile&) = delete;
  CWaveFile& operator=(const CWaveFile&) = delete;

  bool IsOpen() const { return m_nMode != kClosed; }
  int Mode() const { return m_nMode; }
  // Writing only: true when every byte was written.
  bool Write(const CByteBuffer* block);
  // Reading only: reads up to the block's length and sets it to the count read; true when above 0.
  bool Read(CByteBuffer* block) override;
  // Writing: sets the RIFF and data sizes; then closes.
  void Close();

 private:
  bool CreateForWrite();
  bool OpenForRead();

  int m_fd = -1;
  std::string m_strFileName;
  int m_nMode = kClosed;
  int64_t m_nRiffOffset = 0;  // the RIFF chunk
  int64_t m_nDataOffset = 0;  // the "data" chunk's samples
  int64_t m_nDataSize = 0;    // reading: bytes of samples; writing: bytes written
  int64_t m_nDataPos = 0;     // reading: bytes taken
};
