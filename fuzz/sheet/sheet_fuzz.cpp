// libFuzzer target for the workbook reader. Each input is taken as what a reader process
// could send (the decoder must refuse it or take it within its totals), and then by its kind:
// an .xlsx is parsed here under the sanitizers, an .xls is read through the reader process,
// which must come back with cells within the sheet or with a failure of a known kind.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sheet_frames.h"
#include "sheet_parse.h"
#include "sheet_reader.h"
#include "xlsx_reader.h"

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "workbook reader promise broken: %s\n", what);
  std::abort();
}

sheet::Limits SmallLimits() {
  sheet::Limits l;
  l.maxCells = 100000;
  l.maxTextBytes = 1 << 20;
  l.maxStrings = 100000;
  l.maxStringBytes = 1 << 20;
  l.maxPartBytes = 8 << 20;
  l.maxSmallPartsBytes = 4 << 20;
  l.memoryBytes = 256ull << 20;
  l.cpuSeconds = 5;
  l.wallSeconds = 10;
  return l;
}

void CheckCell(uint32_t row, uint32_t col, const std::string& text) {
  if (row >= sheet::kMaxRows || col >= sheet::kMaxCols) Broken("a cell outside the sheet");
  if (text.empty() || text.size() > sheet::kMaxCellText) Broken("a cell of a wrong size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string scratch = [] {
    const char* base = std::getenv("FUZZ_SCRATCH");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/sheet-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    sheet::SetReaderProgram(SHEET_FUZZ_READER);
    return tmpl;
  }();
  const sheet::Limits limits = SmallLimits();
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // 1. As a reader's output.
  sheet::FrameDecoder decoder(limits);
  uint64_t cells = 0;
  const bool taken = decoder.Feed(bytes.data(), bytes.size(), [&](uint32_t r, uint32_t c, const std::string& t) {
    CheckCell(r, c, t);
    ++cells;
  });
  if (cells > limits.maxCells) Broken("more cells than the limit decoded");
  if (taken && decoder.Ended() && decoder.EndFailure() == sheet::Failure::Crashed) Broken("a crash claimed");

  // 2. As an .xlsx, here.
  const sheet::Kind kind = sheet::Sniff(bytes);
  if (kind == sheet::Kind::Xlsx) {
    sheet::ParseError error;
    uint64_t xlsxCells = 0;
    const bool ok = sheet::ReadXlsx(
        bytes,
        [&](uint32_t r, uint32_t c, const std::string& t) {
          CheckCell(r, c, t);
          ++xlsxCells;
          return true;
        },
        &error, limits);
    if (!ok && error.kind == sheet::Failure::None) Broken("a failure of no kind");
    if (ok && error.kind != sheet::Failure::None) Broken("a success with a failure");
  }

  // 3. An .xls through the reader process: FreeXL meets it only there.
  if (kind == sheet::Kind::Xls) {
    const std::string path = scratch + "/book";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    std::string error;
    sheet::Failure failure = sheet::Failure::None;
    uint64_t got = 0;
    const bool ok = sheet::ReadFirstSheet(
        path,
        [&](uint32_t r, uint32_t c, const std::string& t) {
          CheckCell(r, c, t);
          ++got;
        },
        &error, limits, &failure);
    if (ok != (failure == sheet::Failure::None)) Broken("an outcome and its failure disagree");
    if (got > limits.maxCells) Broken("more cells than the limit read");
    if (failure == sheet::Failure::Unreadable) Broken("a regular file called unreadable");
  }
  return 0;
}
