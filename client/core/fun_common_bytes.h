#pragma once
// Byte rules shared by the sources of the text routines: line breaks and trimming.
#include <string_view>

namespace funcommon {

inline bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Leading and trailing bytes up to and including the space removed.
inline std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

}  // namespace funcommon
