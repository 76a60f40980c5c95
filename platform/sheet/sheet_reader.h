#pragma once
// Reads the cells of a workbook's first sheet in a child process (the program "sheetreader"
// beside the calling program): FreeXL for .xls, our own reader (libarchive, libxml2) for
// .xlsx, chosen by the file's first bytes. The child runs under limits on its memory, CPU and
// wall time; its cells come back over a pipe in frames that the parent checks.
#include <cstdint>
#include <functional>
#include <string>

namespace sheet {

struct Limits {
  // What the file may hold (kept by the child; the cell and text totals also by the parent).
  // A contact list is far smaller; what these admit reads in a few seconds.
  uint64_t maxFileBytes = 256ull << 20;       // the workbook file
  uint32_t maxEntries = 10000;                // zip entries of an .xlsx
  uint64_t maxPartBytes = 256ull << 20;       // uncompressed bytes of one part
  uint64_t maxSmallPartsBytes = 32ull << 20;  // the relations and workbook parts together
  uint64_t maxCells = 4ull << 20;             // cells of the sheet: a million rows of four
  uint64_t maxStrings = 2ull << 20;           // shared strings
  uint64_t maxStringBytes = 64ull << 20;      // their text together
  uint64_t maxTextBytes = 256ull << 20;       // the text of all cells handed back
  // The child process: room for what the caps admit, and a bound for what they cannot see
  // before the parser has spent it (FreeXL makes every declared cell of every sheet at once).
  uint64_t memoryBytes = 512ull << 20;  // its address space
  uint32_t cpuSeconds = 10;             // its processor time: what bounds its work
  // From its start to its end, on the clock: for a reader that waits instead of working. Far
  // above cpuSeconds, since a busy machine stretches a read that the caps admit.
  uint32_t wallSeconds = 60;
};

// Why a read failed.
enum class Failure : uint8_t {
  None = 0,
  Unreadable = 1,  // the file cannot be opened or read, or is no regular file
  NotSheet = 2,    // no workbook of either kind, or a damaged one
  TooLarge = 3,    // over a limit of the file, or of the child's memory, processor or wall time
  Crashed = 4,     // the child ended abnormally or sent damaged frames
  NoReader = 5,    // the reader program cannot be started
};

// A non-empty cell: row and column from 0, and its text as the file gives it (UTF-8). A
// number stored as a number reads in full ("13912345678"), with up to 15 significant digits
// for a fraction.
using CellVisitor = std::function<void(uint32_t row, uint32_t col, const std::string& text)>;

// Visits every non-empty cell of the first sheet, in the file's order. Regular files only;
// false (with *error and *failure set) for a file that cannot be opened, is no workbook, is
// damaged, exceeds a limit or ends the child. Cells visited before a failure stay visited.
// Waits for the child: call it off the window thread.
bool ReadFirstSheet(const std::string& path, const CellVisitor& visit, std::string* error,
                    const Limits& limits = {}, Failure* failure = nullptr);

// The reader program: "sheetreader" in the folder of the calling program's executable (empty
// when that folder cannot be read: a read then fails), or the one set here by its full path
// (tests, whose programs live elsewhere). Set it before reading.
std::string ReaderProgram();
void SetReaderProgram(const std::string& path);

}  // namespace sheet
