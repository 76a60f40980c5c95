// Searching GBK text; kept apart from the conversions so that it needs no Qt.
#include <cstring>

#include "gbk_scan.h"

namespace gbk {

size_t Find(std::string_view hay, std::string_view needle, size_t from) {
  const size_t n = needle.size(), size = hay.size();
  if (n == 0 || n > size) return std::string::npos;
  const char* h = hay.data();
  auto lead = [](char c) { return static_cast<unsigned char>(c) > 0x80 && static_cast<unsigned char>(c) < 0xFF; };
  // i is a character boundary. A byte found at q is one too unless an odd run of lead bytes
  // ends right before it: the byte before such a run (or i) ends a character, and the run
  // pairs up from there.
  for (size_t i = from; i + n <= size;) {
    const void* hit = std::memchr(h + i, needle[0], size - n + 1 - i);
    if (!hit) return std::string::npos;
    const size_t q = static_cast<size_t>(static_cast<const char*>(hit) - h);
    size_t run = 0;
    while (q - run > i && lead(h[q - run - 1])) ++run;
    if (run % 2 != 0) {
      i = q + 1;  // q was a trail byte
      continue;
    }
    if (std::memcmp(h + q, needle.data(), n) == 0) return q;
    i = q + CharLen(hay, q);
  }
  return std::string::npos;
}

}  // namespace gbk
