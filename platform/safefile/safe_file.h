#pragma once
// Files written safely and read whole. A write goes to a temporary file in the same folder,
// flushed to disk and renamed over the old one: a failed write leaves the old file whole.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "huge_pages.h"

struct stat;

namespace safefile {

// Writes data to path. On failure returns false, sets *error (if given) and the old file,
// if any, is unchanged. A new file gets mode 0644 less the umask; an existing file keeps its mode.
// When path is a symbolic link, the file it leads to is rewritten (its temporary file beside
// it) and the link stays. Refused: a file without write permission (also one the user made
// read-only, for root too) and anything but a regular file.
bool WriteFile(const std::string& path, const std::string& data, std::string* error = nullptr);
// The same for a file of a program's own working folder: whatever stands at path (a link
// too) is replaced by the new file, so that the write never leaves the folder.
bool ReplaceFile(const std::string& path, const std::string& data, std::string* error = nullptr);

// For a program that writes a file itself and renames it over target: a new empty file in
// target's folder, named as the writes above name their temporary files, created
// exclusively with the mode they give target (its own, or for a new file 0644 less the
// umask), open for reading and writing; *temp its path. -1 (errno set) when none can be made.
int OpenTempBeside(const std::string& target, std::string* temp);
// Whether a file name (without its folder) is one of those temporary names.
bool IsTempName(const std::string& name);

// Writes all of data to an open descriptor, retrying short writes. False (errno set) on failure.
bool WriteAll(int fd, const std::string& data);

// The readers accept regular files only. They open without blocking, so a FIFO or a
// device in place of the file is refused at once instead of hanging the program.

// Opens a regular file for reading; -1 (errno set, EINVAL for a FIFO, device or socket,
// EISDIR for a folder) otherwise. Unless followLinks, a symbolic link is refused too.
int OpenRegular(const std::string& path, bool followLinks, struct stat* st);

// Reads a whole regular file. False when it cannot be opened or read, or is no regular file.
bool ReadFile(const std::string& path, std::string* data, std::string* error = nullptr);

// Reads a regular file of at most cap bytes. False for anything else (missing, a folder,
// a FIFO, a device, larger than cap, a read error) and, unless followLinks, for a link;
// errno then says why (EFBIG: larger than cap, told before any of it is read, or grown past
// it while it is read; ENOMEM: memory is short).
bool ReadRegularFile(const std::string& path, int64_t cap, bool followLinks, std::string* out);

// A large file's bytes, for readers that scan them once: in memory of its own, on huge
// pages and faulted in before it is filled.
using FileBytes = memory::Array<char>;

// Called with each piece of the file as it arrives, while it is still in the cache.
using ChunkSeen = std::function<void(const char* piece, size_t n)>;

// ReadRegularFile into a FileBytes, seen handed each piece as it comes.
bool ReadRegularBytes(const std::string& path, int64_t cap, bool followLinks, FileBytes* out,
                      const ChunkSeen& seen = {});

// ReadRegularFile through a small buffer, kept nowhere: seen is handed each piece as it
// comes (and may have had some when the read fails).
bool ReadRegularPieces(const std::string& path, int64_t cap, bool followLinks, const ChunkSeen& seen);

}  // namespace safefile
