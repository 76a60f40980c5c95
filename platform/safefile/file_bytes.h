#pragma once
// Large files read whole into a buffer of their own, for readers that scan them once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace safefile {

// Bytes in memory taken straight from the system: whole 2 MiB pages where it has them, and
// faulted in at once before they are filled (first touches of small pages cost dear on
// virtual machines). Move-only.
class FileBytes {
 public:
  FileBytes() = default;
  ~FileBytes();
  FileBytes(FileBytes&& o) noexcept;
  FileBytes& operator=(FileBytes&& o) noexcept;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return std::string_view(data_, size_); }
  // Keeps the first n bytes (n at most size()).
  void Truncate(size_t n);
  void Clear();

  // Room for n bytes, the old ones kept; size() is unchanged. False when memory is short.
  bool Reserve(size_t n);
  void SetSize(size_t n) { size_ = n; }  // n at most the room reserved
  size_t capacity() const { return capacity_; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;  // bytes mapped at data_
};

// Called with each piece of the file as it arrives, while it is still in the cache.
using ChunkSeen = std::function<void(const char* piece, size_t n)>;

// Reads a regular file of at most cap bytes through a small buffer, handing each piece to
// seen as it comes; the same refusals as ReadRegularFile (errno EFBIG for a file larger
// than cap, also one that grows past it while it is read; seen may have had pieces then).
bool ReadRegularPieces(const std::string& path, int64_t cap, bool followLinks, const ChunkSeen& seen);

// Reads a regular file of at most cap bytes, as ReadRegularFile does (the same refusals,
// errno EFBIG for a file larger than cap), into *out.
bool ReadRegularBytes(const std::string& path, int64_t cap, bool followLinks, FileBytes* out,
                      const ChunkSeen& seen = {});

}  // namespace safefile
