#pragma once
// Byte rules shared by the sources of the text routines: line breaks and trimming.
#include <string_view>

#include "fun_common.h"

namespace funcommon {

inline bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Leading and trailing bytes up to and including the space removed.
inline std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

// SplitUniqueNonEmpty with the 64-bit starts it uses for texts of 4 GiB and more; tests
// call it on short texts. With compareAll, every entry hashes alike, so each one is compared
// with all those kept before it (tests use it to reach every comparison).
TextPieces SplitUniqueNonEmptyWide(std::string_view text, std::string_view delimiter, bool compareAll = false);

}  // namespace funcommon
