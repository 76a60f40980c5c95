#include "recipient_import.h"

#include <algorithm>
#include <set>

#include "fun_common.h"
#include "gbk.h"
#include "safe_file.h"
#include "sheet_reader.h"

void SheetCandidates::Add(uint32_t row, uint32_t col, const std::string& utf8Text) {
  const bool ascii = std::all_of(utf8Text.begin(), utf8Text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string text;
  if (ascii)
    text = TrimEntry(utf8Text);
  else if (gbk::FromUtf8(utf8Text, &text))
    text = TrimEntry(text);
  else
    return;  // a text GBK cannot hold is no number
  if (IsMobileNumber(text)) hits_.push_back({col, row, std::move(text)});
}

std::vector<std::string> SheetCandidates::Take() {
  std::stable_sort(hits_.begin(), hits_.end(),
                   [](const Hit& a, const Hit& b) { return a.col != b.col ? a.col < b.col : a.row < b.row; });
  std::set<std::string> sorted;
  for (size_t i = 0; i < hits_.size() && i < kSheetCellLimit; ++i) sorted.insert(std::move(hits_[i].text));
  hits_.clear();
  return std::vector<std::string>(sorted.begin(), sorted.end());
}

bool ReadSheetCandidates(const std::string& path, std::vector<std::string>* candidates, std::string* error) {
  SheetCandidates cells;
  if (!sheet::ReadFirstSheet(
          path, [&](uint32_t r, uint32_t c, const std::string& t) { cells.Add(r, c, t); }, error))
    return false;
  *candidates = cells.Take();
  return true;
}

bool ImportInterval(const VerificationSetting& v, long long* interval) {
  *interval = 0;
  if (!v.on) return true;
  return ParseWholeNumber(v.intervalText, interval) && *interval >= 1;
}

long long ImportProgressMax(size_t n, const VerificationSetting& v, long long interval) {
  const long long count = static_cast<long long>(n);
  return v.on && interval > 0 ? count + count / interval : count;
}

bool ImportWithinLimit(size_t n, const VerificationSetting& v, long long interval) {
  return ImportProgressMax(n, v, interval) <= static_cast<long long>(kImportLimit);
}

namespace {

bool Passes(ImportSource source, const std::string& candidate) {
  switch (source) {
    case ImportSource::TextLines:
    case ImportSource::TextNumbers:
      return !StripLineBreaks(candidate).empty();
    case ImportSource::Clipboard: return IsMobileNumber(TrimEntry(candidate));
    case ImportSource::Spreadsheet: return IsDigitString(TrimEntry(candidate));
  }
  return false;
}

}  // namespace

Batch BuildImportBatch(const std::vector<std::string>& candidates, ImportSource source, const VerificationSetting& v,
                       long long interval) {
  Batch b;
  b.entries.reserve(candidates.size() + 1);
  const long long n = static_cast<long long>(candidates.size());
  const bool on = v.on && interval > 0;
  const bool leadOnly = on && n < interval;
  const bool everyPosition = source == ImportSource::TextLines || source == ImportSource::TextNumbers;
  auto addV = [&] {
    b.entries.push_back(v.number);
    ++b.progressSteps;
  };
  if (leadOnly) addV();
  long long k = 0;
  for (long long i = 0; i < n; ++i) {
    const std::string& c = candidates[static_cast<size_t>(i)];
    const bool pass = Passes(source, c);
    if (on && !leadOnly && i == interval * k && (everyPosition || pass)) {
      addV();
      ++k;
    }
    ++b.progressSteps;
    if (pass) b.entries.push_back(StripLineBreaks(c));
  }
  return b;
}
