#pragma once
// Reads the cells of a workbook's first sheet: FreeXL for .xls, our own reader (libarchive,
// libxml2) for .xlsx, chosen by the file's first bytes.
#include <cstdint>
#include <functional>
#include <string>

namespace sheet {

enum class Kind { Unknown, Xls, Xlsx };

// The kind the first bytes of a file announce.
Kind Sniff(const std::string& head);

struct Limits {
  uint64_t maxFileBytes = 256ull << 20;   // an .xlsx is read whole
  uint32_t maxEntries = 10000;            // zip entries
  uint64_t maxPartBytes = 512ull << 20;   // uncompressed bytes of one part
  uint64_t maxCells = 16ull << 20;        // cells of the sheet (and shared strings)
};

// A non-empty cell: row and column from 0, and its text as the file gives it (UTF-8). A
// number stored as a number reads in full ("13912345678"), with up to 15 significant digits
// for a fraction.
using CellVisitor = std::function<void(uint32_t row, uint32_t col, const std::string& text)>;

// Visits every non-empty cell of the first sheet, in the file's order. Regular files only;
// false (with *error set) for a file that cannot be opened, is no workbook, is damaged or
// exceeds the limits. Cells visited before a failure stay visited.
bool ReadFirstSheet(const std::string& path, const CellVisitor& visit, std::string* error,
                    const Limits& limits = {});

// The text a numeric cell shows.
std::string NumberText(double value);

}  // namespace sheet
