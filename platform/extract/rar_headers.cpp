/*
 * Walks the block headers of a RAR 4 or RAR 5 archive through an open file descriptor, checking
 * each one and collecting its file entries into a RarHeaders, without unpacking any data.
 * ReadRarHeaders builds a Walker, which reads the signature to pick the format and then moves
 * block by block with pread, using each header's declared data size to jump to the next. Any
 * failed check stops the walk at once and leaves its message in *error. One entry counter covers
 * file, service and skipped blocks against maxEntries. The walk succeeds only when an
 * end-of-archive block ends exactly at the file size.
 */
#include "rar_headers.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace extract {
namespace {

// The RAR 4 signature is seven bytes and the RAR 5 one eight; Run compares each one byte for byte.
constexpr char kRar4Signature[] = "Rar!\x1a\x07\x00";
constexpr char kRar5Signature[] = "Rar!\x1a\x07\x01\x00";
// RAR 5 keeps a header within 2 MiB (its size field has at most three bytes).
constexpr std::uint64_t kMaxRar5Header = 2u << 20;

// zlib CRC32 of bytes[from, end), seeded with 0; `from` skips the stored CRC field itself.
std::uint32_t Crc32(const std::string& bytes, std::size_t from) {
  return static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()) + from, bytes.size() - from));
}

// Little-endian, read without bounds checks; callers must first ensure at+1 (or at+3 for Le32)
// lies inside b. Bytes 0x34 0x12 give 0x1234.
std::uint32_t Le16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}
std::uint32_t Le32(const std::string& b, std::size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

class Walker {
 public:
  // fd is only read with pread, so the walk does not rely on the descriptor's file offset. size is
  // the archive length that every bound check uses.
  Walker(int fd, std::uint64_t size, std::size_t maxEntries, RarHeaders* out, std::string* error)
      : fd_(fd), size_(size), maxEntries_(maxEntries), out_(out), error_(error) {}

  bool Run() {
    std::string sig;
    // A short read is allowed here, so a file under 8 bytes reaches "not a RAR archive" instead of
    // a damage message.
    if (!Read(0, 8, &sig, false)) return false;
    if (sig.size() >= 7 && sig.compare(0, 7, kRar4Signature, 7) == 0) {
      out_->format = 4;
      return Rar4(7);
    }
    if (sig.size() == 8 && sig.compare(0, 8, kRar5Signature, 8) == 0) {
      out_->format = 5;
      return Rar5(8);
    }
    return Fail("not a RAR archive");
  }

 private:
  bool Fail(const std::string& why) {
    *error_ = why;
    return false;
  }
  bool Damaged(const std::string& why, std::uint64_t at) {
    return Fail("damaged archive: " + why + " (offset " + std::to_string(at) + ")");
  }

  // n bytes at off into *b; a short read is an error only when whole is set.
  bool Read(std::uint64_t off, std::size_t n, std::string* b, bool whole = true) {
    // The buffer is sized to n up front and then cut back to the bytes actually read, so a caller
    // passing whole=false sees how far the file reached.
    b->assign(n, '\0');
    std::size_t got = 0;
    while (got < n) {
      ssize_t r = pread(fd_, &(*b)[got], n - got, static_cast<off_t>(off + got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return Fail(std::string("cannot read the archive: ") + std::strerror(errno));
      // End of file: stop looping and let the whole flag decide whether the short buffer is an
      // error.
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    b->resize(got);
    if (whole && got < n) return Damaged("the archive ends inside a header", off + got);
    return true;
  }

  bool Count() {
    // Incremented before the comparison, so maxEntries entries pass and entry maxEntries+1 fails.
    if (++entries_ > maxEntries_) return Fail("the archive has more entries than allowed");
    return true;
  }

  // The archive must stop right after its end block.
  bool End(std::uint64_t next) {
    // Both walkers return through here on their end block, so trailing bytes, even zeros, refuse
    // the archive.
    if (next != size_) return Damaged("bytes after the end-of-archive block", next);
    return true;
  }

  // ---- RAR 4: CRC16 (low half of CRC32), type, flags, header size; 0x8000 adds a size ----

  bool Rar4(std::uint64_t pos) {
    bool first = true;
    for (;;) {
      // pos only grows by sizes already checked against size_, so reaching size_ exactly means the
      // end block never came.
      if (pos == size_) return Damaged("no end-of-archive block", pos);
      std::string h;
      if (!Read(pos, 7, &h)) return false;
      const unsigned type = static_cast<unsigned char>(h[2]);
      const std::uint32_t flags = Le16(h, 3);
      const std::uint32_t headSize = Le16(h, 5);
      // 7 is the fixed part just read (CRC, type, flags, size); anything smaller could not contain
      // itself.
      if (headSize < 7) return Damaged("a header is too short", pos);
      if (!Read(pos, headSize, &h)) return false;
      // Only main, file, service and end headers have their CRC compared; the older block types
      // 0x75 to 0x79 are passed over unchecked.
      const bool checked = type == 0x73 || type == 0x74 || type == 0x7a || type == 0x7b;
      // The stored CRC16 is the low 16 bits of CRC32 over the header from byte 2 to headSize.
      if (checked && (Crc32(h, 2) & 0xFFFF) != Le16(h, 0)) return Damaged("header CRC error", pos);
      // The first block must be the main header, and any later main header is refused.
      if (first != (type == 0x73)) return Damaged("the main header is missing or repeated", pos);
      first = false;
      std::uint64_t data = 0;
      switch (type) {
        case 0x73:  // main header
          if (flags & 0x0001) return Fail("the archive is a volume of a multi-volume set");
          if (flags & 0x0080) return Fail("the archive's headers are encrypted");
          break;
        case 0x74:  // file
        case 0x7a:  // service (comment, recovery record, streams)
          if (!Rar4File(h, pos, type == 0x74, &data)) return false;
          break;
        case 0x7b:  // end of archive
          if (flags & 0x0001) return Fail("the archive is a volume of a multi-volume set");
          return End(pos + headSize);
        case 0x75:  // old comment, authenticity, subblock, recovery, signature
        case 0x76:
        case 0x77:
        case 0x78:
        case 0x79:
          if (!Count()) return false;
          // Flag 0x8000 puts a 4-byte data size at offset 7, which the header must be long enough
          // to hold.
          if (flags & 0x8000) {
            if (headSize < 11) return Damaged("a header is too short", pos);
            data = Le32(h, 7);
          }
          break;
        default:
          return Damaged("unknown block type " + std::to_string(type), pos);
      }
      // Read(pos, headSize) succeeded whole, so pos + headSize <= size_ and the subtraction cannot
      // wrap.
      if (data > size_ - pos - headSize) return Damaged("a block runs past the end of the archive", pos);
      pos += headSize + data;
    }
  }

  // Counts the entry and returns the block's packed data size in *data. Only file headers (file
  // true) are checked further and added to out_->files. Service headers just report their data
  // size.
  bool Rar4File(const std::string& h, std::uint64_t pos, bool file, std::uint64_t* data) {
    if (!Count()) return false;
    const std::uint32_t flags = Le16(h, 3);
    std::size_t fixed = 32;
    if (h.size() < fixed) return Damaged("a file header is too short", pos);
    // Offsets 7 and 11 hold the low 32 bits of the packed and unpacked sizes; the name starts at
    // offset 32.
    std::uint64_t packed = Le32(h, 7);
    std::uint64_t unpacked = Le32(h, 11);
    if (flags & 0x0100) {  // 64-bit sizes
      // With 64-bit sizes the high halves sit at 32 and 36, which pushes the name to offset 40.
      fixed = 40;
      if (h.size() < fixed) return Damaged("a file header is too short", pos);
      packed |= static_cast<std::uint64_t>(Le32(h, 32)) << 32;
      unpacked |= static_cast<std::uint64_t>(Le32(h, 36)) << 32;
    }
    const std::size_t nameSize = Le16(h, 26);
    // h.size() >= fixed was checked, so h.size() - fixed cannot wrap.
    if (nameSize == 0 || nameSize > h.size() - fixed) return Damaged("a file name does not fit its header", pos);
    *data = packed;
    if (!file) return true;
    if (flags & 0x0003) return Fail("an entry is split across volumes");
    RarFileHeader f;
    const std::string raw = h.substr(fixed, nameSize);
    const std::size_t nul = raw.find('\0');
    // With the Unicode flag, the first NUL separates the two name forms, so only a NUL in the
    // decoded UTF-16 refuses the entry. Without the flag, any NUL refuses it.
    if ((flags & 0x0200) && nul != std::string::npos) {
      // Unicode flag: the ASCII form, a NUL, then the UTF-16 form packed against it.
      if (!Rar4UnicodeHasNoNul(raw, nul)) return Fail("an entry name holds a NUL byte");
    } else if (nul != std::string::npos) {
      return Fail("an entry name holds a NUL byte");
    }
    // The stored name is the part before the separator, or the whole field if there is none.
    f.name = nul == std::string::npos ? raw : raw.substr(0, nul);
    // All three bits 0x00E0 set mark a directory.
    f.dir = (flags & 0x00E0) == 0x00E0;
    f.encrypted = (flags & 0x0004) != 0;
    // RAR 4 file headers always carry a CRC32 at offset 16.
    f.hasCrc = true;
    f.crc = Le32(h, 16);
    f.size = unpacked;
    out_->files.push_back(f);
    return true;
  }

  // Decodes the packed UTF-16 name after the NUL at nul; false when a character is U+0000.
  static bool Rar4UnicodeHasNoNul(const std::string& raw, std::size_t nul) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(raw[i])); };
    // The byte after the NUL is the high byte used by modes 1 and 3. Each flag byte then supplies
    // four 2-bit modes, read from the top bits down.
    std::size_t pos = nul + 1;
    // A truncated encoding ends decoding with true, since no U+0000 was produced up to that point.
    if (pos >= raw.size()) return true;
    const unsigned high = byte(pos++);
    // The character count is capped at the raw field length, so a run cannot produce an unbounded
    // number of characters.
    const std::size_t maxChars = raw.size();
    std::size_t chars = 0;
    unsigned flags = 0;
    int bits = 0;
    while (pos < raw.size() && chars < maxChars) {
      if (bits == 0) {
        flags = byte(pos++);
        bits = 8;
      }
      bits -= 2;
      unsigned c = 0;
      switch ((flags >> bits) & 3) {
        case 0:
          if (pos >= raw.size()) return true;
          c = byte(pos++);
          break;
        case 1:
          if (pos >= raw.size()) return true;
          // Mode 1 is a low byte combined with the shared high byte. Mode 0 leaves the high byte
          // zero, and mode 2 reads a full little-endian pair.
          c = byte(pos++) | high << 8;
          break;
        case 2:
          if (pos + 1 >= raw.size()) return true;
          c = byte(pos) | byte(pos + 1) << 8;
          pos += 2;
          break;
        default: {  // a run taken from the ASCII form, optionally shifted
          if (pos >= raw.size()) return true;
          unsigned len = byte(pos++);
          unsigned fix = 0, hi = 0;
          if (len & 0x80) {
            if (pos >= raw.size()) return true;
            fix = byte(pos++);
            hi = high;
          }
          // The run length is (len & 0x7F) + 2, so a length byte of 0x03 yields 5 characters. Each
          // one comes from the ASCII form at the same position, plus fix, with the high byte only
          // when bit 0x80 was set.
          for (len = (len & 0x7F) + 2; len > 0 && chars < maxChars; --len, ++chars) {
            const unsigned from = chars < raw.size() ? byte(chars) : 0;
            if ((((from + fix) & 0xFF) | hi << 8) == 0) return false;
          }
          // Each run character has already been counted and tested, so the loop skips the
          // single-character check below.
          continue;
        }
      }
      if (c == 0) return false;
      ++chars;
    }
    return true;
  }

  // ---- RAR 5: CRC32, vint header size, then type, flags and the fields ----

  // A RAR 5 variable-length integer at *at within h.
  bool Vint(const std::string& h, std::size_t* at, std::size_t end, std::uint64_t* v, std::uint64_t pos) {
    *v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (*at >= end) return Damaged("a header field runs past its header", pos);
      const unsigned b = static_cast<unsigned char>(h[(*at)++]);
      // The tenth byte holds bit 63 alone.
      if (shift == 63 && (b & 0x7E)) return Damaged("a header field is too long", pos);
      *v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return true;
    }
    return Damaged("a header field is too long", pos);
  }

  bool Rar5(std::uint64_t pos) {
    bool first = true;
    for (;;) {
      if (pos == size_) return Damaged("no end-of-archive block", pos);
      std::string h;
      // Reads the 4-byte CRC plus up to three bytes of the size vint. The fixed-length read allows
      // a short result so a tiny final block gets a precise error.
      if (!Read(pos, 4 + 3, &h, false)) return false;
      if (h.size() < 5) return Damaged("the archive ends inside a header", pos);
      std::size_t at = 4;
      std::uint64_t headSize = 0;
      if (!Vint(h, &at, h.size(), &headSize, pos)) return false;
      if (headSize == 0 || headSize > kMaxRar5Header) return Damaged("a header has an impossible size", pos);
      // at now points just past the size vint; total covers the CRC, the size field and headSize
      // bytes of header.
      const std::uint64_t total = at + headSize;
      if (total > size_ - pos) return Damaged("the archive ends inside a header", pos);
      if (!Read(pos, static_cast<std::size_t>(total), &h)) return false;
      // The CRC32 covers everything after the CRC field, including the size vint.
      if (Crc32(h, 4) != Le32(h, 0)) return Damaged("header CRC error", pos);
      const std::size_t end = h.size();
      std::uint64_t type = 0, flags = 0, extra = 0, data = 0;
      if (!Vint(h, &at, end, &type, pos) || !Vint(h, &at, end, &flags, pos)) return false;
      if ((flags & 0x0001) && !Vint(h, &at, end, &extra, pos)) return false;
      if ((flags & 0x0002) && !Vint(h, &at, end, &data, pos)) return false;
      // The extra area is the last `extra` bytes of the header. The type-specific fields must end
      // at extraAt, before it.
      if (extra > end - at) return Damaged("an extra area does not fit its header", pos);
      const std::size_t extraAt = end - static_cast<std::size_t>(extra);
      // The encryption header stands before the main header.
      if (type == 4) return Fail("the archive's headers are encrypted");
      if (first != (type == 1)) return Damaged("the main header is missing or repeated", pos);
      first = false;
      switch (type) {
        case 1: {  // main header
          std::uint64_t archiveFlags = 0;
          if (!Vint(h, &at, extraAt, &archiveFlags, pos)) return false;
          if (archiveFlags & 0x0001) return Fail("the archive is a volume of a multi-volume set");
          break;
        }
        case 2:  // file
        case 3:  // service (comment, quick open, recovery record, ...)
          if (!Count()) return false;
          // Flags 0x0008 and 0x0010 mark data that continues from or into another volume.
          if (flags & 0x0018) return Fail("an entry is split across volumes");
          if (type == 2 && !Rar5File(h, at, extraAt, pos)) return false;
          break;
        case 5: {  // end of archive
          std::uint64_t endFlags = 0;
          if (!Vint(h, &at, extraAt, &endFlags, pos)) return false;
          if (endFlags & 0x0001) return Fail("the archive is a volume of a multi-volume set");
          // The end block's own data must also fit, and End then requires it to finish at size_.
          if (data > size_ - pos - total) return Damaged("a block runs past the end of the archive", pos);
          return End(pos + total + data);
        }
        default:
          // Unknown blocks that ask to be skipped are skipped, as readers do.
          if (!(flags & 0x0004)) return Damaged("unknown block type " + std::to_string(type), pos);
          if (!Count()) return false;
          break;
      }
      // total <= size_ - pos was checked above, so this subtraction cannot wrap.
      if (data > size_ - pos - total) return Damaged("a block runs past the end of the archive", pos);
      pos += total + data;
    }
  }

  // at points just past the block flags and optional sizes. Fields run in a fixed order: file
  // flags, unpacked size, attributes, optional 4-byte time and CRC32, compression info, host, name
  // length, then the name.
  bool Rar5File(const std::string& h, std::size_t at, std::size_t extraAt, std::uint64_t pos) {
    RarFileHeader f;
    std::uint64_t fileFlags = 0, unpacked = 0, attributes = 0, method = 0, host = 0, nameSize = 0;
    if (!Vint(h, &at, extraAt, &fileFlags, pos) || !Vint(h, &at, extraAt, &unpacked, pos) ||
        !Vint(h, &at, extraAt, &attributes, pos)) {
      return false;
    }
    if (fileFlags & 0x0002) {  // modification time
      if (extraAt - at < 4) return Damaged("a file header is too short", pos);
      at += 4;
    }
    if (fileFlags & 0x0004) {
      if (extraAt - at < 4) return Damaged("a file header is too short", pos);
      f.hasCrc = true;
      f.crc = Le32(h, at);
      at += 4;
    }
    if (!Vint(h, &at, extraAt, &method, pos) || !Vint(h, &at, extraAt, &host, pos) ||
        !Vint(h, &at, extraAt, &nameSize, pos)) {
      return false;
    }
    if (nameSize == 0 || nameSize > extraAt - at) return Damaged("a file name does not fit its header", pos);
    f.name = h.substr(at, static_cast<std::size_t>(nameSize));
    if (f.name.find('\0') != std::string::npos) return Fail("an entry name holds a NUL byte");
    f.dir = (fileFlags & 0x0001) != 0;
    // Flag 0x0008 means the unpacked size is unknown, so size is then not to be relied on.
    f.sizeKnown = (fileFlags & 0x0008) == 0;
    f.size = unpacked;
    // Extra records: size, type, body; 1 is encryption, 2 a hash, 5 a redirection (link).
    std::size_t x = extraAt;
    // Records fill the header from extraAt to its end. Each record size counts from after its own
    // size field, so next marks where the following record starts.
    while (x < h.size()) {
      std::uint64_t recSize = 0, recType = 0;
      if (!Vint(h, &x, h.size(), &recSize, pos)) return false;
      if (recSize == 0 || recSize > h.size() - x) return Damaged("an extra record does not fit its header", pos);
      const std::size_t next = x + static_cast<std::size_t>(recSize);
      if (!Vint(h, &x, next, &recType, pos)) return false;
      if (recType == 1) f.encrypted = true;
      if (recType == 5) f.link = true;
      if (recType == 2) {
        std::uint64_t hashType = 0;
        if (!Vint(h, &x, next, &hashType, pos)) return false;
        // Only hash type 0 is taken; a shorter record is damage, and any other type is ignored.
        if (hashType == 0) {  // BLAKE2sp, 32 bytes; other kinds are not known
          if (next - x < 32) return Damaged("a hash record does not fit its header", pos);
          f.blake2sp = h.substr(x, 32);
        }
      }
      x = next;
    }
    out_->files.push_back(f);
    return true;
  }

  // Set once by ReadRarHeaders. out_ and error_ point at the caller's objects, and entries_ is
  // shared by both format walks.
  const int fd_;
  const std::uint64_t size_;
  const std::size_t maxEntries_;
  RarHeaders* out_;
  std::string* error_;
  std::size_t entries_ = 0;
};

}  // namespace

bool ReadRarHeaders(int fd, std::uint64_t size, std::size_t maxEntries, RarHeaders* out,
                    std::string* error) {
  *out = RarHeaders();
  Walker w(fd, size, maxEntries, out, error);
  return w.Run();
}

}  // namespace extract
