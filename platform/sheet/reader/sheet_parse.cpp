/*
 * Checks that the descriptor is a regular file within the size limit, picks the parser from the
 * file's first bytes, and runs it on the first sheet. ParseFirstSheet wraps the caller's sink in a
 * counting sink, so the .xls path through FreeXL and the .xlsx path, which first reads the whole
 * file into memory, share one set of checks on position, cell text, cell count and total text.
 * Each failure goes through Set, which keeps only the first one recorded.
 */
#include "sheet_parse.h"

#include <sys/stat.h>
#include <unistd.h>

#include <freexl.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "sheet_frames.h"
#include "xlsx_reader.h"

namespace sheet {
namespace {

// Only the first failure is kept, so a later Bad or Over (say, one a parser adds after a sink has
// already failed) leaves the first text in place. It always returns false, so callers can return
// its result directly; a null error is allowed.
bool Set(ParseError* error, Failure kind, const std::string& text) {
  if (error && error->kind == Failure::None) *error = {kind, text};
  return false;
}

// Reads from offset zero with pread, which leaves the descriptor's own offset alone, so the 8-byte
// head and then the whole file can both be read from the start. If the file ends early, pread
// returns 0 and the read fails rather than leaving zero bytes in the string.
bool ReadAll(int fd, uint64_t size, std::string* out) {
  out->resize(size);
  uint64_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(fd, &(*out)[got], size - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<uint64_t>(n);
  }
  return true;
}

bool ReadXls(int fd, const CellSink& sink, ParseError* error, const Limits& limits) {
  // FreeXL opens by name; the descriptor's name is the very file checked above.
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  const void* h = nullptr;
  const int rc = freexl_open(name.c_str(), &h);
  // A failed open may still have produced a handle, and Closer is not in place yet, so it is
  // closed here.
  if (rc != FREEXL_OK) {
    if (h) freexl_close(h);
    if (rc == FREEXL_INSUFFICIENT_MEMORY) return Over(error, "the workbook needs too much memory");
    return Bad(error, "not a readable .xls workbook");
  }
  // Closes the handle on every return below, including when a sink stops the walk.
  struct Closer {
    const void* h;
    ~Closer() { freexl_close(h); }
  } closer{h};
  unsigned int info = 0;
  if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
    return Bad(error, "the workbook is protected by a password");
  unsigned int sheets = 0;
  if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
    return Bad(error, "the workbook holds no sheet");
  if (freexl_select_active_worksheet(h, 0) != FREEXL_OK) return Bad(error, "the first sheet cannot be read");
  unsigned int rows = 0;
  unsigned short cols = 0;
  if (freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK) return Bad(error, "the first sheet cannot be read");
  // Checked in 64 bits before any cell is read, so the product cannot wrap: 100000 rows by 256
  // columns is 25.6 million cells, compared against maxCells.
  if (static_cast<uint64_t>(rows) * cols > limits.maxCells) return Over(error, "the sheet is too large");
  // The outer loop is over columns, so the sink gets the cells down each column in turn.
  for (unsigned short c = 0; c < cols; ++c) {
    for (unsigned int r = 0; r < rows; ++r) {
      FreeXL_CellValue cell;
      if (freexl_get_cell_value(h, r, c, &cell) != FREEXL_OK) return Bad(error, "a cell cannot be read");
      bool ok = true;
      switch (cell.type) {
        case FREEXL_CELL_INT: ok = sink(r, c, std::to_string(cell.value.int_value)); break;
        case FREEXL_CELL_DOUBLE: {
          const std::string text = NumberText(cell.value.double_value);
          // NumberText returns empty text for infinities and NaN, and such cells are skipped like
          // empty text cells.
          if (!text.empty()) ok = sink(r, c, text);
          break;
        }
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          if (cell.value.text_value && *cell.value.text_value) ok = sink(r, c, cell.value.text_value);
          break;
        default: break;
      }
      if (!ok) return false;
    }
  }
  return true;
}

}  // namespace

bool Bad(ParseError* error, const std::string& text) { return Set(error, Failure::NotSheet, text); }
bool Over(ParseError* error, const std::string& text) { return Set(error, Failure::TooLarge, text); }

Kind Sniff(const std::string& head) {
  static const char kOle[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  if (head.size() >= 8 && std::memcmp(head.data(), kOle, 8) == 0) return Kind::Xls;
  if (head.size() >= 4 && std::memcmp(head.data(), "PK\x03\x04", 4) == 0) return Kind::Xlsx;
  return Kind::Unknown;
}

std::string NumberText(double value) {
  if (!std::isfinite(value)) return std::string();
  char buf[64];
  std::to_chars_result r;
  // A whole value under 1e15 prints as an integer (3.0 gives "3"). Any other value uses 15
  // significant digits, so 0.1+0.2 prints as "0.3".
  if (value == std::floor(value) && std::fabs(value) < 1e15)
    r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
  else
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  return std::string(buf, r.ptr);
}

bool ParseFirstSheet(int fd, const CellSink& sink, ParseError* error, const Limits& limits) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Set(error, Failure::Unreadable, "not a regular file");
  if (static_cast<uint64_t>(st.st_size) > limits.maxFileBytes) return Over(error, "the file is too large");
  std::string head;
  if (!ReadAll(fd, std::min<uint64_t>(8, static_cast<uint64_t>(st.st_size)), &head))
    return Set(error, Failure::Unreadable, "cannot read the file");

  // Every cell handed on counts toward the totals, whatever the kind.
  uint64_t cells = 0, text = 0;
  // Each cell is checked before it is passed on: its position, its own text size, the running cell
  // count and the running text total.
  const CellSink counted = [&](uint32_t row, uint32_t col, const std::string& t) {
    if (row >= kMaxRows || col >= kMaxCols) return Bad(error, "a cell lies outside the sheet");
    if (t.size() > kMaxCellText) return Over(error, "a cell is too large");
    if (++cells > limits.maxCells) return Over(error, "the sheet is too large");
    text += t.size();
    if (text > limits.maxTextBytes) return Over(error, "the sheet holds too much text");
    return sink(row, col, t);
  };
  switch (Sniff(head)) {
    case Kind::Xls: return ReadXls(fd, counted, error, limits);
    case Kind::Xlsx: {
      std::string bytes;
      if (!ReadAll(fd, static_cast<uint64_t>(st.st_size), &bytes))
        return Set(error, Failure::Unreadable, "cannot read the file");
      return ReadXlsx(bytes, counted, error, limits);
    }
    case Kind::Unknown: break;
  }
  return Bad(error, "not a spreadsheet");
}

}  // namespace sheet
