#pragma once
// The block headers of a RAR 4 or RAR 5 archive, walked from the file without unpacking
// anything: every header's own CRC, the sizes that chain the blocks, the end-of-archive
// block, and what each file header records (name, folder flag, size, data CRC32 or
// BLAKE2sp hash).
#include <cstdint>
#include <string>
#include <vector>

namespace extract {

struct RarFileHeader {
  std::string name;            // the name bytes as stored (RAR 4 Unicode names: the ASCII form)
  bool dir = false;
  bool encrypted = false;
  bool link = false;           // RAR 5 redirection record (symbolic or hard link)
  bool hasCrc = false;
  std::uint32_t crc = 0;       // CRC32 of the unpacked data, when hasCrc
  std::string blake2sp;        // RAR 5 hash record: BLAKE2sp of the unpacked data (32 bytes), or ""
  bool sizeKnown = true;
  std::uint64_t size = 0;      // unpacked size, when sizeKnown
};

struct RarHeaders {
  int format = 0;                     // 4 or 5
  std::vector<RarFileHeader> files;   // the file headers (folders too), in archive order
};

// Walks the archive open at fd, size bytes long. False, with *error (English), when the
// signature is missing, a header is cut short, fails its CRC or does not fit, a block
// runs past the end, the end-of-archive block is missing or followed by more bytes, the
// archive is a volume of a multi-volume set, its headers are encrypted, a name holds a
// NUL byte, a RAR 5 number is longer than 64 bits, a hash record is cut short, or there
// are more than maxEntries file and service headers.
bool ReadRarHeaders(int fd, std::uint64_t size, std::size_t maxEntries, RarHeaders* out,
                    std::string* error);

}  // namespace extract
