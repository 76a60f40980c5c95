// Import logic: candidates of each source, the 30000 limit, the VerificationNumber in both
// insertion variants, the spreadsheet rule; hostile and costly workbooks through the reader
// process, each refused or read within its bounds while the caller goes on.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fun_common.h"
#include "recipient_import.h"
#include "sheet_reader.h"
#include "test_support.h"
#include "xls_maker.h"
#include "xlsx_maker.h"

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

// The candidates of a text file holding text, read as the import reads it.
Entries FileCandidates(const std::string& text, ImportSource source) {
  char path[] = "/tmp/import_textXXXXXX";
  const int fd = ::mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
  TextCandidates c;
  EXPECT_EQ(ReadTextCandidates(path, source, &c).status, TextStatus::Ok);
  ::unlink(path);
  return c.Strings();
}

Entries Added(const std::string& text, ImportSource source) {
  return BuildImportBatch(FileCandidates(text, source), source, VerificationSetting{}, 0).entries;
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
  EXPECT_EQ(FileCandidates(file, ImportSource::TextLines).size(), 30000u);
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

// The cells kept while reading are those the rule takes at the end: the first 30001 passing
// cells in column-then-row order (of one position given twice, the earlier), whatever the
// order in which they come.
TEST(RecipientImport, SheetRuleKeepsOnlyWhatItCanStillTake) {
  std::mt19937 random(28);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    struct Cell {
      uint32_t col, row;
      size_t seq;
      std::string text;
    };
    std::vector<Cell> all;
    SheetCandidates kept;
    const int rows = round == 0 ? 200 : 40000, cols = round == 0 ? 3 : 4;
    for (size_t i = 0; i < 120000; ++i) {
      const auto row = static_cast<uint32_t>(random() % rows), col = static_cast<uint32_t>(random() % cols);
      const unsigned kind = random() % 8;
      const std::string text = kind == 0 ? "abc" : kind == 1 ? " " + Number(static_cast<int>(i)) : Number(static_cast<int>(random() % 90000));
      kept.Add(row, col, text);
      all.push_back({col, row, i, text});
    }
    // What the rule took before: every passing cell kept, sorted at the end.
    std::vector<Cell> passing;
    for (const Cell& c : all)
      if (IsMobileNumber(TrimEntry(c.text))) passing.push_back(c);
    std::stable_sort(passing.begin(), passing.end(),
                     [](const Cell& a, const Cell& b) { return std::tie(a.col, a.row) < std::tie(b.col, b.row); });
    std::set<std::string> expected;
    for (size_t i = 0; i < passing.size() && i < kSheetCellLimit; ++i) expected.insert(TrimEntry(passing[i].text));
    EXPECT_EQ(kept.Take(), Entries(expected.begin(), expected.end()));
  }

  // 16e6 copies of one number in four columns: one candidate, and the reading holds no more
  // than the cells the rule can take (all of them kept came to near a gigabyte).
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  SheetCandidates one;
  for (uint32_t i = 0; i < 16000000; ++i) one.Add(i / 4, i % 4, "13912345678");
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_EQ(one.Take(), Entries{"13912345678"});
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB";
}

class SheetImport : public ::testing::Test {
 protected:
  void SetUp() override {
    sheet::SetReaderProgram(SUITE_SHEET_READER);
    std::string tmpl = (std::filesystem::temp_directory_path() / "sheet_import_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(SheetImport, FixturesGiveTheirNumbersSorted) {
  const Entries expected = {"13712345678", "13812345678", "13912345678", "15012345678", "18612345678"};
  for (const char* name : {"numbers.xls", "numbers.xlsx"}) {
    SCOPED_TRACE(name);
    Entries got;
    std::string error;
    ASSERT_EQ(ReadSheetCandidates(std::string(SUITE_FIXTURE_DIR) + "/sheets/" + name, &got, &error),
              SheetRead::Read)
        << error;
    EXPECT_EQ(got, expected);
  }
  Entries got;
  EXPECT_EQ(ReadSheetCandidates(std::string(SUITE_FIXTURE_DIR) + "/sheets/make_sheets.py", &got),
            SheetRead::Unreadable);
  EXPECT_EQ(ReadSheetCandidates(Path("none.xls"), &got), SheetRead::Unreadable);
  // Without its reader program, as without the spreadsheet application.
  sheet::SetReaderProgram(Path("sheetreader"));
  EXPECT_EQ(ReadSheetCandidates(std::string(SUITE_FIXTURE_DIR) + "/sheets/numbers.xls", &got), SheetRead::Unreadable);
}

// Each hostile or costly workbook ends in a refusal or a bounded result, within its time, the
// reader within its memory limit, this process within a small part of it; and the next import
// reads as usual.
TEST_F(SheetImport, HostileAndCostlyWorkbooksAreBounded) {
  using testsupport::BookParts;
  using testsupport::SharedPart;
  using testsupport::SheetPart;
  using testsupport::WriteZip;
  using testsupport::ZipPart;
  const std::string hostile = std::string(SUITE_FIXTURE_DIR) + "/hostile/";
  // 16 sheets of 65536 x 256 cells declared in a file of under 10 KB: 4.2 GB inside FreeXL.
  testsupport::WriteBytes(Path("sixteen.xls"),
                          testsupport::XlsBook(std::vector<testsupport::XlsSheet>(16, {65536, 256, {}})));
  // 44e6 empty shared strings (220 MB of XML).
  ASSERT_TRUE(WriteZip(Path("empty-si.xlsx"), BookParts(SheetPart(""), SharedPart("", "<si/>", 44000000))));
  // 15e6 shared strings.
  ASSERT_TRUE(WriteZip(Path("strings.xlsx"), BookParts(SheetPart(""), SharedPart("", "<si><t>1</t></si>", 15000000))));
  // 120 relations parts of 16 MB each, each under the limit of one.
  std::vector<ZipPart> rels = BookParts(SheetPart("<row r=\"1\"><c r=\"A1\"><v>13912345678</v></c></row>"));
  for (int i = 0; i < 120; ++i) rels.push_back({"xl/r" + std::to_string(i) + "/_rels/a.xml.rels", "", " ", 16000000});
  ASSERT_TRUE(WriteZip(Path("rels.xlsx"), rels));
  // 16e6 copies of one number, 16 to a row.
  std::string row = "<row>";
  for (int i = 0; i < 16; ++i) row += "<c t=\"s\"><v>0</v></c>";
  row += "</row>";
  const ZipPart number = SharedPart("<si><t>13912345678</t></si>");
  ASSERT_TRUE(WriteZip(Path("copies.xlsx"), BookParts(SheetPart("", row, 1000000), number)));
  // 4e6 copies: within the limit of cells.
  ASSERT_TRUE(WriteZip(Path("4e6.xlsx"), BookParts(SheetPart("", row, 250000), number)));

  struct Case {
    const char* name;
    std::string path;
    SheetRead outcome;
    Entries candidates;  // when read
  } cases[] = {
      {"SIGSEGV in FreeXL", hostile + "freexl-segv-1.xls", SheetRead::Crashed, {}},
      {"another SIGSEGV", hostile + "freexl-segv-2.xls", SheetRead::Crashed, {}},
      {"heap overflow in FreeXL", hostile + "freexl-heap-overflow.xls", SheetRead::Unreadable, {}},
      {"stack over-read in FreeXL", hostile + "freexl-stack-overread.xls", SheetRead::Unreadable, {}},
      {"16 sheets of 65536 x 256", Path("sixteen.xls"), SheetRead::TooLarge, {}},
      {"44e6 empty shared strings", Path("empty-si.xlsx"), SheetRead::TooLarge, {}},
      {"15e6 shared strings", Path("strings.xlsx"), SheetRead::TooLarge, {}},
      {"120 relations parts of 16 MB", Path("rels.xlsx"), SheetRead::TooLarge, {}},
      {"16e6 copies of one number", Path("copies.xlsx"), SheetRead::TooLarge, {}},
      {"4e6 copies of one number", Path("4e6.xlsx"), SheetRead::Read, {"13912345678"}},
  };
  const sheet::Limits limits;
  auto cpu = [](const rusage& r) {
    return std::chrono::seconds(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           std::chrono::microseconds(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    rusage before{}, childrenBefore{};
    getrusage(RUSAGE_SELF, &before);
    getrusage(RUSAGE_CHILDREN, &childrenBefore);
    Entries got;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const SheetRead outcome = ReadSheetCandidates(k.path, &got, &error);
    const auto took = std::chrono::steady_clock::now() - start;
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);  // the largest reader so far
    EXPECT_EQ(outcome, k.outcome) << error;
    EXPECT_EQ(got, k.candidates);
    // Bounded by the reader's processor time, and on the clock by its backstop.
    EXPECT_LE(cpu(children) - cpu(childrenBefore), std::chrono::seconds(limits.cpuSeconds + 1));
    EXPECT_LT(took, std::chrono::seconds(limits.wallSeconds + 10));
    EXPECT_LE(static_cast<uint64_t>(children.ru_maxrss) * 1024, limits.memoryBytes);
    EXPECT_LT(self.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB";
    printf("%-32s %9ju bytes  %-8s %6.2f s, reader peak so far %ld MiB\n", k.name,
           static_cast<uintmax_t>(std::filesystem::file_size(k.path)), error.empty() ? "read" : "refused",
           std::chrono::duration<double>(took).count(), children.ru_maxrss / 1024);
  }
  Entries got;
  ASSERT_EQ(ReadSheetCandidates(std::string(SUITE_FIXTURE_DIR) + "/sheets/numbers.xls", &got), SheetRead::Read);
  EXPECT_EQ(got.size(), 5u);
}

}  // namespace
