/*
 * Turns imported candidates into a batch. SheetCandidates gathers mobile-number cells while a
 * workbook is read, and ReadSheetCandidates maps the reader's failure to a SheetRead.
 * ImportInterval should succeed before its interval reaches ImportWithinLimit or BuildImportBatch;
 * both of those also treat an interval of 0 as the box unchecked.
 */
#include "recipient_import.h"

#include <algorithm>
#include <set>

#include "fun_common.h"
#include "fun_common_bytes.h"
#include "gbk.h"
#include "safe_file.h"
#include "sheet_reader.h"

void SheetCandidates::Add(uint32_t row, uint32_t col, const std::string& utf8Text) {
  // The key puts the column in the high 32 bits, so cells are ordered by column and then by row.
  // With the heap full, a cell that is not before the top is dropped before its text is converted.
  Hit hit{static_cast<uint64_t>(col) << 32 | row, seq_++, std::string()};
  const bool full = hits_.size() >= kSheetCellLimit;
  if (full && !Before(hit, hits_.front())) return;  // it comes after every cell kept
  const bool ascii = std::all_of(utf8Text.begin(), utf8Text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii)
    hit.text = TrimEntry(utf8Text);
  else if (gbk::FromUtf8(utf8Text, &hit.text))
    hit.text = TrimEntry(hit.text);
  else
    return;  // a text GBK cannot hold is no number
  if (!IsMobileNumber(hit.text)) return;
  // pop_heap moves the current last cell to the back, where the new one replaces it, so the size
  // stays at kSheetCellLimit.
  if (full) {
    std::pop_heap(hits_.begin(), hits_.end(), Before);
    hits_.back() = std::move(hit);
  } else {
    hits_.push_back(std::move(hit));
  }
  std::push_heap(hits_.begin(), hits_.end(), Before);
}

std::vector<std::string> SheetCandidates::Take() {
  // The set sorts by bytes and drops repeats, so the kept cells can give fewer candidates. The
  // collector is then reset.
  std::set<std::string> sorted;
  for (Hit& h : hits_) sorted.insert(std::move(h.text));
  hits_.clear();
  seq_ = 0;
  return std::vector<std::string>(sorted.begin(), sorted.end());
}

SheetRead ReadSheetCandidates(const std::string& path, std::vector<std::string>* candidates, std::string* error) {
  SheetCandidates cells;
  sheet::Failure failure = sheet::Failure::None;
  if (sheet::ReadFirstSheet(
          path, [&](uint32_t r, uint32_t c, const std::string& t) { cells.Add(r, c, t); }, error, {}, &failure)) {
    *candidates = cells.Take();
    return SheetRead::Read;
  }
  switch (failure) {
    case sheet::Failure::TooLarge: return SheetRead::TooLarge;
    case sheet::Failure::Crashed: return SheetRead::Crashed;
    // No reader program stands where the spreadsheet application was missing.
    default: return SheetRead::Unreadable;
  }
}

bool ImportInterval(const VerificationSetting& v, long long* interval) {
  *interval = 0;
  if (!v.on) return true;
  // Fails for a non-number and for 0 or less, so no caller divides by zero.
  return ParseWholeNumber(v.intervalText, interval) && *interval >= 1;
}

long long ImportProgressMax(size_t n, const VerificationSetting& v, long long interval) {
  const long long count = static_cast<long long>(n);
  return v.on && interval > 0 ? count + count / interval : count;
}

bool ImportWithinLimit(size_t n, const VerificationSetting& v, long long interval) {
  // Example: 27273 candidates with interval 10 count 27273 + 2727 = 30000 and pass.
  return ImportProgressMax(n, v, interval) <= static_cast<long long>(kImportLimit);
}

namespace {

bool Passes(ImportSource source, const std::string& candidate) {
  switch (source) {
    case ImportSource::TextLines:
    case ImportSource::TextNumbers:
      // An empty candidate also fails for the text sources, because all_of holds on an empty
      // range.
      return !std::all_of(candidate.begin(), candidate.end(), funcommon::IsLineBreak);
    case ImportSource::Clipboard: return IsMobileNumber(TrimEntry(candidate));
    case ImportSource::Spreadsheet: return IsDigitString(TrimEntry(candidate));
  }
  return false;
}

}  // namespace

Batch BuildImportBatch(std::vector<std::string> candidates, ImportSource source, const VerificationSetting& v,
                       long long interval) {
  Batch b;
  b.entries.reserve(candidates.size() + 1);
  const long long n = static_cast<long long>(candidates.size());
  const bool on = v.on && interval > 0;
  // Example: with interval 3, text candidates get V before positions 0 and 3 whether they pass or
  // not. For the clipboard, a failing candidate at a due position stops every later V.
  const bool leadOnly = on && n < interval;
  const bool everyPosition = source == ImportSource::TextLines || source == ImportSource::TextNumbers;
  auto addV = [&] {
    b.entries.push_back(v.number);
    ++b.progressSteps;
  };
  if (leadOnly) addV();
  long long k = 0;
  for (long long i = 0; i < n; ++i) {
    std::string& c = candidates[static_cast<size_t>(i)];
    const bool pass = Passes(source, c);
    if (on && !leadOnly && i == interval * k && (everyPosition || pass)) {
      addV();
      ++k;
    }
    ++b.progressSteps;
    // A failing candidate still counts a progress step. Passing ones are moved in with their line
    // breaks stripped.
    if (pass) b.entries.push_back(StripLineBreaks(std::move(c)));
  }
  return b;
}
