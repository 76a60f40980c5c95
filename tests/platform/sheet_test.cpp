// The spreadsheet layer: the committed .xls and .xlsx fixtures, workbooks built here, damaged
// and hostile files, the limits of the file and of the reader process, the frames it sends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "sheet_frames.h"
#include "sheet_reader.h"
#include "temp_folder.h"
#include "test_support.h"
#include "xls_maker.h"
#include "xlsx_maker.h"

namespace fs = std::filesystem;

namespace {

using Cell = std::tuple<uint32_t, uint32_t, std::string>;
using Cells = std::vector<Cell>;

using testsupport::ZipPart;

class Sheets : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before every test, so a test that swapped the reader and stopped on a failed assertion
    // before setting it back does not leave the next test running that program.
    sheet::SetReaderProgram(SUITE_SHEET_READER);
    // Every path below lives in dir_, so the test stops here when the temporary folder could not
    // be made.
    ASSERT_TRUE(tmp_.Valid());
  }

  // A zip of PARTS at NAME in the test folder.
  std::string Zip(const std::string& name, const std::vector<ZipPart>& parts) {
    const std::string path = (dir_ / name).string();
    // EXPECT rather than ASSERT because this helper returns a value. The path comes back even when
    // writing failed, so the failure shows again when the file is read.
    EXPECT_TRUE(testsupport::WriteZip(path, parts));
    return path;
  }

  // A workbook whose first sheet is SHEET (the sheetData content), with SHARED strings.
  std::string Book(const std::string& name, const std::string& sheetData, const std::string& shared = "",
                   const std::string& sheetTarget = "worksheets/sheet1.xml",
                   const std::string& sheetEntry = "xl/worksheets/sheet1.xml") {
    // An empty SHARED gives a default ZipPart in place of a shared-strings part. sheetTarget is
    // the target the workbook relations name, and sheetEntry is the zip entry actually written, so
    // tests can make the two differ.
    return Zip(name, testsupport::BookParts(testsupport::SheetPart(sheetData, "", 0, sheetEntry),
                                            shared.empty() ? ZipPart{} : testsupport::SharedPart(shared), sheetTarget));
  }
  // The .xls counterpart of Book: the bytes testsupport::XlsBook makes from SHEETS, written to
  // NAME in the test folder.
  std::string Xls(const std::string& name, const std::vector<testsupport::XlsSheet>& sheets) {
    const std::string path = (dir_ / name).string();
    testsupport::WriteBytes(path, testsupport::XlsBook(sheets));
    return path;
  }
  static std::string Worksheet(const std::string& data) { return testsupport::Worksheet(data); }

  // The cells of the first sheet, sorted; false with the error when reading fails.
  static bool Read(const std::string& path, Cells* cells, std::string* error, const sheet::Limits& limits = {},
                   sheet::Failure* failure = nullptr) {
    // Both outputs are cleared because callers reuse them across cases. The cells of a failed read
    // are still returned, sorted, so a test can inspect what was visited before the failure.
    cells->clear();
    error->clear();
    bool ok = sheet::ReadFirstSheet(
        path, [&](uint32_t r, uint32_t c, const std::string& t) { cells->emplace_back(r, c, t); }, error, limits,
        failure);
    // Sorting uses tuple order (row, then column, then text), so comparisons do not depend on the
    // order of the callbacks. The expected lists are written in that order.
    std::sort(cells->begin(), cells->end());
    return ok;
  }

  // Members are initialised in declaration order, and dir_ is taken from tmp_, so tmp_ must stay
  // declared first.
  testsupport::TempFolder tmp_{"sheet_test"};
  const fs::path dir_ = tmp_.Path();
};

// Rows and columns are zero-based, so {1, 5, "1.5"} is cell F2. Text keeps its surrounding spaces,
// and whole numbers come out in full, without an exponent.
TEST_F(Sheets, FixturesReadTheFirstSheetWhole) {
  // Both files were written by tests/fixtures/sheets/make_sheets.py from one table.
  const Cells expected = {
      {1, 5, "1.5"},           {2, 2, "13912345678"}, {2, 3, "13912345678"}, {3, 2, "13812345678"},
      {3, 3, "15012345678"},   {4, 2, " 13712345678 "}, {4, 3, "abc"},       {6, 6, "18612345678"},
      {9, 4, "14312345678"},   {10, 4, "1391234567"},
  };
  // The .xls and the .xlsx must yield this one list.
  for (const char* name : {"numbers.xls", "numbers.xlsx"}) {
    SCOPED_TRACE(name);
    Cells cells;
    std::string error;
    // An ASSERT inside the loop ends the whole test, so the .xlsx is not tried when the .xls
    // fails.
    ASSERT_TRUE(Read(std::string(SUITE_FIXTURE_DIR) + "/sheets/" + name, &cells, &error)) << error;
    EXPECT_EQ(cells, expected);
  }
}

// Each case traces one rule. In the first case, index 1 joins its runs "139" and "12345679 " into
// "13912345679 ", keeping the preserved space and dropping the rPh text. 1.3912345678E10 prints as
// 13912345678, while 1e20 prints as "1e+20". A row or cell without r follows the one before it, so
// the <c> after C9 lands at {8, 3}. A boolean 1 gives "TRUE", a formula cell gives its cached
// value, and an empty cell or empty inline string gives no cell at all.
TEST_F(Sheets, PackageVariants) {
  // One sheetData body, its shared-string items (empty for none) and the sorted cells expected
  // from them.
  struct Case {
    const char* name;
    std::string data;
    std::string shared;
    Cells expected;
  } cases[] = {
      {"shared strings, rich runs, phonetic text left out",
       "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>1</v></c><c r=\"C2\" t=\"s\"><v>0</v></c></row>",
       "<si><t>13912345678</t></si><si><r><t>139</t></r><r><t xml:space=\"preserve\">12345679 </t></r>"
       "<rPh sb=\"0\" eb=\"1\"><t>x</t></rPh></si>",
       {{1, 1, "13912345679 "}, {1, 2, "13912345678"}}},
      {"numbers in full, also from an exponent; fractions keep 15 digits",
       "<row r=\"1\"><c r=\"A1\"><v>1.3912345678E10</v></c><c r=\"B1\" t=\"n\"><v>13912345678</v></c>"
       "<c r=\"C1\"><v>0.1</v></c><c r=\"D1\"><v>-42</v></c><c r=\"E1\"><v>1e20</v></c></row>",
       "",
       {{0, 0, "13912345678"}, {0, 1, "13912345678"}, {0, 2, "0.1"}, {0, 3, "-42"}, {0, 4, "1e+20"}}},
      {"rows and cells without positions follow on",
       "<row><c><v>1</v></c><c><v>2</v></c></row><row><c t=\"inlineStr\"><is><t>x</t></is></c></row>"
       "<row r=\"9\"><c r=\"C9\"><v>3</v></c><c><v>4</v></c></row>",
       "",
       {{0, 0, "1"}, {0, 1, "2"}, {1, 0, "x"}, {8, 2, "3"}, {8, 3, "4"}}},
      {"other cell types and empty cells",
       "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c><c r=\"B1\" t=\"str\"><f>A1</f><v>139</v></c>"
       "<c r=\"C1\"/><c r=\"D1\" t=\"e\"><v>#N/A</v></c><c r=\"E1\" t=\"inlineStr\"><is/></c></row>",
       "",
       {{0, 0, "TRUE"}, {0, 1, "139"}, {0, 3, "#N/A"}}},
      {"escaped text, character references and CDATA read as their characters",
       "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>A&amp;B &#x4E2D;&lt;</t></is></c>"
       "<c r=\"B1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"str\"><v><![CDATA[1&2]]></v></c></row>",
       "<si><t>&quot;139&quot;</t></si>",
       {{0, 0, "A&B \u4E2D<"}, {0, 1, "\"139\""}, {0, 2, "1&2"}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Cells cells;
    std::string error;
    // Every case writes v.xlsx again before it is read.
    ASSERT_TRUE(Read(Book("v.xlsx", k.data, k.shared), &cells, &error)) << error;
    EXPECT_EQ(cells, k.expected);
  }
  // The first sheet found through an absolute target, its entry named in other letter case.
  Cells cells;
  std::string error;
  // A target that starts with '/' is taken from the package root rather than from xl/. The entry
  // differs from the target only in letter case, so the lookup has to ignore case for this read to
  // pass.
  ASSERT_TRUE(Read(Book("abs.xlsx", "<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>", "", "/xl/worksheets/Data.xml",
                        "XL/Worksheets/data.xml"),
                   &cells, &error))
      << error;
  EXPECT_EQ(cells, (Cells{{0, 0, "7"}}));
  // An escaped target names its part by the characters.
  ASSERT_TRUE(Read(Book("amp.xlsx", "<row r=\"1\"><c r=\"A1\"><v>8</v></c></row>", "", "worksheets/a&amp;b.xml",
                        "xl/worksheets/a&b.xml"),
                   &cells, &error))
      << error;
  EXPECT_EQ(cells, (Cells{{0, 0, "8"}}));
}

// Each case must fail with its Failure kind and an error that contains its phrase. Two hostile
// fixtures end in Crashed, and the other two are refused as NotSheet.
TEST_F(Sheets, DamagedAndHostileFilesFail) {
  using F = sheet::Failure;
  const std::string good = "<row r=\"1\"><c r=\"A1\"><v>13912345678</v></c></row>";
  const std::string hostile = std::string(SUITE_FIXTURE_DIR) + "/hostile/";
  struct Case {
    const char* name;
    std::string path;
    F failure;
    const char* error;
  };
  // The Zip and Book cases write their files while this list is built. The four plain files are
  // written just below, before the loop reads any of them.
  const std::vector<Case> cases = {
      {"plain text", (dir_ / "a.txt").string(), F::NotSheet, "not a spreadsheet"},
      {"zip magic then garbage", (dir_ / "b.xlsx").string(), F::NotSheet, "not a zip package"},
      {"compound-file magic then garbage", (dir_ / "c.xls").string(), F::NotSheet, "not a readable .xls workbook"},
      {"empty file", (dir_ / "d.xlsx").string(), F::NotSheet, "not a spreadsheet"},
      {"no workbook", Zip("e.xlsx", {{"xl/worksheets/sheet1.xml", Worksheet(good)}}), F::NotSheet, "holds no workbook"},
      {"sheet not well formed", Book("f.xlsx", "<row r=\"1\"><c r=\"A1\"><v>1</v></row>"), F::NotSheet,
       "not well-formed"},
      {"shared string out of range", Book("g.xlsx", "<row><c t=\"s\"><v>5</v></c></row>", "<si><t>a</t></si>"),
       F::NotSheet, "missing shared string"},
      {"column beyond XFD", Book("h.xlsx", "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"), F::NotSheet,
       "outside the sheet"},
      {"row beyond the sheet", Book("i.xlsx", "<row r=\"1048577\"><c><v>1</v></c></row>"), F::NotSheet,
       "outside the sheet"},
      {"first sheet missing", Book("j.xlsx", good, "", "worksheets/gone.xml"), F::NotSheet, "first sheet is missing"},
      {"missing file", (dir_ / "none.xlsx").string(), F::Unreadable, "cannot open"},
      {"a folder", dir_.string(), F::Unreadable, "not a regular file"},
      // FreeXL faults on these; the reader process takes them.
      {"SIGSEGV in the parser", hostile + "freexl-segv-1.xls", F::Crashed, "ended by"},
      {"another SIGSEGV", hostile + "freexl-segv-2.xls", F::Crashed, "ended by"},
      {"heap overflow in the parser", hostile + "freexl-heap-overflow.xls", F::NotSheet, "no sheet"},
      {"stack over-read in the parser", hostile + "freexl-stack-overread.xls", F::NotSheet, "not a readable"},
  };
  // The inputs are a line of plain text, a zip's first four bytes followed by filler, the
  // signature the case calls compound-file magic followed by filler, and a file of zero bytes. The
  // empty file matches no signature and so gets the same error as plain text.
  testsupport::WriteBytes(dir_ / "a.txt", "13912345678\r\n");
  testsupport::WriteBytes(dir_ / "b.xlsx", std::string("PK\x03\x04", 4) + std::string(200, '\x7f'));
  testsupport::WriteBytes(dir_ / "c.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, 'x'));
  testsupport::WriteBytes(dir_ / "d.xlsx", "");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Cells cells;
    std::string error;
    // failure starts as None, so a read that never set it fails the comparison against every case,
    // none of which expects None.
    F failure = F::None;
    EXPECT_FALSE(Read(k.path, &cells, &error, {}, &failure));
    EXPECT_EQ(failure, k.failure);
    // A substring is matched, so wording around the phrase may change without breaking the test.
    EXPECT_NE(error.find(k.error), std::string::npos) << error;
  }
  // The good ones of the same make pass.
  Cells cells;
  std::string error;
  // Control reads: files from the same builders with sound content pass, so the failures above
  // come from the damage and not from the helpers.
  EXPECT_TRUE(Read(Book("ok.xlsx", good), &cells, &error)) << error;
  // The .xls cell holds a double with no fraction and comes back as whole digits. Only this second
  // read's cells are compared.
  EXPECT_TRUE(Read(Xls("ok.xls", {{2, 1, {{1, 0, 13912345678.0}}}}), &cells, &error)) << error;
  EXPECT_EQ(cells, (Cells{{1, 0, "13912345678"}}));
}

TEST_F(Sheets, LimitsAreKept) {
  // There are 200 rows with one shared-string cell each, using index r % 2. The 100 odd rows point
  // at the empty <si/> and give no cell, which leaves 100 cells.
  std::string rows;
  for (int r = 1; r <= 200; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c t=\"s\"><v>" + std::to_string(r % 2) + "</v></c></row>";
  const std::string shared = "<si><t>1391234567</t></si><si/>";
  const std::string path = Book("big.xlsx", rows, shared);
  Cells cells;
  std::string error;
  // With default limits the book reads whole, so each refusal below comes from the one limit that
  // case lowers.
  ASSERT_TRUE(Read(path, &cells, &error)) << error;
  EXPECT_EQ(cells.size(), 100u);  // the empty string gives no cell

  // This is the same book plus a sheet relations part padded to 3000 bytes. It passes with
  // defaults and is used only by the last case.
  std::vector<ZipPart> rels = testsupport::BookParts(testsupport::SheetPart(rows), testsupport::SharedPart(shared));
  rels.push_back({"xl/worksheets/_rels/sheet1.xml.rels", std::string(3000, ' ')});
  const std::string manyRels = Zip("rels.xlsx", rels);
  ASSERT_TRUE(Read(manyRels, &cells, &error)) << error;

  struct Case {
    const char* name;
    std::string path;
    sheet::Limits limits;
  } cases[] = {{"cells", path, {}},          {"part bytes", path, {}},   {"entries", path, {}},
               {"file bytes", path, {}},     {"strings", path, {}},      {"string bytes", path, {}},
               {"text of the cells", path, {}}, {"relations together", manyRels, {}}};
  // Each limit is set just under what the book needs. There are 200 <c> elements but only 100
  // visited cells, so maxCells 199 trips only if empty cells count too. The two strings go over
  // maxStrings 1, and the 10-byte string goes over maxStringBytes 9. 100 cells of 10 bytes make
  // 1000 bytes of text, one over 999.
  cases[0].limits.maxCells = 199;
  cases[1].limits.maxPartBytes = 4000;
  cases[2].limits.maxEntries = 5;
  cases[3].limits.maxFileBytes = 100;
  cases[4].limits.maxStrings = 1;
  cases[5].limits.maxStringBytes = 9;
  cases[6].limits.maxTextBytes = 999;
  // The limit equals the padded part's 3000 bytes alone, so this refusal depends on the
  // relationship parts being counted together.
  cases[7].limits.maxSmallPartsBytes = 3000;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    sheet::Failure failure = sheet::Failure::None;
    // cells and error carry over from above, and Read clears them.
    EXPECT_FALSE(Read(k.path, &cells, &error, k.limits, &failure));
    EXPECT_EQ(failure, sheet::Failure::TooLarge) << error;
    EXPECT_FALSE(error.empty());
  }

  // Nested entities in a sheet are not expanded.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"1391234567813912345678\">";
  for (char e = 'b'; e <= 'k'; ++e)
    laughs += std::string("<!ENTITY ") + e + " \"" + std::string(10, '&') + "\">";
  for (char e = 'b'; e <= 'k'; ++e) {
    std::string refs;
    for (int i = 0; i < 10; ++i) refs += std::string("&") + char(e - 1) + ";";
    const std::string decl = std::string("<!ENTITY ") + e + " \"" + std::string(10, '&') + "\">";
    // All placeholders differ only in their letter, so finding the full declaration replaces the
    // right one.
    laughs.replace(laughs.find(decl), decl.size(), std::string("<!ENTITY ") + e + " \"" + refs + "\">");
  }
  // A1 holds the top entity, and B1 is a plain number after it.
  laughs += "]><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&k;</t></is></c><c r=\"B1\"><v>7</v></c></row>"
            "</sheetData></worksheet>";
  // A minimal package: one sheet, rId1, whose target s.xml resolves under xl/ to the entry
  // xl/s.xml.
  const std::string lol = Zip("lol.xlsx", {{"xl/workbook.xml",
      "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
      "<sheet r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Target=\"s.xml\"/></Relationships>"},
      {"xl/s.xml", laughs}});
  const auto before = std::chrono::steady_clock::now();
  // The result is not checked, since refusing the file and reading it without expansion both pass.
  // What matters is that the read finishes within ten seconds and that no cell text reaches 1000
  // bytes.
  Read(lol, &cells, &error);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  for (const Cell& cell : cells) EXPECT_LT(std::get<2>(cell).size(), 1000u);

  // A zip bomb: one highly compressible part far over the part limit.
  const std::string bomb = Zip("bomb.xlsx", {{"_rels/.rels", std::string(17 << 20, ' ')}});
  EXPECT_LT(fs::file_size(bomb), 1u << 20);
  EXPECT_FALSE(Read(bomb, &cells, &error));
}

// A workbook that declares more than the reader may spend: its memory, processor or wall
// limit ends the reader, and the read fails as too large within the limit.
TEST_F(Sheets, ReaderLimitsEndCostlyWorkbooks) {
  // sixteen.xls holds sixteen copies of one.xls's sheet yet stays under 10000 bytes, so its cost
  // comes from what it declares and not from its size.
  const std::string one = Xls("one.xls", {{65536, 256, {}}});
  const std::string sixteen = Xls("sixteen.xls", std::vector<testsupport::XlsSheet>(16, {65536, 256, {}}));
  EXPECT_LT(fs::file_size(sixteen), 10000u);
  struct Case {
    const char* name;
    std::string path;
    sheet::Limits limits;
    int seconds;  // at most, from start to refusal
  } cases[] = {{"memory", one, {}, 30}, {"processor", sixteen, {}, 30}, {"wall time", sixteen, {}, 10}};
  // 96 MiB of memory for the reader.
  cases[0].limits.memoryBytes = 96ull << 20;
  cases[1].limits.cpuSeconds = 1;
  // The processor limit is raised to 100 seconds so that it cannot fire first. That leaves the
  // two-second wall limit to end the read, well inside the 10-second bound.
  cases[2].limits.cpuSeconds = 100;
  cases[2].limits.wallSeconds = 2;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Cells cells;
    std::string error;
    sheet::Failure failure = sheet::Failure::None;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Read(k.path, &cells, &error, k.limits, &failure));
    // The bound shows that the read is refused by the limit rather than after finishing the work.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(k.seconds));
    EXPECT_EQ(failure, sheet::Failure::TooLarge) << error;
  }
}

// A reader that is missing, ends at once or sends anything but frames is a failure, never a
// wait or a crash of the caller.
TEST_F(Sheets, ReaderTroubleIsAFailure) {
  // The book is sound, so every failure below comes from the reader program.
  const std::string book = Book("ok.xlsx", "<row r=\"1\"><c r=\"A1\"><v>13912345678</v></c></row>");
  struct Case {
    const char* program;
    sheet::Failure failure;
    const char* error;
  } cases[] = {{"/nonexistent/sheetreader", sheet::Failure::NoReader, "cannot start"},
               {"/bin/true", sheet::Failure::Crashed, "ended before its end"},
               {"/bin/echo", sheet::Failure::Crashed, "unknown frame"}};  // it writes its arguments
  // /bin/true exits with no output at all, and /bin/echo writes text that is not frames.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.program);
    sheet::SetReaderProgram(k.program);
    Cells cells;
    std::string error;
    sheet::Failure failure = sheet::Failure::None;
    EXPECT_FALSE(Read(book, &cells, &error, {}, &failure));
    EXPECT_EQ(failure, k.failure);
    EXPECT_NE(error.find(k.error), std::string::npos) << error;
  }
  // This restores the reader before the control read, which shows the same book passing with the
  // real program.
  sheet::SetReaderProgram(SUITE_SHEET_READER);
  Cells cells;
  std::string error;
  EXPECT_TRUE(Read(book, &cells, &error)) << error;
}

// A reader that keeps its output open after its end frame (here it and a program it started
// sleep on): the read ends at the end frame with every cell, and the reader's group with it.
TEST_F(Sheets, ReadEndsAtTheEndFrame) {
  // Two cells and an end frame with no failure, written to a file that the fake reader copies out.
  std::string frames;
  sheet::AppendCell(&frames, 0, 0, "13912345678");
  sheet::AppendCell(&frames, 3, 1, "13812345678");
  sheet::AppendEnd(&frames, sheet::Failure::None, "");
  testsupport::WriteBytes(dir_ / "frames", frames);
  const fs::path pidFile = dir_ / "sleeper";
  // The script starts a background sleep, records its pid, writes the frames, and then replaces
  // itself with a sleep, so its output stays open for a minute after the end frame.
  testsupport::WriteScript(dir_ / "reader", "/bin/sleep 60 &\necho $! > '" + pidFile.string() + "'\n/bin/cat '" +
                                                (dir_ / "frames").string() + "'\nexec /bin/sleep 60");
  sheet::SetReaderProgram((dir_ / "reader").string());
  // The book's content does not matter, because the cells come from the frames.
  const std::string book = Book("ok.xlsx", "");
  Cells cells;
  std::string error;
  sheet::Failure failure = sheet::Failure::None;
  EXPECT_TRUE(Read(book, &cells, &error, {}, &failure)) << error;
  EXPECT_EQ(failure, sheet::Failure::None);
  EXPECT_EQ(cells, (Cells{{0, 0, "13912345678"}, {3, 1, "13812345678"}}));
  // The pid file is written before the frames are sent. atoi gives 0 on empty or unreadable text,
  // and the ASSERT below catches that.
  const pid_t sleeper = static_cast<pid_t>(std::atoi(testsupport::ReadBytes(pidFile).c_str()));
  ASSERT_GT(sleeper, 0);
  // The background sleep shares the reader's process group, so its end shows that the whole group
  // was ended and not only the reader.
  EXPECT_TRUE(testsupport::ProcessEnds(sleeper)) << "the reader's group ends with the read";
  // Skipped when an ASSERT above fails; SetUp then restores the reader for the next test.
  sheet::SetReaderProgram(SUITE_SHEET_READER);
}

// Started from a launcher that ignores SIGCHLD (which stays so across exec), the caller still
// reads the reader's end: a whole read is no crash.
TEST_F(Sheets, ReadsWhileTheCallerIgnoresSigchld) {
  const std::string book = Book("ok.xlsx", "<row r=\"1\"><c r=\"A1\"><v>13912345678</v></c></row>");
  // With SIGCHLD ignored, POSIX reaps ended children at once and wait calls can fail with ECHILD.
  // The read must still report success with its cells.
  signal(SIGCHLD, SIG_IGN);
  Cells cells;
  std::string error;
  sheet::Failure failure = sheet::Failure::None;
  EXPECT_TRUE(Read(book, &cells, &error, {}, &failure)) << error;
  EXPECT_EQ(failure, sheet::Failure::None);
  EXPECT_EQ(cells, (Cells{{0, 0, "13912345678"}}));
  // EXPECTs do not return, so default handling is always restored for the tests after this one.
  signal(SIGCHLD, SIG_DFL);
}

// The reader is a full path: one of the current folder is never run.
TEST_F(Sheets, NoReaderFromTheCurrentFolder) {
  const std::string book = Book("ok.xlsx", "<row r=\"1\"><c r=\"A1\"><v>13912345678</v></c></row>");
  // If this script is ever run, it creates "ran" in the current folder.
  testsupport::WriteScript(dir_ / "sheetreader", ": > ran");
  const fs::path before = fs::current_path();
  // The bare name "sheetreader" would resolve to the script here if it were looked up relative to
  // the current folder.
  fs::current_path(dir_);
  sheet::SetReaderProgram("sheetreader");
  Cells cells;
  std::string error;
  sheet::Failure failure = sheet::Failure::None;
  EXPECT_FALSE(Read(book, &cells, &error, {}, &failure));
  // The folder and the reader are both restored before the checks.
  fs::current_path(before);
  sheet::SetReaderProgram(SUITE_SHEET_READER);
  EXPECT_EQ(failure, sheet::Failure::NoReader);
  EXPECT_NE(error.find("not a full path"), std::string::npos) << error;
  // No file means the script never ran.
  EXPECT_FALSE(fs::exists(dir_ / "ran"));
}

TEST(SheetFrames, StreamsSplitAnywhereDecodeAlike) {
  std::string stream;
  sheet::AppendCell(&stream, 0, 0, "13912345678");
  // The last row and column the frames allow, with a 70000-byte text.
  sheet::AppendCell(&stream, 1048575, 16383, std::string(70000, 'x'));
  sheet::AppendEnd(&stream, sheet::Failure::None, "");
  const Cells expected = {{0, 0, "13912345678"}, {1048575, 16383, std::string(70000, 'x')}};
  // The cuts are one byte at a time, two mid sizes, a split that leaves a three-byte tail, and the
  // whole stream in one feed.
  for (size_t cut : {size_t{1}, size_t{5}, size_t{13}, size_t{14}, stream.size() - 3, stream.size()}) {
    SCOPED_TRACE(cut);
    Cells cells;
    // A new decoder for each cut, because it keeps partial frames across Feed calls.
    sheet::FrameDecoder d{sheet::Limits{}};
    auto visit = [&](uint32_t r, uint32_t c, const std::string& t) { cells.emplace_back(r, c, t); };
    for (size_t at = 0; at < stream.size(); at += cut)
      ASSERT_TRUE(d.Feed(stream.data() + at, std::min(cut, stream.size() - at), visit)) << d.Error();
    // Ended becomes true only once the end frame has been decoded.
    EXPECT_TRUE(d.Ended());
    EXPECT_EQ(d.EndFailure(), sheet::Failure::None);
    EXPECT_EQ(cells, expected);
  }
  std::string failed;
  // An end frame that carries a failure, whose message must come back whole.
  sheet::AppendEnd(&failed, sheet::Failure::TooLarge, "too many shared strings");
  sheet::FrameDecoder d{sheet::Limits{}};
  ASSERT_TRUE(d.Feed(failed.data(), failed.size(), [](uint32_t, uint32_t, const std::string&) {}));
  EXPECT_TRUE(d.Ended());
  EXPECT_EQ(d.EndFailure(), sheet::Failure::TooLarge);
  EXPECT_EQ(d.Message(), "too many shared strings");

  // The limits go to the reader and come back whole.
  sheet::Limits limits;
  limits.maxStrings = 7;
  limits.wallSeconds = 3;
  // Limits turned into arguments and parsed back. The second LimitArguments must give the same
  // list, so the round trip is stable.
  std::vector<std::string> args = sheet::LimitArguments(limits);
  std::vector<const char*> argv = {"sheetreader"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  sheet::Limits back;
  ASSERT_TRUE(sheet::ParseLimitArguments(static_cast<int>(argv.size()), argv.data(), &back));
  EXPECT_EQ(back.maxStrings, 7u);
  EXPECT_EQ(back.wallSeconds, 3u);
  EXPECT_EQ(sheet::LimitArguments(back), args);
  // The refused arguments are an empty value, a value that is not a number, 2^32 (one past the
  // largest uint32), an unknown name, and a name without its leading dashes.
  for (const char* bad : {"--cells=", "--cells=x", "--cpu=4294967296", "--other=1", "cells=1"}) {
    // The program name comes first, as in a real argv.
    const char* one[] = {"sheetreader", bad};
    EXPECT_FALSE(sheet::ParseLimitArguments(2, one, &back)) << bad;
  }
}

TEST(SheetFrames, BrokenStreamsAreRefused) {
  // One encoded cell frame.
  auto cell = [](uint32_t row, uint32_t col, const std::string& text) {
    std::string s;
    sheet::AppendCell(&s, row, col, text);
    return s;
  };
  std::string done;
  sheet::AppendEnd(&done, sheet::Failure::None, "");
  std::string lying = done;
  lying[0] = 'F';  // a failure that names none
  std::string crashedClaim;
  sheet::AppendEnd(&crashedClaim, sheet::Failure::TooLarge, "");
  crashedClaim[1] = 4;  // only the parent says that the reader crashed
  std::string huge = cell(0, 0, "x");
  huge[9] = huge[10] = huge[11] = '\x7f';  // a length far over a cell's
  // Three cells go over two allowed. "123" and "456" make 6 bytes of text, over 5.
  sheet::Limits two;
  two.maxCells = 2;
  sheet::Limits little;
  little.maxTextBytes = 5;
  struct Case {
    const char* name;
    std::string stream;
    sheet::Limits limits;
    const char* error;
  } cases[] = {
      {"unknown frame", "X", {}, "unknown frame"},
      {"bytes after the end", done + "C", {}, "after its end"},
      {"row outside the sheet", cell(1048576, 0, "1"), {}, "outside the sheet"},
      {"column outside the sheet", cell(0, 16384, "1"), {}, "outside the sheet"},
      {"empty cell", cell(0, 0, ""), {}, "wrong size"},
      {"cell over the size of one", huge, {}, "wrong size"},
      {"more cells than the limit", cell(0, 0, "1") + cell(1, 0, "1") + cell(2, 0, "1"), two, "too many cells"},
      {"more text than the limit", cell(0, 0, "123") + cell(1, 0, "456"), little, "too much text"},
      {"a failure naming none", lying, {}, "wrong end"},
      {"a crash claimed by the reader", crashedClaim, {}, "wrong end"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh decoder for each case, built with that case's limits.
    sheet::FrameDecoder d(k.limits);
    int visited = 0;
    EXPECT_FALSE(d.Feed(k.stream.data(), k.stream.size(), [&](uint32_t, uint32_t, const std::string&) { ++visited; }));
    EXPECT_NE(d.Error().find(k.error), std::string::npos) << d.Error();
    // Once refused, the decoder refuses any further input as well.
    EXPECT_FALSE(d.Feed("D", 1, [&](uint32_t, uint32_t, const std::string&) { ++visited; }));  // stays broken
    // Cells before the bad frame may be delivered: the too-many-cells case visits two before
    // refusing the third.
    EXPECT_LE(visited, 2);
  }
}

TEST_F(Sheets, FifoIsRefusedWithoutBlocking) {
  const std::string fifo = (dir_ / "pipe.xlsx").string();
  // Opening a FIFO for reading blocks until a writer appears, and no writer ever comes.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The read runs on another thread so that a blocking open cannot hang the test thread itself.
  auto result = std::async(std::launch::async, [&] {
    Cells cells;
    std::string error;
    return Read(fifo, &cells, &error);
  });
  // Ten seconds is the most the read may take before it returns.
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(result.get());
}

}  // namespace
