/*
 * Reads and writes PCM WAV files through a plain file descriptor, along with the byte blocks that
 * carry samples to and from them. A CWaveFile takes one mode at construction. With a format, it
 * creates the file with a riff::Header46 header whose sizes are zero, each Write appends samples
 * and counts them, and Close patches the RIFF and data sizes in place. Without a format, it parses
 * an existing file's layout and Read then copies samples out with positioned reads. A failed open
 * leaves the object closed, so Write and Read refuse it.
 */
#include "wave_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "safe_file.h"
#include "sound_warning.h"

// A zero or negative size allocates nothing and shows no warning; the buffer is then empty and not
// owned, so the destructor deletes nothing.
CByteBuffer::CByteBuffer(int size, bool owned) : m_bOwned(owned) {
  // The trailing () zero-fills the bytes, and nothrow turns a failed allocation into a null
  // pointer instead of an exception.
  if (size > 0) m_pData = new (std::nothrow) char[static_cast<size_t>(size)]();
  if (!m_pData) {
    if (size > 0) ShowWarning("Out of memory!");
    m_bOwned = false;
    return;
  }
  m_nLength = size;
}

CByteBuffer::CByteBuffer(char* data, int length) : m_pData(data), m_nLength(data ? length : 0) {}

CByteBuffer::~CByteBuffer() {
  if (m_bOwned) delete[] m_pData;
}

CWaveFile::CWaveFile(const std::string& name, const riff::WaveFormat* format) : m_strFileName(name) {
  bool ok;
  if (format) {
    m_fmt = *format;
    ok = CreateForWrite();
  } else {
    ok = OpenForRead();
  }
  // Any failure closes whatever descriptor was opened, and kClosed makes IsOpen false.
  if (!ok) {
    Close();
    m_nMode = kClosed;
  }
}

CWaveFile::~CWaveFile() { Close(); }

bool CWaveFile::CreateForWrite() {
  // A second open on the same object is refused.
  if (m_fd >= 0) return false;
  m_fd = ::open(m_strFileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (m_fd < 0) return false;
  // Sizes stay 0 until Close writes them.
  if (!safefile::WriteAll(m_fd, riff::Header46(m_fmt, 0))) return false;
  m_nRiffOffset = 0;
  m_nDataOffset = riff::kHeader46;
  m_nDataSize = 0;
  m_nMode = kWriting;
  return true;
}

bool CWaveFile::OpenForRead() {
  if (m_fd >= 0) return false;
  // Non-blocking so that a FIFO in the file's place cannot hold the open.
  m_fd = ::open(m_strFileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (m_fd < 0) return false;
  struct stat st;
  // Only a regular file is accepted, and its size from fstat bounds the layout search.
  if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  riff::WaveLayout layout;
  const riff::WaveError e = riff::FindWaveLayout(riff::ReadAtFd(m_fd), st.st_size, &layout);
  switch (e) {
    case riff::WaveError::kNone: break;
    case riff::WaveError::kNotWave: ShowWarning("Error descending into file"); return false;
    case riff::WaveError::kNoFormat: ShowWarning("Error descending in wave file"); return false;
    case riff::WaveError::kBadFormat: ShowWarning("Error ascending in File"); return false;
    case riff::WaveError::kNoData: ShowWarning("error reading data chunk"); return false;
  }
  m_fmt = layout.format;
  m_nDataOffset = layout.dataOffset;
  m_nDataSize = layout.dataSize;
  m_nDataPos = 0;
  m_nMode = kReading;
  return true;
}

bool CWaveFile::Write(const CByteBuffer* block) {
  // A negative length is refused; a zero length succeeds without writing.
  if (m_nMode != kWriting || !block || block->m_nLength < 0) return false;
  if (block->m_nLength == 0) return true;
  if (!safefile::WriteAll(m_fd, std::string(block->m_pData, static_cast<size_t>(block->m_nLength)))) return false;
  m_nDataSize += block->m_nLength;
  return true;
}

bool CWaveFile::Read(CByteBuffer* block) {
  if (m_nMode != kReading || !block || !block->m_pData || block->m_nLength <= 0) {
    if (block) block->m_nLength = 0;
    return false;
  }
  // Example: with 1000 data bytes, 900 already taken and a 512-byte block, want is 100.
  int64_t want = m_nDataSize - m_nDataPos;
  if (want > block->m_nLength) want = block->m_nLength;
  int64_t got = 0;
  while (got < want) {
    // pread uses an absolute offset and leaves the descriptor's position alone. A short read is
    // retried for the rest, and end of file or an error stops with what was read.
    ssize_t r = ::pread(m_fd, block->m_pData + got, static_cast<size_t>(want - got), m_nDataOffset + m_nDataPos + got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += r;
  }
  m_nDataPos += got;
  block->m_nLength = static_cast<int>(got);
  return got > 0;
}

void CWaveFile::Close() {
  if (m_fd < 0) return;
  if (m_nMode == kWriting) {
    char size[4];
    // Example: with samples from byte 46 and 1000 bytes written, the RIFF size is 46 + 1000 - 8 =
    // 1038 at byte 4, and 1000 goes just before the samples, at byte 42.
    riff::PutLe32(size, static_cast<uint32_t>(m_nDataOffset + m_nDataSize - 8 - m_nRiffOffset));
    (void)!::pwrite(m_fd, size, 4, m_nRiffOffset + 4);
    riff::PutLe32(size, static_cast<uint32_t>(m_nDataSize));
    (void)!::pwrite(m_fd, size, 4, m_nDataOffset - 4);
  }
  ::close(m_fd);
  m_fd = -1;
}
