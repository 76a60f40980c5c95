#pragma once
// Memory for large buffers about to be filled (Array).
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace memory {

// How the pages of new memory come: faulted in at once (far cheaper than one fault a page
// as each is first touched, dear on virtual machines), the same and zeroed, or untouched,
// taken only as they are filled (a bound on what may come then costs address space only).
enum class Pages { kFaultedIn, kZeroed, kUntouched };

// Memory behind an Array: from the heap below 1 MiB; else a mapping of its own, which from
// 2 MiB on starts on a huge page and asks for huge pages, and from 16 MiB on is rounded up
// to whole ones (a tail of small pages costs more faults than all the huge ones).
struct Block {
  void* p = nullptr;
  size_t bytes = 0;  // usable, at least those asked for
  bool mapped = false;
};
// An empty Block when memory is short.
Block Take(size_t bytes, Pages pages);
void Give(const Block& block);

// A growable array of trivially copyable values in memory from Take: a large one on huge
// pages, faulted in before it is filled. An Array<char> holds a file's bytes. Move-only.
template <typename T>
class Array {
  static_assert(std::is_trivially_copyable<T>::value, "values are copied as bytes");

 public:
  Array() = default;
  // n values of fill; throws std::bad_alloc when memory is short.
  Array(size_t n, const T& fill) {
    if (!Reset(n, fill)) throw std::bad_alloc();
  }
  ~Array() { Clear(); }
  Array(Array&& o) noexcept { Swap(o); }
  Array& operator=(Array&& o) noexcept {
    Array(std::move(o)).Swap(*this);
    return *this;
  }
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  void Swap(Array& o) noexcept {
    std::swap(block_, o.block_);
    std::swap(size_, o.size_);
  }

  T* data() { return static_cast<T*>(block_.p); }
  const T* data() const { return static_cast<const T*>(block_.p); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return block_.bytes / sizeof(T); }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  // The values of an Array<char> as text.
  std::string_view view() const { return std::string_view(data(), size_); }

  // Room for n values, the old ones kept; size() is unchanged. False (the array unchanged)
  // when memory is short.
  bool Reserve(size_t n, Pages pages = Pages::kFaultedIn) {
    if (n <= capacity()) return true;
    const Block fresh = Take(n * sizeof(T), pages);
    if (!fresh.p) return false;
    if (size_) std::memcpy(fresh.p, block_.p, size_ * sizeof(T));
    Give(block_);
    block_ = fresh;
    return true;
  }
  // n values of fill, in new memory; values of all zero bits are never written. False (the
  // array empty) when memory is short.
  bool Reset(size_t n, const T& fill) {
    static const T kZero{};
    const bool zero = std::memcmp(static_cast<const void*>(&fill), static_cast<const void*>(&kZero), sizeof(T)) == 0;
    Clear();
    block_ = Take(n * sizeof(T), zero ? Pages::kZeroed : Pages::kFaultedIn);
    if (!block_.p) return false;
    if (!zero) std::uninitialized_fill_n(data(), n, fill);
    size_ = n;
    return true;
  }
  // n at most capacity(); values past the old size hold whatever the memory holds.
  void SetSize(size_t n) { size_ = n; }
  // Throws std::bad_alloc when memory is short.
  void PushBack(const T& v) {
    if (size_ == capacity() && !Reserve(size_ < 1024 ? 1024 : size_ * 2)) throw std::bad_alloc();
    data()[size_++] = v;
  }
  // Gives the memory back.
  void Clear() {
    Give(block_);
    block_ = Block();
    size_ = 0;
  }

 private:
  Block block_;
  size_t size_ = 0;
};

}  // namespace memory
