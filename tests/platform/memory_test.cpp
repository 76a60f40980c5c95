// Memory made ready before it is used: the heap for a program's start.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "huge_pages.h"

namespace {

// Share of the pages in [from, to) that are in memory.
double ResidentShare(uintptr_t from, uintptr_t to) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  from = (from + page - 1) & ~(page - 1);
  to &= ~(page - 1);
  if (to <= from) return 0;
  std::vector<unsigned char> in((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return 0;
  size_t n = 0;
  for (unsigned char c : in) n += c & 1;
  return static_cast<double>(n) / in.size();
}

}  // namespace

TEST(PrefaultHeap, KeepsItsBytesAsTheHeapTopInMemory) {
  constexpr size_t kBytes = size_t{4} << 20;
  memory::PrefaultHeap(kBytes);
  // The top chunk ends at the break: the bytes stay there, not trimmed or never taken.
  const size_t top = mallinfo2().keepcost;
  ASSERT_GE(top, kBytes - 4096);
  const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
  EXPECT_GT(ResidentShare(end - top, end), 0.95);

  // Small allocations after it come from that top, already in memory.
  std::vector<void*> blocks;
  for (int i = 0; i < 2000; ++i) blocks.push_back(malloc(512));
  EXPECT_LT(mallinfo2().keepcost, top);
  for (void* b : blocks) free(b);
}
