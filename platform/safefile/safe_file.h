#pragma once
// Files the suite rewrites go through here: a temporary file in the same folder,
// flushed to disk and renamed over the old one. A failed write leaves the old file whole.
#include <cstdint>
#include <string>

namespace safefile {

// Writes data to path. On failure returns false, sets *error (if given) and the old file,
// if any, is unchanged. A new file gets mode 0644 less the umask; an existing file keeps its mode.
bool WriteFile(const std::string& path, const std::string& data, std::string* error = nullptr);

// Writes all of data to an open descriptor, retrying short writes. False (errno set) on failure.
bool WriteAll(int fd, const std::string& data);

// Reads a whole file. False when it cannot be opened or read.
bool ReadFile(const std::string& path, std::string* data, std::string* error = nullptr);

// Reads a regular file of at most cap bytes. False for anything else (missing, a folder,
// a device, larger than cap, a read error) and, unless followLinks, for a symbolic link.
bool ReadRegularFile(const std::string& path, int64_t cap, bool followLinks, std::string* out);

}  // namespace safefile
