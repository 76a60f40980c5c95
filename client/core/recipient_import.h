#pragma once
// Recipient imports from text files, spreadsheets and the clipboard: the candidates of each
// source, the 30000-number limit and the batch with the VerificationNumber (GBK text).
#include <cstdint>
#include <string>
#include <vector>

#include "recipient_batch.h"
#include "text_import.h"

// A send takes at most this many numbers; a larger import batch is refused.
constexpr size_t kImportLimit = 30000;
// Passing cells taken from a sheet, repeats counted.
constexpr size_t kSheetCellLimit = 30001;

// Collects the cells of a sheet (trimmed GBK texts that are mobile numbers) and gives the
// candidates: of the passing cells, the first kSheetCellLimit taken column by column and,
// within a column, row by row, then sorted ascending, each once. While reading it keeps only
// the cells that can still be among those first ones.
class SheetCandidates {
 public:
  void Add(uint32_t row, uint32_t col, const std::string& utf8Text);
  std::vector<std::string> Take();

 private:
  struct Hit {
    uint64_t key;  // column, then row: the order of the rule
    uint64_t seq;  // the order of arrival, for cells given twice
    std::string text;
  };
  static bool Before(const Hit& a, const Hit& b) { return a.key != b.key ? a.key < b.key : a.seq < b.seq; }
  std::vector<Hit> hits_;  // a heap whose top is the last of the cells kept
  uint64_t seq_ = 0;
};

// How reading a workbook for the import ended.
enum class SheetRead {
  Read,
  Unreadable,  // no file, no regular file, no workbook or a damaged one; no reader program
  TooLarge,    // over a limit of the reader: size, cells, strings, memory, processor or time
  Crashed,     // the reader ended abnormally (a workbook that breaks its parser)
};

// The candidates of a workbook's first sheet, read in the reader process; *error (when
// given) says what went wrong. Waits for that process: call it off the window thread.
SheetRead ReadSheetCandidates(const std::string& path, std::vector<std::string>* candidates,
                              std::string* error = nullptr);

// The VerificationInterval when the box is checked: a whole number of at least 1. False
// when it is not one (then nothing may be divided by it).
bool ImportInterval(const VerificationSetting& v, long long* interval);

// The progress bar's maximum for N candidates: N, or N + N div I with the box checked.
long long ImportProgressMax(size_t n, const VerificationSetting& v, long long interval);
// Whether a batch of N candidates stays within the limit (the list's entries not counted).
bool ImportWithinLimit(size_t n, const VerificationSetting& v, long long interval);

// The entries to add for SOURCE: each passing candidate as its entry, the VerificationNumber
// first (fewer candidates than the interval) or before the candidates at 0, I, 2I, ... (text
// sources: whether or not they pass; clipboard and sheet: only while the due candidate passes).
// progressSteps counts every candidate and every V.
// The candidates are moved into the entries.
Batch BuildImportBatch(std::vector<std::string> candidates, ImportSource source, const VerificationSetting& v,
                       long long interval);
