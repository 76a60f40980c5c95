#pragma once
// File helpers of the document and its resource file.
#include <cstddef>
#include <cstdint>
#include <string>

namespace docfiles {

// Reads a whole regular file of at most cap bytes. With followLinks false a link is refused
// (used for everything in the working folder).
bool ReadCapped(const std::string& path, bool followLinks, int64_t cap, std::string* out);

// The first bytes (at most cap) of a regular file, and the file's size. Never blocks on a
// FIFO; a link is refused unless followLinks.
bool ReadHead(const std::string& path, size_t cap, bool followLinks, std::string* out, int64_t* size = nullptr);

// What follows the last dot of path, empty without one.
std::string FileExt(const std::string& path);

// Lower-cases ASCII letters only (file names on disk are UTF-8).
std::string LowerAscii(std::string s);

}  // namespace docfiles
