#pragma once
// Stepping through GBK text by whole characters, without any conversion (and without Qt).
#include <cstddef>
#include <string>
#include <string_view>

namespace gbk {

// Length in bytes of the GBK character starting at text[i] (1 or 2).
inline size_t CharLen(std::string_view text, size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  return (c > 0x80 && c < 0xFF && i + 1 < text.size()) ? 2 : 1;
}

// Position of needle in hay at or after from, stepping over GBK characters whole,
// so a trail byte is never taken for part of the needle. npos when absent. from must be
// a character boundary.
size_t Find(std::string_view hay, std::string_view needle, size_t from = 0);

}  // namespace gbk
