// Import logic: candidates of each source, the 30000 limit, the VerificationNumber in both
// insertion variants, the spreadsheet rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recipient_import.h"

namespace {

using Entries = std::vector<std::string>;

std::string Number(int i) { return std::to_string(13900000000LL + i); }

Entries Numbers(int n, int from = 0) {
  Entries out;
  for (int i = 0; i < n; ++i) out.push_back(Number(from + i));
  return out;
}

VerificationSetting On(const char* interval, const char* number = "13800000000") {
  VerificationSetting v;
  v.on = true;
  v.number = number;
  v.intervalText = interval;
  return v;
}

std::vector<size_t> PositionsOf(const Entries& entries, const std::string& v) {
  std::vector<size_t> at;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i] == v) at.push_back(i);
  return at;
}

Entries Added(const std::string& text, ImportSource source) {
  const Entries c = source == ImportSource::TextLines ? TextLineCandidates(text) : NumberCandidates(text);
  return BuildImportBatch(c, source, VerificationSetting{}, 0).entries;
}

TEST(RecipientImport, TextFilesSplitAlikeWhateverTheirLineEnds) {
  const std::string m = "13912345678";
  struct Case {
    const char* name;
    std::string text;
    Entries lines;
    Entries numbers;
  } cases[] = {
      {"CR LF", m + "\r\nabc\r\n\r\n" + m + "\r\n", {m, "abc"}, {m}},
      {"LF", m + "\nabc\n\n" + m + "\n", {m, "abc"}, {m}},
      {"CR", m + "\rabc\r\r" + m + "\r", {m, "abc"}, {m}},
      {"mixed, no final line end", m + "\nabc\r\n\r" + m, {m, "abc"}, {m}},
      {"spaces around a number are kept", " " + m + " \r\n", {" " + m + " "}, {m}},
      {"blank lines and a blank end", "\n\n  \n", {}, {}},
      {"empty file", "", {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(Added(k.text, ImportSource::TextLines), k.lines);
    EXPECT_EQ(Added(k.text, ImportSource::TextNumbers), k.numbers);
  }
  // A final line end gives no blank candidate, so it cannot push a file over the limit.
  std::string file;
  for (const std::string& n : Numbers(30000)) file += n + "\n";
  EXPECT_EQ(TextLineCandidates(file).size(), 30000u);
}

TEST(RecipientImport, LimitTable) {
  struct Case {
    size_t n;
    const char* interval;  // null: the box is unchecked
    bool within;
    long long maximum;
  } cases[] = {
      {30000, nullptr, true, 30000}, {30001, nullptr, false, 30001}, {29703, "100", true, 30000},
      {29704, "100", false, 30001},  {0, "100", true, 0},             {150, "100", true, 151},
      {29999, "30000", true, 29999}, {30000, "1", false, 60000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.n) + " / " + (k.interval ? k.interval : "off"));
    const VerificationSetting v = k.interval ? On(k.interval) : VerificationSetting{};
    long long interval = -1;
    ASSERT_TRUE(ImportInterval(v, &interval));
    EXPECT_EQ(ImportWithinLimit(k.n, v, interval), k.within);
    EXPECT_EQ(ImportProgressMax(k.n, v, interval), k.maximum);
  }
  for (const char* bad : {"0", "", "abc", "1百", "-100", "99999999999"}) {
    SCOPED_TRACE(bad);
    long long interval = 7;
    EXPECT_FALSE(ImportInterval(On(bad), &interval));
  }
  long long interval = 7;
  EXPECT_TRUE(ImportInterval(VerificationSetting{}, &interval));  // unchecked: never read
}

TEST(RecipientImport, VerificationNumberInBothVariants) {
  const std::string v = "13800000000";
  struct Case {
    const char* name;
    ImportSource source;
    Entries candidates;
    const char* interval;
    std::vector<size_t> vAt;
    size_t entries;
    int steps;
  };
  Entries lines150 = Numbers(150);
  Entries clip250 = Numbers(250);
  Entries clipFailAt100 = clip250;
  clipFailAt100[100] = "14312345678";  // found by extraction, not a mobile number
  Entries textBlankAt100 = clip250;
  textBlankAt100[100] = "\n";
  const std::vector<Case> cases = {
      {"150 numbers: V before the 1st and the 101st", ImportSource::TextNumbers, lines150, "100", {0, 101}, 152, 152},
      {"fewer than the interval: V first", ImportSource::Clipboard, Numbers(5), "100", {0}, 6, 6},
      {"no candidates: V alone", ImportSource::Clipboard, {}, "100", {0}, 1, 1},
      {"clipboard: a due candidate that fails stops V", ImportSource::Clipboard, clipFailAt100, "100", {0}, 250, 251},
      {"text: V stands at a due position whether or not it passes", ImportSource::TextLines, textBlankAt100, "100",
       {0, 101, 201}, 252, 253},
      {"sheet: as the clipboard", ImportSource::Spreadsheet, clip250, "100", {0, 101, 202}, 253, 253},
      {"sheet: a candidate that is no digit string fails", ImportSource::Spreadsheet, {"14,12345678", Number(1)}, "1",
       {}, 1, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    long long interval = 0;
    ASSERT_TRUE(ImportInterval(On(k.interval), &interval));
    const Batch b = BuildImportBatch(k.candidates, k.source, On(k.interval), interval);
    EXPECT_EQ(PositionsOf(b.entries, v), k.vAt);
    EXPECT_EQ(b.entries.size(), k.entries);
    EXPECT_EQ(b.progressSteps, k.steps);
  }
  // At the limit: 29703 candidates take 298 copies of V (the maximum stays 30000).
  const Batch full = BuildImportBatch(Numbers(29703), ImportSource::TextNumbers, On("100"), 100);
  EXPECT_EQ(PositionsOf(full.entries, v).size(), 298u);
  EXPECT_EQ(full.entries.size(), 30001u);
}

TEST(RecipientImport, EntriesOfEachSource) {
  const Entries candidates = {" 13912345678 ", "1391234567\r\n", "14312345678", "abc"};
  struct Case {
    ImportSource source;
    Entries entries;
  } cases[] = {
      {ImportSource::TextLines, {" 13912345678 ", "1391234567", "14312345678", "abc"}},
      {ImportSource::TextNumbers, {" 13912345678 ", "1391234567", "14312345678", "abc"}},
      {ImportSource::Clipboard, {" 13912345678 "}},
      {ImportSource::Spreadsheet, {" 13912345678 ", "1391234567", "14312345678"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.source));
    const Batch b = BuildImportBatch(candidates, k.source, VerificationSetting{}, 0);
    EXPECT_EQ(b.entries, k.entries);
    EXPECT_EQ(b.progressSteps, 4);
  }
}

TEST(RecipientImport, SheetRuleColumnByColumnSortedUnique) {
  SheetCandidates s;
  // Column C (2) from row 5 down, then column A (0); out of order and off A1.
  s.Add(9, 2, "13912345672");
  s.Add(4, 2, " 13912345671 ");
  s.Add(5, 0, "13912345673");
  s.Add(6, 0, "13912345671");
  s.Add(7, 0, "abc");
  s.Add(8, 0, "14312345678");
  s.Add(0, 1, "１３９１２３４５６７８");  // full-width digits are no number
  EXPECT_EQ(s.Take(), (Entries{"13912345671", "13912345672", "13912345673"}));

  // Past 30001 passing cells (repeats counted) reading stops, column by column.
  SheetCandidates big;
  for (int r = 0; r < 30000; ++r) big.Add(static_cast<uint32_t>(r), 0, Number(r));
  big.Add(0, 1, Number(50000));  // the 30001st cell: taken
  big.Add(1, 1, Number(50001));  // the 30002nd: not
  big.Add(5, 0, Number(5));      // a repeat in column A, counted
  Entries got = big.Take();
  EXPECT_EQ(got.size(), 30000u);
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  EXPECT_EQ(std::count(got.begin(), got.end(), Number(50001)), 0);
  EXPECT_EQ(std::count(got.begin(), got.end(), Number(50000)), 0);  // pushed out by the repeat
  SheetCandidates many;
  for (int r = 0; r < 30005; ++r) many.Add(static_cast<uint32_t>(r), 3, Number(r));
  EXPECT_EQ(many.Take().size(), 30001u);  // over the limit: the import refuses it
}

TEST(RecipientImport, SheetFixtures) {
  const Entries expected = {"13712345678", "13812345678", "13912345678", "15012345678", "18612345678"};
  for (const char* name : {"numbers.xls", "numbers.xlsx"}) {
    SCOPED_TRACE(name);
    Entries got;
    std::string error;
    ASSERT_TRUE(ReadSheetCandidates(std::string(SUITE_FIXTURE_DIR) + "/sheets/" + name, &got, &error)) << error;
    EXPECT_EQ(got, expected);
  }
  Entries got;
  std::string error;
  EXPECT_FALSE(ReadSheetCandidates(std::string(SUITE_FIXTURE_DIR) + "/sheets/make_sheets.py", &got, &error));
}

}  // namespace
