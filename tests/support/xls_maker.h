/*
 * Builds an .xls file in memory as a string. WorkbookStream assembles the BIFF8 records: a globals
 * part, then one part per sheet. XlsBook wraps that stream in a compound file of 512-byte sectors
 * holding the header, the stream's sectors, one directory sector and the allocation table. The low
 * helpers append little-endian integers and type-length-body records to a string. A sheet's offset
 * is only known once the globals are complete, so each per-sheet globals record gets a placeholder
 * that is patched as its sheet is appended.
 */
#pragma once
// Writes small .xls workbooks for tests: a compound file holding one BIFF8 "Workbook" stream
// whose sheets declare any dimensions and hold numbers.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

struct XlsSheet {
  uint32_t rows = 0;  // the dimensions the sheet declares
  uint16_t cols = 0;
  struct Number {
    uint16_t row, col;
    double value;
  };
  std::vector<Number> numbers;
};

namespace xls_detail {

// Only the low 16 bits of v are written, low byte first.
inline void U16(std::string* o, uint32_t v) {
  o->push_back(static_cast<char>(v & 0xff));
  o->push_back(static_cast<char>((v >> 8) & 0xff));
}
inline void U32(std::string* o, uint32_t v) {
  U16(o, v & 0xffff);
  U16(o, v >> 16);
}
// A record is its type, its body's length and then the body, so a body must fit in 16 bits of
// length.
inline void Record(std::string* o, uint16_t type, const std::string& body) {
  U16(o, type);
  U16(o, static_cast<uint32_t>(body.size()));
  *o += body;
}
inline std::string Hex(const char* hex) {
  std::string out;
  // Each byte is read from two hex digits, so "b004" gives two bytes; a trailing odd digit is
  // dropped.
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) out.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  return out;
}
inline void Bof(std::string* o, uint16_t kind) {
  std::string b;
  U16(&b, 0x0600);
  U16(&b, kind);
  b += Hex("bb0dcc070000000006000000");
  Record(o, 0x0809, b);
}

// The BIFF8 stream: globals with one BOUNDSHEET per sheet, then the sheets.
inline std::string WorkbookStream(const std::vector<XlsSheet>& sheets) {
  std::string globals;
  Bof(&globals, 0x0005);
  Record(&globals, 0x0042, Hex("b004"));  // CODEPAGE: UTF-16
  Record(&globals, 0x0031, Hex("c8000000ff7f90010000000001000500417269616c"));  // FONT Arial
  Record(&globals, 0x041e, Hex("a40007000047656e6572616c"));                     // FORMAT 164 General
  // These sixteen identical records come first, so the record after them has index 16, the one
  // every number cell names.
  for (int i = 0; i < 16; ++i) Record(&globals, 0x00e0, Hex("0000a400f5ff200000f40000000000000000c020"));
  Record(&globals, 0x00e0, Hex("0000a4000100200000f80000000000000000c020"));  // the cells' XF, 16
  std::vector<size_t> offsetAt;
  for (size_t i = 0; i < sheets.size(); ++i) {
    // The body of the record about to be written begins four bytes past the current end, after its
    // type and length; its first four bytes are patched once the sheet's offset is known.
    offsetAt.push_back(globals.size() + 4);
    const std::string name = "S" + std::to_string(i + 1);
    // The body is four placeholder bytes, two zero bytes, the name's length in one byte, a zero
    // byte and the name: S1 for the first sheet, S2 for the second.
    std::string b(4, '\0');
    b += std::string("\0\0", 2);
    b.push_back(static_cast<char>(name.size()));
    b.push_back('\0');
    b += name;
    Record(&globals, 0x0085, b);
  }
  Record(&globals, 0x000a, "");
  std::string out = globals;
  for (size_t i = 0; i < sheets.size(); ++i) {
    // The sheet starts where out ends now. Its placeholder has the same position in out as in
    // globals, because out began as a copy of globals.
    const uint32_t at = static_cast<uint32_t>(out.size());
    for (int k = 0; k < 4; ++k) out[offsetAt[i] + k] = static_cast<char>((at >> (8 * k)) & 0xff);
    Bof(&out, 0x0010);
    std::string d;
    U32(&d, 0);
    // First row 0 and the row count, then first column 0, the column count and a zero.
    U32(&d, sheets[i].rows);
    U16(&d, 0);
    U16(&d, sheets[i].cols);
    U16(&d, 0);
    Record(&out, 0x0200, d);
    for (const XlsSheet::Number& n : sheets[i].numbers) {
      std::string c;
      U16(&c, n.row);
      U16(&c, n.col);
      // The index of the last record written at the top of the globals.
      U16(&c, 16);
      char v[8];
      // The double's eight bytes, in the order the host holds them.
      std::memcpy(v, &n.value, 8);
      c.append(v, 8);
      Record(&out, 0x0203, c);
    }
    Record(&out, 0x000a, "");
  }
  return out;
}

}  // namespace xls_detail

// A compound file (512-byte sectors) whose one stream "Workbook" holds the sheets.
inline std::string XlsBook(const std::vector<XlsSheet>& sheets) {
  using namespace xls_detail;
  std::string stream = WorkbookStream(sheets);
  // Padding to 4096 bytes, the cutoff also written into the header, makes the stream live in
  // ordinary sectors.
  if (stream.size() < 4096) stream.resize(4096, '\0');  // no mini stream
  const uint32_t size = static_cast<uint32_t>(stream.size());
  // size keeps the length before sector padding for the directory entry; 5000 bytes, for example,
  // become 5120 bytes, ten sectors.
  stream.resize((stream.size() + 511) / 512 * 512, '\0');
  const uint32_t data = static_cast<uint32_t>(stream.size() / 512);
  // Each FAT sector holds 128 entries and must cover the data sectors, the directory sector and
  // the FAT sectors themselves. With 200 data sectors, one FAT sector would need 202 entries, so
  // two are used (203 of 256).
  uint32_t fat = 1;
  while ((data + 1 + fat) > fat * 128) ++fat;
  const uint32_t dirSector = data;
  const uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD;

  // The header takes exactly 512 bytes, and sector numbers count from the end of it.
  std::string h = Hex("d0cf11e0a1b11ae1");
  h += std::string(16, '\0');
  U16(&h, 0x003e);
  U16(&h, 0x0003);
  U16(&h, 0xfffe);
  U16(&h, 9);
  U16(&h, 6);
  h += std::string(6, '\0');
  U32(&h, 0);
  U32(&h, fat);
  U32(&h, dirSector);
  U32(&h, 0);
  U32(&h, 4096);
  U32(&h, kEnd);
  U32(&h, 0);
  U32(&h, kEnd);
  U32(&h, 0);
  // The FAT sectors follow the directory sector; the other slots of the 109 stay free, so at most
  // 109 FAT sectors can be listed here.
  for (uint32_t i = 0; i < 109; ++i) U32(&h, i < fat ? dirSector + 1 + i : kFree);

  std::string dir;
  // Each entry takes 128 bytes. It holds the name widened to UTF-16 with a terminator inside 64
  // bytes and its byte count (18 for Workbook), then the type, a flag set for non-empty types, two
  // free sibling links and the child. After those come 36 zero bytes, the start sector and the
  // size.
  auto entry = [&](const std::string& name, uint8_t type, uint32_t child, uint32_t start, uint32_t bytes) {
    std::string e;
    for (char ch : name) U16(&e, static_cast<unsigned char>(ch));
    if (!name.empty()) U16(&e, 0);
    const uint32_t nameBytes = static_cast<uint32_t>(e.size());
    e.resize(64, '\0');
    U16(&e, nameBytes);
    e.push_back(static_cast<char>(type));
    e.push_back(static_cast<char>(type ? 1 : 0));
    U32(&e, kFree);
    U32(&e, kFree);
    U32(&e, child);
    e += std::string(36, '\0');
    U32(&e, start);
    U32(&e, bytes);
    U32(&e, 0);
    dir += e;
  };
  // The root's child is entry 1, the stream starting at sector 0; the two empty entries fill the
  // directory's one sector.
  entry("Root Entry", 5, 1, kEnd, 0);
  entry("Workbook", 2, kFree, 0, size);
  entry("", 0, kFree, kFree, 0);
  entry("", 0, kFree, kFree, 0);

  std::string table;
  // The data sectors are chained in order, and the last one ends the chain.
  for (uint32_t i = 0; i < data; ++i) U32(&table, i + 1 < data ? i + 1 : kEnd);
  U32(&table, kEnd);  // the directory
  for (uint32_t i = 0; i < fat; ++i) U32(&table, kFatSect);
  // Unused entries get 0xff bytes, which read as kFree.
  table.resize(fat * 512, '\xff');
  return h + stream + dir + table;
}

}  // namespace testsupport
