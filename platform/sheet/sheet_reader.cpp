#include "sheet_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <freexl.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "xlsx_reader.h"

namespace sheet {
namespace {

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// An open descriptor, closed on leaving.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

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

bool ReadXls(int fd, const CellVisitor& visit, std::string* error, const Limits& limits) {
  // FreeXL opens by name; the descriptor's name is the very file checked above.
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  const void* h = nullptr;
  if (freexl_open(name.c_str(), &h) != FREEXL_OK) {
    if (h) freexl_close(h);
    return Fail(error, "not a readable .xls workbook");
  }
  struct Closer {
    const void* h;
    ~Closer() { freexl_close(h); }
  } closer{h};
  unsigned int info = 0;
  if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
    return Fail(error, "the workbook is protected by a password");
  unsigned int sheets = 0;
  if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
    return Fail(error, "the workbook holds no sheet");
  if (freexl_select_active_worksheet(h, 0) != FREEXL_OK) return Fail(error, "the first sheet cannot be read");
  unsigned int rows = 0;
  unsigned short cols = 0;
  if (freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK)
    return Fail(error, "the first sheet cannot be read");
  if (static_cast<uint64_t>(rows) * cols > limits.maxCells) return Fail(error, "the sheet is too large");
  for (unsigned short c = 0; c < cols; ++c) {
    for (unsigned int r = 0; r < rows; ++r) {
      FreeXL_CellValue cell;
      if (freexl_get_cell_value(h, r, c, &cell) != FREEXL_OK) return Fail(error, "a cell cannot be read");
      switch (cell.type) {
        case FREEXL_CELL_INT: visit(r, c, std::to_string(cell.value.int_value)); break;
        case FREEXL_CELL_DOUBLE: visit(r, c, NumberText(cell.value.double_value)); break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          if (cell.value.text_value && *cell.value.text_value) visit(r, c, cell.value.text_value);
          break;
        default: break;
      }
    }
  }
  return true;
}

}  // namespace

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
  if (value == std::floor(value) && std::fabs(value) < 1e15)
    r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
  else
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  return std::string(buf, r.ptr);
}

bool ReadFirstSheet(const std::string& path, const CellVisitor& visit, std::string* error, const Limits& limits) {
  Fd f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (f.fd < 0) return Fail(error, std::string("cannot open the file: ") + std::strerror(errno));
  struct stat st;
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return Fail(error, "not a regular file");
  std::string head;
  if (!ReadAll(f.fd, std::min<uint64_t>(8, static_cast<uint64_t>(st.st_size)), &head))
    return Fail(error, "cannot read the file");
  switch (Sniff(head)) {
    case Kind::Xls: return ReadXls(f.fd, visit, error, limits);
    case Kind::Xlsx: {
      if (static_cast<uint64_t>(st.st_size) > limits.maxFileBytes) return Fail(error, "the file is too large");
      std::string bytes;
      if (!ReadAll(f.fd, static_cast<uint64_t>(st.st_size), &bytes)) return Fail(error, "cannot read the file");
      return ReadXlsx(bytes, visit, error, limits);
    }
    case Kind::Unknown: break;
  }
  return Fail(error, "not a spreadsheet");
}

}  // namespace sheet
