#include "huge_pages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace memory {
namespace {

constexpr uintptr_t kPage = 4096;
constexpr uintptr_t kHuge = uintptr_t{2} << 20;
constexpr size_t kMappedFrom = size_t{1} << 20;
constexpr size_t kWholeHugeFrom = size_t{16} << 20;
constexpr uintptr_t kPopulateSlice = uintptr_t{2} << 20;  // one huge page

// Faults in the whole pages inside [p, p + bytes), on older kernels left to come as touched.
void Populate(void* p, size_t bytes) {
  const uintptr_t b = (reinterpret_cast<uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
  const uintptr_t e = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kPage - 1);
  // A slice at a time: the process's memory map is locked while a slice is faulted in, and
  // another thread (the window's) that maps or frees memory meanwhile waits for it.
  for (uintptr_t at = b; at < e; at += kPopulateSlice)
    madvise(reinterpret_cast<void*>(at), std::min<uintptr_t>(e - at, kPopulateSlice), MADV_POPULATE_WRITE);
}

}  // namespace

Block Take(size_t bytes, Pages pages) {
  if (bytes == 0) bytes = 1;
  Block out;
  if (bytes < kMappedFrom) {
    out.p = pages == Pages::kZeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
    if (out.p) out.bytes = bytes;
    return out;
  }
  const size_t unit = bytes >= kWholeHugeFrom ? kHuge : kPage;
  const size_t n = (bytes + unit - 1) & ~(unit - 1);
  void* p;
  if (n < kHuge) {
    p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return out;
  } else {
    // More than needed, then the ends given back, so that the start lies on a huge page.
    const size_t wide = n + kHuge - kPage;
    void* raw = mmap(nullptr, wide, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return out;
    const uintptr_t from = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t start = (from + kHuge - 1) & ~(kHuge - 1);
    if (start > from) munmap(raw, start - from);
    if (from + wide > start + n) munmap(reinterpret_cast<void*>(start + n), from + wide - start - n);
    p = reinterpret_cast<void*>(start);
    madvise(p, n, MADV_HUGEPAGE);
  }
  if (pages != Pages::kUntouched) Populate(p, n);  // a new mapping is zeroed already
  out.p = p;
  out.bytes = n;
  out.mapped = true;
  return out;
}

void Give(const Block& block) {
  if (block.mapped)
    munmap(block.p, block.bytes);
  else
    std::free(block.p);
}

}  // namespace memory
