// The spreadsheet layer: the committed .xls and .xlsx fixtures, .xlsx packages built here,
// damaged and hostile files, limits.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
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

#include "sheet_reader.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using Cell = std::tuple<uint32_t, uint32_t, std::string>;
using Cells = std::vector<Cell>;

class Sheets : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "sheet_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A zip of ENTRIES (name, data) at NAME in the test folder.
  std::string Zip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string path = (dir_ / name).string();
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    EXPECT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    for (const auto& [entryName, data] : entries) {
      archive_entry* e = archive_entry_new();
      archive_entry_set_pathname(e, entryName.c_str());
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
      archive_write_header(a, e);
      archive_write_data(a, data.data(), data.size());
      archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return path;
  }

  // A workbook whose first sheet is SHEET (the sheetData content), with SHARED strings.
  std::string Book(const std::string& name, const std::string& sheetData, const std::string& shared = "",
                   const std::string& sheetTarget = "worksheets/sheet1.xml",
                   const std::string& sheetEntry = "xl/worksheets/sheet1.xml") {
    std::vector<std::pair<std::string, std::string>> entries = {
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
         "<sheet name=\"first\" sheetId=\"2\" r:id=\"rId7\"/><sheet name=\"other\" sheetId=\"1\" r:id=\"rId1\"/>"
         "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "worksheet\" Target=\"worksheets/other.xml\"/>"
         "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "worksheet\" Target=\"" + sheetTarget + "\"/>"
         "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/worksheets/other.xml", Worksheet("<row r=\"1\"><c r=\"A1\"><v>13000000000</v></c></row>")},
        {sheetEntry, Worksheet(sheetData)},
    };
    if (!shared.empty())
      entries.insert(entries.begin() + 1,
                     {"xl/sharedStrings.xml",
                      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + shared + "</sst>"});
    return Zip(name, entries);
  }
  static std::string Worksheet(const std::string& data) {
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + data +
           "</sheetData></worksheet>";
  }

  // The cells of the first sheet, sorted; false with the error when reading fails.
  static bool Read(const std::string& path, Cells* cells, std::string* error, const sheet::Limits& limits = {}) {
    cells->clear();
    error->clear();
    bool ok = sheet::ReadFirstSheet(
        path, [&](uint32_t r, uint32_t c, const std::string& t) { cells->emplace_back(r, c, t); }, error, limits);
    std::sort(cells->begin(), cells->end());
    return ok;
  }

  fs::path dir_;
};

TEST_F(Sheets, FixturesReadTheFirstSheetWhole) {
  // Both files were written by tests/fixtures/sheets/make_sheets.py from one table.
  const Cells expected = {
      {1, 5, "1.5"},           {2, 2, "13912345678"}, {2, 3, "13912345678"}, {3, 2, "13812345678"},
      {3, 3, "15012345678"},   {4, 2, " 13712345678 "}, {4, 3, "abc"},       {6, 6, "18612345678"},
      {9, 4, "14312345678"},   {10, 4, "1391234567"},
  };
  for (const char* name : {"numbers.xls", "numbers.xlsx"}) {
    SCOPED_TRACE(name);
    Cells cells;
    std::string error;
    ASSERT_TRUE(Read(std::string(SUITE_FIXTURE_DIR) + "/sheets/" + name, &cells, &error)) << error;
    EXPECT_EQ(cells, expected);
  }
}

TEST_F(Sheets, PackageVariants) {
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
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Cells cells;
    std::string error;
    ASSERT_TRUE(Read(Book("v.xlsx", k.data, k.shared), &cells, &error)) << error;
    EXPECT_EQ(cells, k.expected);
  }
  // The first sheet found through an absolute target, its entry named in other letter case.
  Cells cells;
  std::string error;
  ASSERT_TRUE(Read(Book("abs.xlsx", "<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>", "", "/xl/worksheets/Data.xml",
                        "XL/Worksheets/data.xml"),
                   &cells, &error))
      << error;
  EXPECT_EQ(cells, (Cells{{0, 0, "7"}}));
}

TEST_F(Sheets, DamagedAndHostileFilesFail) {
  const std::string good = "<row r=\"1\"><c r=\"A1\"><v>13912345678</v></c></row>";
  struct Case {
    const char* name;
    std::string path;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"plain text", (dir_ / "a.txt").string(), "not a spreadsheet"},
      {"zip magic then garbage", (dir_ / "b.xlsx").string(), "not a zip package"},
      {"compound-file magic then garbage", (dir_ / "c.xls").string(), "not a readable .xls workbook"},
      {"empty file", (dir_ / "d.xlsx").string(), "not a spreadsheet"},
      {"no workbook", Zip("e.xlsx", {{"xl/worksheets/sheet1.xml", Worksheet(good)}}), "holds no workbook"},
      {"sheet not well formed", Book("f.xlsx", "<row r=\"1\"><c r=\"A1\"><v>1</v></row>"), "not well-formed"},
      {"shared string out of range", Book("g.xlsx", "<row><c t=\"s\"><v>5</v></c></row>", "<si><t>a</t></si>"),
       "missing shared string"},
      {"column beyond XFD", Book("h.xlsx", "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"), "outside the sheet"},
      {"row beyond the sheet", Book("i.xlsx", "<row r=\"1048577\"><c><v>1</v></c></row>"), "outside the sheet"},
      {"first sheet missing", Book("j.xlsx", good, "", "worksheets/gone.xml"), "first sheet is missing"},
      {"missing file", (dir_ / "none.xlsx").string(), "cannot open"},
      {"a folder", dir_.string(), "not a regular file"},
  };
  testsupport::WriteBytes(dir_ / "a.txt", "13912345678\r\n");
  testsupport::WriteBytes(dir_ / "b.xlsx", std::string("PK\x03\x04", 4) + std::string(200, '\x7f'));
  testsupport::WriteBytes(dir_ / "c.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, 'x'));
  testsupport::WriteBytes(dir_ / "d.xlsx", "");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Cells cells;
    std::string error;
    EXPECT_FALSE(Read(k.path, &cells, &error));
    EXPECT_NE(error.find(k.error), std::string::npos) << error;
  }
  // The good one of the same make passes.
  Cells cells;
  std::string error;
  EXPECT_TRUE(Read(Book("ok.xlsx", good), &cells, &error)) << error;
}

TEST_F(Sheets, LimitsAreKept) {
  std::string rows;
  for (int r = 1; r <= 200; ++r) rows += "<row r=\"" + std::to_string(r) + "\"><c><v>" + std::to_string(r) + "</v></c></row>";
  const std::string path = Book("big.xlsx", rows);
  Cells cells;
  std::string error;
  ASSERT_TRUE(Read(path, &cells, &error)) << error;
  EXPECT_EQ(cells.size(), 200u);

  struct Case {
    const char* name;
    sheet::Limits limits;
  } cases[] = {{"cells", {}}, {"part bytes", {}}, {"entries", {}}, {"file bytes", {}}};
  cases[0].limits.maxCells = 199;
  cases[1].limits.maxPartBytes = 4000;
  cases[2].limits.maxEntries = 5;
  cases[3].limits.maxFileBytes = 100;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_FALSE(Read(path, &cells, &error, k.limits));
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
    laughs.replace(laughs.find(decl), decl.size(), std::string("<!ENTITY ") + e + " \"" + refs + "\">");
  }
  laughs += "]><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&k;</t></is></c><c r=\"B1\"><v>7</v></c></row>"
            "</sheetData></worksheet>";
  const std::string lol = Zip("lol.xlsx", {{"xl/workbook.xml",
      "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
      "<sheet r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Target=\"s.xml\"/></Relationships>"},
      {"xl/s.xml", laughs}});
  const auto before = std::chrono::steady_clock::now();
  Read(lol, &cells, &error);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  for (const Cell& cell : cells) EXPECT_LT(std::get<2>(cell).size(), 1000u);

  // A zip bomb: one highly compressible part far over the part limit.
  const std::string bomb = Zip("bomb.xlsx", {{"_rels/.rels", std::string(17 << 20, ' ')}});
  EXPECT_LT(fs::file_size(bomb), 1u << 20);
  EXPECT_FALSE(Read(bomb, &cells, &error));
}

TEST_F(Sheets, FifoIsRefusedWithoutBlocking) {
  const std::string fifo = (dir_ / "pipe.xlsx").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto result = std::async(std::launch::async, [&] {
    Cells cells;
    std::string error;
    return Read(fifo, &cells, &error);
  });
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(result.get());
}

}  // namespace
