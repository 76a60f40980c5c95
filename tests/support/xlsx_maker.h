#pragma once
// Writes .xlsx packages for tests (libarchive): a zip of parts, each given whole or as a head,
// a unit repeated many times and a tail, so that a part of gigabytes costs no memory here.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ZipPart {
  std::string name;
  std::string head;
  std::string unit = {};
  uint64_t repeat = 0;
  std::string tail = {};
};

// A zip (deflated) of PARTS at PATH; false when it cannot be written.
inline bool WriteZip(const std::string& path, const std::vector<ZipPart>& parts) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_set_options(a, "zip:compression=deflate,zip:compression-level=1");  // fast: the parts are runs
  bool ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
  for (const ZipPart& p : parts) {
    if (!ok) break;
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, p.name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(p.head.size() + p.unit.size() * p.repeat + p.tail.size()));
    ok = archive_write_header(a, e) == ARCHIVE_OK;
    auto put = [&](const std::string& s) {
      if (ok && !s.empty()) ok = archive_write_data(a, s.data(), s.size()) == static_cast<la_ssize_t>(s.size());
    };
    put(p.head);
    if (p.repeat) {
      // The unit in chunks of about 1 MiB.
      const uint64_t perChunk = std::max<uint64_t>(1, (1u << 20) / std::max<size_t>(1, p.unit.size()));
      std::string chunk;
      for (uint64_t i = 0; i < std::min(perChunk, p.repeat); ++i) chunk += p.unit;
      uint64_t left = p.repeat;
      while (ok && left >= perChunk) {
        put(chunk);
        left -= perChunk;
      }
      for (; ok && left > 0; --left) put(p.unit);
    }
    put(p.tail);
    archive_entry_free(e);
  }
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok;
}

constexpr char kSheetHead[] =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
constexpr char kSheetTail[] = "</sheetData></worksheet>";

inline std::string Worksheet(const std::string& data) { return kSheetHead + data + kSheetTail; }

// A worksheet part holding DATA (the content of <sheetData>), then UNIT REPEAT times.
inline ZipPart SheetPart(const std::string& data, const std::string& unit = "", uint64_t repeat = 0,
                         const std::string& name = "xl/worksheets/sheet1.xml") {
  return {name, kSheetHead + data, unit, repeat, kSheetTail};
}

// The shared strings part: CONTENT (within <sst>), then UNIT REPEAT times.
inline ZipPart SharedPart(const std::string& content, const std::string& unit = "", uint64_t repeat = 0) {
  return {"xl/sharedStrings.xml", "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + content,
          unit, repeat, "</sst>"};
}

// The parts of a workbook whose first sheet (listed before another one, which is not to be
// read) is SHEET, found through the relation target SHEETTARGET, with the shared strings
// SHARED when it has a name.
inline std::vector<ZipPart> BookParts(ZipPart sheet, ZipPart shared = {},
                                      const std::string& sheetTarget = "worksheets/sheet1.xml") {
  std::vector<ZipPart> parts = {
      {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
      {"_rels/.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
       "<sheet name=\"first\" sheetId=\"2\" r:id=\"rId7\"/><sheet name=\"other\" sheetId=\"1\" r:id=\"rId1\"/>"
       "</sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
       "worksheet\" Target=\"worksheets/other.xml\"/>"
       "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
       "worksheet\" Target=\"" + sheetTarget + "\"/>"
       "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
       "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/worksheets/other.xml", Worksheet("<row r=\"1\"><c r=\"A1\"><v>13000000000</v></c></row>")},
  };
  parts.push_back(std::move(sheet));
  if (!shared.name.empty()) parts.insert(parts.begin() + 1, std::move(shared));
  return parts;
}

}  // namespace testsupport
