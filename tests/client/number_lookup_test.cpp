// Number search without windows: the city list, the three look-ups on a database the test
// makes, the carrier filters and the totals.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "gbk.h"
#include "number_db.h"
#include "number_lookup.h"
#include "safe_file.h"

namespace {

// Converts a UTF-8 literal to the GBK bytes the lookup code returns and compares against. A failed
// conversion is only a non-fatal expectation, so `out` is returned as it stands and the case fails
// later on a mismatch.
std::string G(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(gbk::FromUtf8(utf8, &out)) << utf8;
  return out;
}

using lookup::Carrier;

// A number database in the shipped layout, UTF-8 text.
void MakeDb(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  // An ASSERT inside a void helper returns only from `MakeDb`, not from the calling test, so the
  // caller goes on to open whatever file exists.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_close(db);
}

// Rows are chosen for edge cases. Row 2's province differs from its city. Row 4's segment carries
// spaces to test trimming. Rows 5 and 6 share segment 1861111 with different cities. Row 7 uses
// SQL's doubled quote, so its stored city and area code each hold one literal quote.
const char* const kFixture =
    "CREATE TABLE hd (ID TEXT, 号段 TEXT, 省份 TEXT, 城市 TEXT, 卡型 TEXT, 区号 TEXT);"
    "INSERT INTO hd VALUES ('1', '1391234', '北京', '北京', '移动全球通', '010');"
    "INSERT INTO hd VALUES ('2', '1300001', '河北', '北京', '联通如意通', '010');"
    "INSERT INTO hd VALUES ('3', '1330001', '北京', '北京', '电信CDMA卡', '010');"
    "INSERT INTO hd VALUES ('4', ' 1380000 ', '北京', '北京', '移动全球通', '010');"
    "INSERT INTO hd VALUES ('5', '1861111', '广东', '深圳', '联通186卡', '0755');"
    "INSERT INTO hd VALUES ('6', '1861111', '广东', '广州', '联通186卡', '020');"
    "INSERT INTO hd VALUES ('7', '1500000', '测试', '引''号', '移动动感地带', '0''1');";

// Each test gets a fresh temporary folder holding `kFixture` as sjhmd.dat, already opened. `db_`
// is declared after `dir_`, so it is destroyed first and the database closes before the folder is
// removed.
class LookupDb : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = (dir_.path() + "/sjhmd.dat").toStdString();
    MakeDb(path_, kFixture);
    ASSERT_TRUE(db_.Open(path_)) << db_.Error();
  }
  QTemporaryDir dir_;
  std::string path_;
  NumberDb db_;
};

TEST(CityInfo, ParsedByBlocksAndNames) {
  // A GBK character whose trail byte is "]" stays whole.
  const std::string bracketTrail = "\xb1\x5d";
  // Read from the cases: a bracketed name not preceded by `#` starts a province. A `#` before a
  // bracket makes that name a city of the latest province.
  struct Case {
    const char* what;
    std::string text;
    std::vector<lookup::Province> want;
  } cases[] = {
      {"empty", "", {}},
      {"two provinces", G("[甲省]#[一市]#[二市][乙省]#[三市]"),
       {{G("甲省"), {G("一市"), G("二市")}}, {G("乙省"), {G("三市")}}}},
      {"province without cities", G("[甲省][乙省]#[三市]"), {{G("甲省"), {}}, {G("乙省"), {G("三市")}}}},
      {"one province alone", G("[甲省]"), {{G("甲省"), {}}}},
      {"trail byte ] inside a name", "[" + bracketTrail + "]#[" + bracketTrail + "x]",
       {{bracketTrail, {bracketTrail + "x"}}}},
      {"a line break becomes part of the name", G("[甲省]#[一市]\r\n"), {{G("甲省"), {G("一市") + "\r\n"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<lookup::Province> got = lookup::ParseCityInfo(c.text);
    // ASSERT here ends the whole test on a size mismatch, so the loop below never indexes past
    // `got`, but later cases are skipped.
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.want[i].name);
      EXPECT_EQ(got[i].cities, c.want[i].cities);
    }
  }
}

// A blocking open of a FIFO with no writer would wait, so refusing non-regular files also keeps
// this test from hanging.
TEST(CityInfo, ReadsRegularFilesOnly) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  ASSERT_TRUE(safefile::WriteFile(folder + "/CityInfo.dat", G("[甲省]#[一市]")));
  ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
  std::vector<lookup::Province> got;
  ASSERT_TRUE(lookup::ReadCityInfo(folder + "/CityInfo.dat", &got));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].cities, std::vector<std::string>{G("一市")});
  // `got` is not cleared between calls; only the return value is checked for these paths.
  for (const char* bad : {"/missing.dat", "/fifo", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(lookup::ReadCityInfo(folder + bad, &got));  // "" is the folder itself
  }
}

// By these cases, the first seven characters form the segment. A trailing space is accepted, but a
// leading one shifts the segment to " 139123" and finds nothing. Six digits are still a number but
// too short, while thirteen digits are not a number. A segment matched by two rows, like 1861111,
// counts as not found.
TEST_F(LookupDb, MobileNumber) {
  using R = lookup::MobileResult;
  struct Case {
    const char* what;
    std::string typed;
    R::Outcome outcome;
    const char* province;
  } cases[] = {
      {"empty", "", R::Empty, ""},
      {"letters", "139abc", R::NotANumber, ""},
      {"space inside", "139 1234", R::NotANumber, ""},
      {"thirteen digits", "1391234567890", R::NotANumber, ""},
      {"eleven digits", "13912345678", R::Found, "北京"},
      {"the segment alone", "1391234", R::Found, "北京"},
      {"trailing space", "1391234567 ", R::Found, "北京"},
      {"leading space shifts the segment", " 1391234567", R::NotFound, ""},
      {"fewer than seven digits", "139123", R::NotFound, ""},
      {"unknown segment", "13700000000", R::NotFound, ""},
      {"segment held by two rows", "18611112222", R::NotFound, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const R r = lookup::LookupMobile(db_, c.typed);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.province, G(c.province));
  }
  // The remaining fields are checked once: 13912345678 gives segment 1391234, which is row 1.
  // Plain ASCII such as "010" is the same in GBK, so no conversion is needed.
  const R r = lookup::LookupMobile(db_, "13912345678");
  EXPECT_EQ(r.city, G("北京"));
  EXPECT_EQ(r.cardType, G("移动全球通"));
  EXPECT_EQ(r.areaCode, "010");
}

// Area codes match exactly. Rows 1 to 4 all hold 010, and the expected 北京 province is row 1's, so
// the first row in table order wins over row 2's 河北. The injection-shaped input must match
// nothing, so the typed text is expected to act as a value only.
TEST_F(LookupDb, AreaCode) {
  using R = lookup::AreaResult;
  struct Case {
    const char* what;
    std::string typed;
    R::Outcome outcome;
    const char* province;
    const char* city;
  } cases[] = {
      {"empty", "", R::Empty, "", ""},
      {"several rows: the first one", "010", R::Found, "北京", "北京"},
      {"one row", "0755", R::Found, "广东", "深圳"},
      {"a quote compared literally", "0'1", R::Found, "测试", "引'号"},
      {"a quote cannot widen the match", "' OR '1'='1", R::NotFound, "", ""},
      {"compared as typed, not trimmed", " 010", R::NotFound, "", ""},
      {"unknown", "0999", R::NotFound, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const R r = lookup::LookupAreaCode(db_, c.typed);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.province, G(c.province));
    EXPECT_EQ(r.city, G(c.city));
    // `areaCode` echoes the typed text only on Found and is otherwise empty.
    EXPECT_EQ(r.areaCode, r.outcome == R::Found ? c.typed : std::string());
  }
}

// Entries are the trimmed segment followed by "****", in row order. Row 2 is listed for 北京
// although its province is 河北, so the search goes by the city column. Row 4's ' 1380000 ' comes
// back as 1380000****.
TEST_F(LookupDb, CitySegmentsByCarrier) {
  struct Case {
    const char* what;
    const char* city;
    Carrier carrier;
    std::vector<std::string> entries;
  } cases[] = {
      {"all, in row order, trimmed", "北京", Carrier::All,
       {"1391234****", "1300001****", "1330001****", "1380000****"}},
      {"mobile", "北京", Carrier::Mobile, {"1391234****", "1380000****"}},
      {"unicom", "北京", Carrier::Unicom, {"1300001****"}},
      {"telecom", "北京", Carrier::Telecom, {"1330001****"}},
      {"node text trimmed", "  北京 ", Carrier::Telecom, {"1330001****"}},
      {"none of the carrier", "深圳", Carrier::Telecom, {}},
      {"a city without segments", "温州", Carrier::All, {}},
      {"a quote compared literally", "引'号", Carrier::All, {"1500000****"}},
      {"a quote cannot widen the match", "x' OR '1'='1", Carrier::All, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const lookup::CityResult r = lookup::CitySegments(db_, G(c.city), c.carrier);
    // An empty result is still Listed; only a failing database gives Damaged.
    EXPECT_EQ(r.outcome, lookup::CityResult::Listed);
    EXPECT_EQ(r.entries, c.entries);
  }
}

// Each segment stands for 10000 numbers, the four free digits shown as "****". For example, 3
// gives "30000" and 125 gives "1250000". With 0 the text is "00000", the count followed by four
// zeros.
TEST(LookupTotals, SegmentsAndTheNumbersTheyCover) {
  EXPECT_EQ(lookup::TotalsText(0), G("0个号码段    00000个号码"));
  EXPECT_EQ(lookup::TotalsText(3), G("3个号码段    30000个号码"));
  EXPECT_EQ(lookup::TotalsText(125), G("125个号码段    1250000个号码"));
}

// A database that could not be opened answers no look-up: each is a failure, never "not
// found", and a missing file is told apart from a damaged one.
TEST(LookupWithoutDatabase, EveryLookupFailsAndNoneSaysNotFound) {
  NumberDb closed;
  QTemporaryDir dir;
  const std::string missing = (dir.path() + "/sjhmd.dat").toStdString();
  EXPECT_FALSE(closed.Open(missing));
  EXPECT_TRUE(closed.Missing());
  // Plain `sqlite3_open`, as `MakeDb` uses it, creates a missing file. This holds `NumberDb::Open`
  // to leaving the folder untouched.
  EXPECT_FALSE(QDir(dir.path()).exists("sjhmd.dat")) << "a missing database is never created";
  EXPECT_EQ(lookup::LookupMobile(closed, "13912345678").outcome, lookup::MobileResult::Damaged);
  // Input is validated before the database state is consulted, so bad text still reports
  // NotANumber.
  EXPECT_EQ(lookup::LookupMobile(closed, "x").outcome, lookup::MobileResult::NotANumber);
  EXPECT_EQ(lookup::LookupAreaCode(closed, "010").outcome, lookup::AreaResult::Damaged);
  EXPECT_EQ(lookup::CitySegments(closed, G("北京"), Carrier::All).outcome, lookup::CityResult::Damaged);
}

// The shipped database cut off at every page boundary and inside its last page: none opens,
// none is taken for a missing file, and no look-up of a segment, an area code or a city the
// whole file holds says "not found".
TEST(LookupWithoutDatabase, TruncatedFilesAreDamaged) {
  std::string whole;
  ASSERT_TRUE(safefile::ReadFile(SUITE_SOURCE_DIR "/data/sjhmd.dat", &whole));
  // 40960 bytes is ten 4096-byte pages, the boundaries the size list below cuts at.
  ASSERT_EQ(whole.size(), 40960u);
  QTemporaryDir dir;
  const std::string path = (dir.path() + "/sjhmd.dat").toStdString();
  {
    ASSERT_TRUE(safefile::WriteFile(path, whole));
    NumberDb db;
    ASSERT_TRUE(db.Open(path)) << db.Error();
    ASSERT_EQ(lookup::LookupMobile(db, "15341020000").outcome, lookup::MobileResult::Found);
    ASSERT_EQ(lookup::LookupAreaCode(db, "0512").outcome, lookup::AreaResult::Found);
    ASSERT_EQ(lookup::CitySegments(db, G("苏州"), Carrier::All).entries.size(), 27u);
  }
  // The sizes cover an empty file, cuts inside the header, each page boundary from 4096 to 36864,
  // and cuts inside the last page (37000, 40000, 40959).
  for (size_t size : {0, 1, 100, 4096, 8192, 12288, 16384, 20480, 24576, 28672, 32768, 36864, 37000, 40000, 40959}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(safefile::WriteFile(path, whole.substr(0, size)));
    NumberDb db;
    EXPECT_FALSE(db.Open(path));
    // Even a zero-byte file exists, so it counts as damaged, not missing.
    EXPECT_FALSE(db.Missing());
    EXPECT_EQ(lookup::LookupMobile(db, "15341020000").outcome, lookup::MobileResult::Damaged);
    // A segment absent from the whole file must also say Damaged, so truncation is never mistaken
    // for a genuine miss.
    EXPECT_EQ(lookup::LookupMobile(db, "13700000000").outcome, lookup::MobileResult::Damaged);
    EXPECT_EQ(lookup::LookupAreaCode(db, "0512").outcome, lookup::AreaResult::Damaged);
    const lookup::CityResult city = lookup::CitySegments(db, G("苏州"), Carrier::All);
    EXPECT_EQ(city.outcome, lookup::CityResult::Damaged);
    EXPECT_TRUE(city.entries.empty());
  }
}

TEST(LookupWithoutDatabase, FifoIsRefusedWithoutWaiting) {
  QTemporaryDir dir;
  const std::string fifo = (dir.path() + "/sjhmd.dat").toStdString();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  NumberDb db;
  EXPECT_FALSE(db.Open(fifo));
  // Refusal must come with an error text, not just a false return.
  EXPECT_FALSE(db.Error().empty());
}

// A query that fails says the data file is damaged, never "not found": a table without the
// columns the look-ups name, and a file whose pages were overwritten.
TEST(LookupWithoutDatabase, QueryFailureSaysTheFileIsDamaged) {
  QTemporaryDir dir;
  const std::string wrongColumns = (dir.path() + "/columns.dat").toStdString();
  // Six columns exist but none has the names the look-ups query.
  MakeDb(wrongColumns, "CREATE TABLE hd (a TEXT, b TEXT, c TEXT, d TEXT, e TEXT, f TEXT);");
  const std::string fewColumns = (dir.path() + "/few.dat").toStdString();
  // The one row's city is 上海, so a 北京 search lists nothing. This shows the Listed result below is
  // an empty success, not a hidden failure.
  MakeDb(fewColumns, "CREATE TABLE hd (ID TEXT, 号段 TEXT, 省份 TEXT, 城市 TEXT);"
                     "INSERT INTO hd VALUES ('1', '1391234', '北京', '上海');");
  const std::string overwritten = (dir.path() + "/overwritten.dat").toStdString();
  MakeDb(overwritten, kFixture);
  {
    // Page 1 (the schema) stays; the table's page becomes noise.
    std::string bytes;
    ASSERT_TRUE(safefile::ReadFile(overwritten, &bytes));
    // There must be at least a second page, or nothing past the schema would be damaged.
    ASSERT_GT(bytes.size(), 4096u);
    // A byte pattern derived from the offset, so every run damages the file identically.
    for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5 ^ (i * 7));
    ASSERT_TRUE(safefile::WriteFile(overwritten, bytes));
  }
  struct Case {
    const char* what;
    std::string path;
    lookup::CityResult::Outcome city;
  } cases[] = {
      {"no column of the names the look-ups use", wrongColumns, lookup::CityResult::Damaged},
      {"four columns: the city search needs only two", fewColumns, lookup::CityResult::Listed},
      {"the table's pages overwritten", overwritten, lookup::CityResult::Damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NumberDb db;
    // Header and schema survive, so Open succeeds and the damage shows only when a query runs.
    ASSERT_TRUE(db.Open(c.path)) << db.Error();
    // Mobile and area look-ups fail on all three files; the four-column file lacks the card type
    // and area code columns.
    EXPECT_EQ(lookup::LookupMobile(db, "13912345678").outcome, lookup::MobileResult::Damaged);
    EXPECT_EQ(lookup::LookupAreaCode(db, "010").outcome, lookup::AreaResult::Damaged);
    const lookup::CityResult r = lookup::CitySegments(db, G("北京"), Carrier::All);
    EXPECT_EQ(r.outcome, c.city);
    EXPECT_TRUE(r.entries.empty());
  }
}

TEST(LookupText, CharactersOutsideGbkBecomeQuestionMarks) {
  // ASCII passes through byte for byte.
  EXPECT_EQ(lookup::GbkOrQuestionMarks(QStringLiteral("0'1")), "0'1");
  EXPECT_EQ(lookup::GbkOrQuestionMarks(QString::fromUtf8("北京")), G("北京"));
  // The four UTF-8 bytes are one character outside GBK, stored as two UTF-16 units in the QString,
  // yet the expected result holds a single '?'.
  EXPECT_EQ(lookup::GbkOrQuestionMarks(QString::fromUtf8("1\xF0\x9F\x98\x80" "2")), "1?2");
}

}  // namespace

#include "../../fuzz/cityinfo/cityinfo_fuzz_body.h"

namespace {

// The fuzz target's seeds, replayed with the same checks on every test run.
TEST(CityInfoFuzzCorpus, ReaderKeepsItsPromisesOnEverySeed) {
  const QDir corpus(QStringLiteral(SUITE_SOURCE_DIR "/fuzz/cityinfo/corpus"));
  const QStringList seeds = corpus.entryList(QDir::Files);
  // A floor on the seed count, so a wrong or empty corpus path cannot let the loop pass with no
  // iterations.
  ASSERT_GE(seeds.size(), 5);
  for (const QString& name : seeds) {
    std::string bytes;
    ASSERT_TRUE(safefile::ReadFile(corpus.filePath(name).toStdString(), &bytes));
    // `Check` returns an empty string when every check holds, otherwise a description shown with
    // the seed's name.
    EXPECT_EQ(cityinfo_fuzz::Check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "")
        << name.toStdString();
  }
}

}  // namespace
