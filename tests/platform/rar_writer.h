#pragma once
// Minimal writers of stored (uncompressed) RAR 4 and RAR 5 archives, for archives crafted
// by the tests: names, data, attributes, and in RAR 5 the CRC and hash records chosen.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace rarwriter {

// ---- RAR 4 ----

inline uint32_t Crc32(const std::string& s) {
  static uint32_t table[256];
  static bool made = false;
  if (!made) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    made = true;
  }
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

inline void Put16(std::string* s, uint32_t v) {
  s->push_back(char(v & 0xFF));
  s->push_back(char((v >> 8) & 0xFF));
}
inline void Put32(std::string* s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// Header bytes after the CRC field; the CRC is the low half of the CRC-32 of them.
inline std::string Block(const std::string& afterCrc) {
  std::string out;
  Put16(&out, Crc32(afterCrc) & 0xFFFF);
  return out + afterCrc;
}

struct RarEntry {
  std::string name;       // bytes as stored (GBK when unicodeName is empty)
  std::string data;
  bool dir = false;
  uint8_t hostOs = 2;     // 2 Windows (attr = attributes), 3 Unix (attr = mode)
  uint32_t attr = 0x20;
  std::u16string unicodeName = {};  // when set: stored with the Unicode flag
};

inline std::string Rar4(const std::vector<RarEntry>& entries) {
  std::string out("Rar!\x1a\x07\x00", 7);
  std::string main;
  main.push_back('\x73');
  Put16(&main, 0);
  Put16(&main, 13);
  Put16(&main, 0);
  Put32(&main, 0);
  out += Block(main);
  for (const RarEntry& e : entries) {
    std::string name = e.name;
    uint32_t flags = 0x8000;
    if (e.dir) flags |= 0x00E0;
    if (!e.unicodeName.empty()) {
      flags |= 0x0200;
      // ASCII form, NUL, then the encoded name: high byte 0, every character as a
      // full 16-bit value (flag bits 10 for each of four characters per flag byte).
      name.push_back('\0');
      name.push_back('\0');
      for (size_t i = 0; i < e.unicodeName.size(); i += 4) {
        size_t n = std::min<size_t>(4, e.unicodeName.size() - i);
        uint8_t fl = 0;
        for (size_t k = 0; k < n; ++k) fl |= uint8_t(2u << (6 - 2 * k));
        name.push_back(char(fl));
        for (size_t k = 0; k < n; ++k) {
          char16_t c = e.unicodeName[i + k];
          name.push_back(char(c & 0xFF));
          name.push_back(char(c >> 8));
        }
      }
    }
    std::string h;
    h.push_back('\x74');
    Put16(&h, flags);
    Put16(&h, uint32_t(32 + name.size()));
    Put32(&h, uint32_t(e.data.size()));
    Put32(&h, uint32_t(e.data.size()));
    h.push_back(char(e.hostOs));
    Put32(&h, Crc32(e.data));
    Put32(&h, 0x50210000u);  // 2020-01-01 00:00
    h.push_back('\x14');     // version 2.0 to unpack
    h.push_back('\x30');     // stored
    Put16(&h, uint32_t(name.size()));
    Put32(&h, e.dir && e.hostOs == 2 ? 0x10 : e.attr);
    h += name;
    out += Block(h) + e.data;
  }
  std::string end;
  end.push_back('\x7b');
  Put16(&end, 0x4000);
  Put16(&end, 7);
  out += Block(end);
  return out;
}

inline RarEntry File(const std::string& name, const std::string& data) { return RarEntry{name, data}; }
inline RarEntry UnixEntry(const std::string& name, const std::string& data, uint32_t mode) {
  RarEntry e{name, data};
  e.hostOs = 3;
  e.attr = mode;
  return e;
}

// ---- RAR 5 ----

inline std::string Vint(std::uint64_t v) {
  std::string out;
  do {
    unsigned char b = v & 0x7F;
    v >>= 7;
    if (v) b |= 0x80;
    out.push_back(char(b));
  } while (v);
  return out;
}

// A RAR 5 block: CRC32, size, then body (type, flags and the rest), CRC over size and body.
inline std::string Block5(const std::string& body) {
  std::string sized = Vint(body.size()) + body;
  std::string out;
  Put32(&out, Crc32(sized));
  return out + sized;
}

struct Rar5Entry {
  std::string name;
  std::string data;
  bool crc = true;          // a CRC32 field
  std::string hashRecord;   // the body of a hash record (type 2) when not empty
};

inline const char kRar5Signature[] = "Rar!\x1a\x07\x01\x00";

inline std::string Rar5Main() { return Block5(Vint(1) + Vint(0) + Vint(0)); }

inline std::string Rar5File(const Rar5Entry& e) {
  std::string extra;
  if (!e.hashRecord.empty()) {
    std::string rec = Vint(2) + e.hashRecord;
    extra = Vint(rec.size()) + rec;
  }
  std::string fields = Vint(e.crc ? 0x0004 : 0) + Vint(e.data.size()) + Vint(0x20);
  if (e.crc) Put32(&fields, Crc32(e.data));
  fields += Vint(0) + Vint(0) + Vint(e.name.size()) + e.name;  // stored, made on Windows
  const std::uint64_t flags = 0x0002 | (extra.empty() ? 0 : 0x0001);
  std::string body = Vint(2) + Vint(flags);
  if (!extra.empty()) body += Vint(extra.size());
  body += Vint(e.data.size()) + fields + extra;
  return Block5(body) + e.data;
}

inline std::string Rar5End() { return Block5(Vint(5) + Vint(0) + Vint(0)); }

inline std::string Rar5(const std::vector<Rar5Entry>& entries) {
  std::string out(kRar5Signature, 8);
  out += Rar5Main();
  for (const Rar5Entry& e : entries) out += Rar5File(e);
  return out + Rar5End();
}

}  // namespace rarwriter
