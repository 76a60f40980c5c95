// The arrays of large buffers: memory made ready before it is used.
#include <gtest/gtest.h>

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

template <typename T>
double ResidentShare(const memory::Array<T>& a) {
  const auto p = reinterpret_cast<uintptr_t>(a.data());
  return ResidentShare(p, p + a.capacity() * sizeof(T));
}

}  // namespace

TEST(Array, KeepsItsValuesAsItGrowsFromTheHeapIntoMappings) {
  memory::Array<uint32_t> a;
  for (uint32_t i = 0; i < (5u << 20); ++i) a.PushBack(i * 7);  // 20 MiB: past 1, 2 and 16 MiB
  ASSERT_EQ(a.size(), 5u << 20);
  bool same = true;
  for (uint32_t i = 0; i < a.size(); ++i) same = same && a[i] == i * 7;
  EXPECT_TRUE(same);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a.data()) % (uintptr_t{2} << 20), 0u) << "starts on a huge page";
  EXPECT_EQ(a.capacity() * 4 % (size_t{2} << 20), 0u) << "whole huge pages";

  // A move hands the memory over; Reset gives new values, zero ones too.
  memory::Array<uint32_t> b(std::move(a));
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(b[12345], 12345u * 7);
  for (uint32_t fill : {0u, 9u}) {
    ASSERT_TRUE(b.Reset(3u << 20, fill));
    EXPECT_EQ(b.size(), 3u << 20);
    EXPECT_EQ(b[0], fill);
    EXPECT_EQ(b[(3u << 20) - 1], fill);
  }
}

TEST(Array, PagesInMemoryAtOnceOrOnlyAsTouched) {
  constexpr size_t kBytes = size_t{8} << 20;
  memory::Array<char> faulted, untouched;
  ASSERT_TRUE(faulted.Reserve(kBytes));
  ASSERT_TRUE(untouched.Reserve(kBytes, memory::Pages::kUntouched));
  EXPECT_GT(ResidentShare(faulted), 0.95);
  EXPECT_LT(ResidentShare(untouched), 0.05);
  // The untouched one's bytes read as zero and take memory as they are written.
  untouched.SetSize(kBytes);
  EXPECT_EQ(untouched[kBytes / 2], 0);
  for (size_t i = 0; i < kBytes / 2; ++i) untouched[i] = 'x';
  EXPECT_GT(ResidentShare(untouched), 0.4);
}
