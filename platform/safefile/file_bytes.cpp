#include "file_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "huge_pages.h"
#include "safe_file.h"

namespace safefile {
namespace {

// Bytes asked of read() at a time, so that a piece is still in the cache when it is seen.
constexpr size_t kChunk = size_t{1} << 20;
// The buffer is rounded up to whole huge pages only where that adds little to its size.
constexpr size_t kBufferWholeHugeFrom = size_t{16} << 20;
// The buffer of a read piece by piece.
constexpr size_t kPieceBytes = size_t{64} << 10;

}  // namespace

FileBytes::~FileBytes() { Clear(); }

FileBytes::FileBytes(FileBytes&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)),
      size_(std::exchange(o.size_, 0)),
      capacity_(std::exchange(o.capacity_, 0)) {}

FileBytes& FileBytes::operator=(FileBytes&& o) noexcept {
  if (this != &o) {
    Clear();
    data_ = std::exchange(o.data_, nullptr);
    size_ = std::exchange(o.size_, 0);
    capacity_ = std::exchange(o.capacity_, 0);
  }
  return *this;
}

void FileBytes::Truncate(size_t n) {
  if (n < size_) size_ = n;
}

void FileBytes::Clear() {
  memory::Unmap(data_, capacity_, kBufferWholeHugeFrom);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

bool FileBytes::Reserve(size_t n) {
  if (n <= capacity_) return true;
  const size_t room = memory::MappedSize(n, kBufferWholeHugeFrom);
  char* fresh = static_cast<char*>(memory::MapPages(room, true, kBufferWholeHugeFrom));
  if (!fresh) return false;
  std::copy(data_, data_ + size_, fresh);
  const size_t size = size_;
  Clear();
  data_ = fresh;
  size_ = size;
  capacity_ = room;
  return true;
}

bool ReadRegularBytes(const std::string& path, int64_t cap, bool followLinks, FileBytes* out,
                      const ChunkSeen& seen) {
  out->Clear();
  struct stat st;
  const int fd = OpenRegular(path, followLinks, &st);
  if (fd < 0) return false;
  auto fail = [&](int e) {
    ::close(fd);
    out->Clear();
    errno = e;
    return false;
  };
  if (st.st_size > cap) return fail(EFBIG);
  // One byte beyond the size found, so that a file that grew shows at once.
  if (!out->Reserve(static_cast<size_t>(st.st_size) + 1)) return fail(ENOMEM);
  size_t got = 0;
  for (;;) {
    if (got == out->capacity()) {
      if (static_cast<int64_t>(got) > cap) return fail(EFBIG);
      const size_t grown = static_cast<size_t>(std::min<int64_t>(cap, static_cast<int64_t>(got) * 2)) + 1;
      if (!out->Reserve(std::max(grown, got + 1))) return fail(ENOMEM);
    }
    const size_t want = std::min(kChunk, out->capacity() - got);
    const ssize_t n = ::read(fd, out->data() + got, want);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (seen) seen(out->data() + got, static_cast<size_t>(n));
    got += static_cast<size_t>(n);
    out->SetSize(got);
  }
  if (static_cast<int64_t>(got) > cap) return fail(EFBIG);
  ::close(fd);
  out->SetSize(got);
  return true;
}

bool ReadRegularPieces(const std::string& path, int64_t cap, bool followLinks, const ChunkSeen& seen) {
  struct stat st;
  const int fd = OpenRegular(path, followLinks, &st);
  if (fd < 0) return false;
  auto fail = [&](int e) {
    ::close(fd);
    errno = e;
    return false;
  };
  if (st.st_size > cap) return fail(EFBIG);
  // Small enough to come from the heap, which a running program has in memory already.
  std::vector<char> buffer(kPieceBytes);
  int64_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    got += n;
    if (got > cap) return fail(EFBIG);
    seen(buffer.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace safefile
