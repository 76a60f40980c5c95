// Number search on a database of real size (350000 segments in 350 cities), with the
// indexes the data tool makes and without them: the segment, area-code and city look-ups.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QTemporaryDir>

#include <memory>
#include <string>

#include "gbk.h"
#include "number_db.h"
#include "number_lookup.h"

namespace {

// Each of the 350 cities gets 1000 segments, so both databases hold 350 × 1000 = 350000 rows.
constexpr int kCities = 350;
constexpr int kPerCity = 1000;

// Names are UTF-8, the literal followed by the index, so CityName(175) is the literal plus "175".
std::string CityName(int c) { return "城市" + std::to_string(c); }

// Made once per variant; kept for the program's run.
NumberDb* Database(bool indexed) {
  // Both statics outlive every benchmark. Slot 1 holds the indexed database and slot 0 the plain
  // one, so each file is built only on the first call for its variant.
  static QTemporaryDir dir;
  static std::unique_ptr<NumberDb> dbs[2];
  std::unique_ptr<NumberDb>& slot = dbs[indexed ? 1 : 0];
  if (slot) return slot.get();
  const std::string path = dir.filePath(indexed ? "indexed.dat" : "plain.dat").toStdString();
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE hd (ID TEXT, 号段 TEXT, 省份 TEXT, 城市 TEXT, 卡型 TEXT, 区号 TEXT); BEGIN;", nullptr,
               nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO hd VALUES (?,?,?,?,?,?)", -1, &st, nullptr);
  // Cities take their segments in turns, as carriers hand them out across the country.
  for (int i = 0; i < kCities * kPerCity; ++i) {
    // Rows rotate through the cities. Row i gets segment 1300000 + i, city i % 350 and area code
    // "0" + (100 + city). Row 349, for example, gets segment 1300349, city 349 and code "0449",
    // the code that BM_AreaCode looks up.
    const int city = i % kCities;
    const std::string id = std::to_string(i), seg = std::to_string(1300000 + i), name = CityName(city),
                      code = "0" + std::to_string(100 + city);
    const std::string values[] = {id, seg, "省份", name, "卡型", code};
    // SQLITE_TRANSIENT makes SQLite copy each string, because values is destroyed at the end of
    // every loop pass.
    for (int c = 0; c < 6; ++c) sqlite3_bind_text(st, c + 1, values[c].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  // This ends the transaction opened after CREATE TABLE, so all the inserts commit together.
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  if (indexed)
    sqlite3_exec(db,
                 "CREATE INDEX hd_seg ON hd ([号段]); CREATE INDEX hd_city ON hd ([城市]);"
                 "CREATE INDEX hd_code ON hd ([区号]);",
                 nullptr, nullptr, nullptr);
  // The writer connection is closed before NumberDb opens the same file.
  sqlite3_close(db);
  slot = std::make_unique<NumberDb>();
  slot->Open(path);
  return slot.get();
}

void BM_MobileNumber(benchmark::State& state) {
  // The database is built before the timed loop, so its construction is never measured.
  NumberDb* db = Database(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(lookup::LookupMobile(*db, "16021234567"));
}
BENCHMARK(BM_MobileNumber)->Arg(1)->Arg(0)->ArgName("indexed")->Unit(benchmark::kMicrosecond);

void BM_AreaCode(benchmark::State& state) {
  NumberDb* db = Database(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(lookup::LookupAreaCode(*db, "0449"));
}
BENCHMARK(BM_AreaCode)->Arg(1)->Arg(0)->ArgName("indexed")->Unit(benchmark::kMicrosecond);

void BM_CitySegments(benchmark::State& state) {
  NumberDb* db = Database(state.range(0) != 0);
  std::string city;
  // The lookup receives the name in GBK form, converted from the UTF-8 of CityName(175).
  gbk::FromUtf8(CityName(kCities / 2), &city);
  for (auto _ : state) {
    const lookup::CityResult r = lookup::CitySegments(*db, city, lookup::Carrier::Mobile);
    benchmark::DoNotOptimize(r.entries.size());
  }
}
BENCHMARK(BM_CitySegments)->Arg(1)->Arg(0)->ArgName("indexed")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
