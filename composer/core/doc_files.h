#pragma once
// File helpers of the document and its resource file.
#include <cstdint>
#include <string>

namespace docfiles {

// Reads a whole regular file of at most cap bytes. With followLinks false a link is refused
// (used for everything in the working folder).
bool ReadCapped(const std::string& path, bool followLinks, int64_t cap, std::string* out);

// Lower-cases ASCII letters only (file names on disk are UTF-8).
std::string LowerAscii(std::string s);

}  // namespace docfiles
