#pragma once
// Release archives for the extraction tests, made from the real RAR 4 and RAR 5 archives
// of tests/fixtures/rar: good ones, and damaged ones (a byte flipped in stored and in
// compressed data, wrong CRCs, cuts at and between entry boundaries, no end block, the
// signature alone, a NUL in a name, 10,001 entries); and a snapshot of a folder, to show
// that a refused archive changed nothing.
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace releasearchives {

inline std::string FixtureBytes(const std::string& name) {
  std::ifstream in(std::filesystem::path(SUITE_FIXTURE_DIR) / "rar" / name, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One block of an archive as its headers chain them (read here on its own, so that the
// damage does not depend on the reader under test).
struct Block {
  std::size_t offset = 0;
  std::size_t headerEnd = 0;  // offset of the data area
  std::size_t end = 0;        // offset of the next block
  unsigned type = 0;
};

inline bool IsRar5(const std::string& b) { return b.compare(0, 8, std::string("Rar!\x1a\x07\x01\x00", 8)) == 0; }

inline std::uint32_t Le(const std::string& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b.at(at + i));
  return v;
}

inline std::uint64_t Vint(const std::string& b, std::size_t* at) {
  std::uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    unsigned c = static_cast<unsigned char>(b.at((*at)++));
    v |= std::uint64_t(c & 0x7F) << shift;
    if (!(c & 0x80)) return v;
  }
}

inline std::vector<Block> Blocks(const std::string& b) {
  std::vector<Block> out;
  std::size_t pos = IsRar5(b) ? 8 : 7;
  while (pos < b.size()) {
    Block k;
    k.offset = pos;
    std::uint64_t data = 0;
    if (IsRar5(b)) {
      std::size_t at = pos + 4;
      std::uint64_t size = Vint(b, &at);
      k.headerEnd = at + size;
      k.type = unsigned(Vint(b, &at));
      std::uint64_t flags = Vint(b, &at);
      if (flags & 1) Vint(b, &at);
      if (flags & 2) data = Vint(b, &at);
    } else {
      k.type = static_cast<unsigned char>(b.at(pos + 2));
      k.headerEnd = pos + Le(b, pos + 5, 2);
      if (k.type == 0x74 || k.type == 0x7a || (Le(b, pos + 3, 2) & 0x8000)) data = Le(b, pos + 7, 4);
    }
    k.end = k.headerEnd + data;
    out.push_back(k);
    pos = k.end;
  }
  return out;
}

inline std::uint32_t Crc(const std::string& b, std::size_t from, std::size_t to) {
  return std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(b.data()) + from, uInt(to - from)));
}

// Recomputes the header CRC of k after its header was edited.
inline void FixHeaderCrc(std::string* b, const Block& k) {
  const bool rar5 = IsRar5(*b);
  std::uint32_t c = Crc(*b, k.offset + (rar5 ? 4 : 2), k.headerEnd);
  for (int i = 0; i < (rar5 ? 4 : 2); ++i) (*b)[k.offset + i] = char((c >> (8 * i)) & 0xFF);
}

inline std::string Bytes(const std::string& b, const Block& k) { return b.substr(k.offset, k.end - k.offset); }

// A new archive from the signature and main header of from, the blocks picked (by index
// into Blocks(from)) and its end block.
inline std::string Assemble(const std::string& from, const std::vector<std::size_t>& picked) {
  std::vector<Block> k = Blocks(from);
  std::string out = from.substr(0, k[0].end);
  for (std::size_t i : picked) out += Bytes(from, k.at(i));
  return out + Bytes(from, k.back());
}

// The block whose header holds name.
inline Block Holding(const std::string& b, const std::string& name) {
  for (const Block& k : Blocks(b)) {
    if (b.substr(k.offset, k.headerEnd - k.offset).find(name) != std::string::npos) return k;
  }
  throw std::runtime_error("no header holds " + name);
}

// Replaces the bytes of name inside its header with same-length bytes, CRC recomputed.
inline std::string Rename(std::string b, const std::string& name, const std::string& to) {
  Block k = Holding(b, name);
  b.replace(b.find(name, k.offset), name.size(), to);
  FixHeaderCrc(&b, k);
  return b;
}

// Changes the data CRC32 that the header of name records, header CRC recomputed.
inline std::string WrongDataCrc(std::string b, const std::string& name, std::uint32_t crc) {
  Block k = Holding(b, name);
  std::string le;
  for (int i = 0; i < 4; ++i) le.push_back(char((crc >> (8 * i)) & 0xFF));
  std::size_t at = b.substr(k.offset, k.headerEnd - k.offset).find(le);
  if (at == std::string::npos) throw std::runtime_error("no CRC field in the header of " + name);
  b[k.offset + at] ^= 0x01;
  FixHeaderCrc(&b, k);
  return b;
}

inline std::string Flip(std::string b, std::size_t at) {
  b.at(at) ^= 0x55;
  return b;
}

// The good archives the damaged ones are made from.
// RAR 4, stored: rar.rar without its link: test.txt, testdir\test.txt and two folders.
inline std::string Rar4Stored() { return Assemble(FixtureBytes("rar.rar"), {1, 3, 4, 5}); }
// RAR 4, compressed: rar_compress_normal.rar without its link.
inline std::string Rar4Compressed() { return Assemble(FixtureBytes("rar_compress_normal.rar"), {1, 3, 4, 5, 6}); }

struct Case {
  std::string what;
  std::string bytes;
  std::vector<std::string> why;  // the error names one of these
};

inline std::vector<Case> GoodArchives() {
  return {{"rar4 stored", Rar4Stored(), {}},
          {"rar4 compressed", Rar4Compressed(), {}},
          {"rar5 stored", FixtureBytes("rar5_stored.rar"), {}},
          {"rar5 compressed", FixtureBytes("rar5_compressed.rar"), {}},
          {"rar5 four files", FixtureBytes("rar5_multiple_files.rar"), {}}};
}

// n copies of the one file of rar5_stored.rar, named "0000000001.txt" and on (the length of
// "helloworld.txt"), between its main header and end block.
inline std::string Rar5Entries(int n) {
  const std::string stored = FixtureBytes("rar5_stored.rar");
  std::vector<Block> k = Blocks(stored);
  const std::string file = Bytes(stored, k[1]);
  std::string out = stored.substr(0, k[0].end);
  for (int i = 1; i <= n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%010d.txt", i);
    out += Rename(stored.substr(0, k[0].end) + file, "helloworld.txt", name).substr(k[0].end);
  }
  return out + Bytes(stored, k.back());
}

inline std::vector<Case> DamagedArchives() {
  const std::vector<std::string> crc = {"does not match its CRC"};
  // libarchive checks compressed data itself, and may be first to find the fault.
  const std::vector<std::string> unpack = {"cannot unpack", "does not match its CRC", "unpacks to"};
  const std::vector<std::string> cut = {"no end-of-archive block", "ends inside a header",
                                        "runs past the end"};
  const std::vector<std::string> headerCrc = {"header CRC error"};
  const std::vector<std::string> nul = {"NUL"};
  const std::vector<std::string> noFile = {"holds no file"};

  const std::string s4 = Rar4Stored(), c4 = Rar4Compressed();
  const std::string s5 = FixtureBytes("rar5_stored.rar"), c5 = FixtureBytes("rar5_compressed.rar");
  const std::string m5 = FixtureBytes("rar5_multiple_files.rar");
  const std::vector<Block> ks4 = Blocks(s4), kc4 = Blocks(c4), ks5 = Blocks(s5), kc5 = Blocks(c5),
                           km5 = Blocks(m5);
  std::vector<Case> cases = {
      {"rar4 stored: a data byte flipped", Flip(s4, ks4[1].headerEnd + 3), crc},
      {"rar4 stored: a valid header with the wrong data CRC", WrongDataCrc(s4, "test.txt", 0xbec8a242), crc},
      {"rar4 stored: a header with the wrong header CRC", Flip(s4, ks4[1].headerEnd - 2), headerCrc},
      {"rar4 compressed: a data byte flipped", Flip(c4, (kc4[1].headerEnd + kc4[1].end) / 2), unpack},
      {"rar4 compressed: a valid header with the wrong data CRC",
       WrongDataCrc(c4, "LibarchiveAddingTest.html", 0x5e05a663), unpack},
      {"rar4: a NUL in a name", Rename(s4, "test.txt", std::string("smsdesk\0", 8)), nul},
      {"rar4: cut at half", s4.substr(0, s4.size() / 2), cut},
      {"rar4 compressed: cut at half", c4.substr(0, c4.size() / 2), cut},
      {"rar4: cut inside the first file's data", s4.substr(0, ks4[1].end - 1), cut},
      {"rar4: cut inside the second header", s4.substr(0, ks4[2].offset + 10), cut},
      {"rar4: no end block", s4.substr(0, ks4.back().offset), cut},
      {"rar4: signature only", s4.substr(0, 7), cut},
      {"rar4: no entry", Assemble(s4, {}), noFile},
      {"rar4: folders only", Assemble(s4, {3, 4}), noFile},
      {"rar5 stored: a data byte flipped", Flip(s5, ks5[1].headerEnd + 3), crc},
      {"rar5 stored: a valid header with the wrong data CRC", WrongDataCrc(s5, "helloworld.txt", 0x95a043b4), crc},
      {"rar5 stored: a header with the wrong header CRC", Flip(s5, ks5[1].headerEnd - 3), headerCrc},
      {"rar5 compressed: a data byte flipped", Flip(c5, (kc5[1].headerEnd + kc5[1].end) / 2), unpack},
      {"rar5 compressed: a valid header with the wrong data CRC", WrongDataCrc(c5, "test.bin", 0x7cca70cd), unpack},
      {"rar5: a NUL in a name", Rename(s5, "helloworld.txt", std::string("smsdesk\0ld.txt", 14)), nul},
      {"rar5: cut at half", m5.substr(0, m5.size() / 2), cut},
      {"rar5: no end block", m5.substr(0, km5.back().offset), cut},
      {"rar5: signature only", m5.substr(0, 8), cut},
      {"rar5: cut inside the main header", m5.substr(0, km5[0].offset + 6), cut},
      {"rar5: no entry", Assemble(m5, {}), noFile},
      {"rar5: 10,001 entries", Rar5Entries(10001), {"more entries"}},
  };
  // Cut at every boundary between two files, and just after it.
  for (std::size_t i = 1; i + 1 < km5.size(); ++i) {
    cases.push_back({"rar5: cut after file " + std::to_string(i), m5.substr(0, km5[i].end), cut});
    cases.push_back({"rar5: cut one byte into the header after file " + std::to_string(i),
                     m5.substr(0, km5[i].end + 1), cut});
  }
  for (std::size_t i = 1; i + 1 < ks4.size(); ++i) {
    cases.push_back({"rar4: cut after entry " + std::to_string(i), s4.substr(0, ks4[i].end), cut});
  }
  return cases;
}

// Everything under root: relative path -> mode, kind and content.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> m;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    struct stat st;
    std::string v = lstat(it->path().c_str(), &st) == 0 ? std::to_string(st.st_mode & 07777) + ":" : "?:";
    if (it->is_symlink()) {
      v += "link:" + fs::read_symlink(it->path()).string();
      it.disable_recursion_pending();
    } else if (it->is_regular_file()) {
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      v += "file:" + ss.str();
    } else {
      v += "dir";
    }
    m[fs::relative(it->path(), root).string()] = v;
  }
  return m;
}

}  // namespace releasearchives
