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
constexpr uintptr_t kPopulateSlice = uintptr_t{2} << 20;  // one huge page
}  // namespace

void PreferHugePages(void* p, size_t bytes) {
  const uintptr_t b = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t e = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (e > b) madvise(reinterpret_cast<void*>(b), e - b, MADV_HUGEPAGE);
}

void Populate(void* p, size_t bytes) {
  const uintptr_t b = (reinterpret_cast<uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
  const uintptr_t e = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kPage - 1);
  // A slice at a time: the process's memory map is locked while a slice is faulted in, and
  // another thread (the window's) that maps or frees memory meanwhile waits for it.
  for (uintptr_t at = b; at < e; at += kPopulateSlice)
    madvise(reinterpret_cast<void*>(at), std::min<uintptr_t>(e - at, kPopulateSlice), MADV_POPULATE_WRITE);
}

void PrefaultHeap(size_t bytes) {
  // A freed mapped block raises malloc's thresholds to its size (glibc's own rule, as a
  // program's first large buffer would): a block of that size then comes from the heap, and
  // freed, it stays there as the heap's top instead of being trimmed away.
  void* volatile first = std::malloc(bytes + kPage);  // volatile: the pair is not optimised away
  std::free(first);
  void* p = std::malloc(bytes);
  if (!p) return;
  PreferHugePages(p, bytes);
  Populate(p, bytes);
  std::free(p);
}

size_t MappedSize(size_t bytes, size_t wholeHugeFrom) {
  if (bytes == 0) bytes = 1;
  const size_t unit = bytes >= wholeHugeFrom ? kHuge : kPage;
  return (bytes + unit - 1) & ~(unit - 1);
}

void* MapPages(size_t bytes, bool populate, size_t wholeHugeFrom) {
  const size_t n = MappedSize(bytes, wholeHugeFrom);
  void* p;
  if (n < kHuge) {
    p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
  } else {
    // More than needed, then the ends given back, so that the start lies on a huge page.
    const size_t wide = n + kHuge - kPage;
    void* raw = mmap(nullptr, wide, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t from = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t start = (from + kHuge - 1) & ~(kHuge - 1);
    if (start > from) munmap(raw, start - from);
    if (from + wide > start + n) munmap(reinterpret_cast<void*>(start + n), from + wide - start - n);
    p = reinterpret_cast<void*>(start);
    madvise(p, n, MADV_HUGEPAGE);
  }
  if (populate) Populate(p, n);  // older kernels: pages come as touched
  return p;
}

void Unmap(void* p, size_t bytes, size_t wholeHugeFrom) {
  if (p) munmap(p, MappedSize(bytes, wholeHugeFrom));
}

}  // namespace memory
