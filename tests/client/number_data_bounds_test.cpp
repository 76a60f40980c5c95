// Hostile number data, made by the test: city lists and number databases far larger than
// real ones or built to cost, each read through the number search in a child process with
// bounded memory and time. The bounds are generous, so that a loaded machine never fails them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gbk.h"
#include "number_db.h"
#include "number_lookup.h"
#include "safe_file.h"

namespace {

using lookup::Carrier;

std::string G(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(gbk::FromUtf8(utf8, &out)) << utf8;
  return out;
}

long StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::stol(line.substr(n + 1));
  return -1;
}

// What a bounded run measured.
struct Run {
  std::string failure;  // empty when the check held
  double seconds = 0;
  long growthMiB = 0;  // peak resident memory above the start
};

constexpr long kMaxGrowthMiB = 400;        // what any admitted file may cost
constexpr size_t kAddressSpace = 1ul << 30;  // above the start: a hard stop far below the old costs
constexpr unsigned kCpuSeconds = 30;       // a hard stop on processor time, far above a check's
constexpr unsigned kSeconds = 240;         // and on the clock, for a check that hangs

// Runs CHECK (which answers "" or what went wrong) in a child process whose address space may
// grow by kAddressSpace and which is killed after kCpuSeconds of processor time or kSeconds.
Run Bounded(const std::function<std::string()>& check) {
  int fds[2];
  if (pipe(fds) != 0) return {"no pipe"};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    rlimit as{};
    as.rlim_cur = as.rlim_max = static_cast<rlim_t>(StatusKiB("VmSize:")) * 1024 + kAddressSpace;
    setrlimit(RLIMIT_AS, &as);
    rlimit cpu{kCpuSeconds, kCpuSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const long start = StatusKiB("VmRSS:");
    alarm(kSeconds);
    const auto t0 = std::chrono::steady_clock::now();
    const std::string failure = check();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::string report = std::to_string(seconds) + " " + std::to_string((StatusKiB("VmHWM:") - start) / 1024) +
                               " " + failure;
    (void)!write(fds[1], report.data(), report.size());
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Run r;
  if (!WIFEXITED(status) || report.empty()) {
    r.failure = WIFSIGNALED(status) ? std::string("ended by ") + strsignal(WTERMSIG(status)) : "no report";
    return r;
  }
  size_t a = report.find(' '), b = report.find(' ', a + 1);
  r.seconds = std::stod(report.substr(0, a));
  r.growthMiB = std::stol(report.substr(a + 1, b - a - 1));
  r.failure = report.substr(b + 1);
  return r;
}

void ExpectBounded(const char* what, const std::function<std::string()>& check) {
  const Run r = Bounded(check);
  std::printf("  %-58s %6.2f s %5ld MiB\n", what, r.seconds, r.growthMiB);
  EXPECT_EQ(r.failure, "") << what;
  EXPECT_LE(r.growthMiB, kMaxGrowthMiB) << what;
}

void Exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  // Test data: no journal and no flushes, so that the large files are made quickly.
  const std::string quick = "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;" + sql;
  ASSERT_EQ(sqlite3_exec(db, quick.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_close(db);
}

// N rows made by SQLite itself: ROW is a SELECT list over x, 0 to N-1.
std::string Rows(long n, const std::string& row) {
  return "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < " + std::to_string(n - 1) +
         ") INSERT INTO hd SELECT " + row + " FROM c;";
}

std::string Expect(bool held, const std::string& what) { return held ? std::string() : what; }

TEST(HostileCityInfo, BoundedOrRefused) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  // "[P]" and then "#[c]" per city: the shortest names, four bytes each.
  // NAMES names, the last one long enough to fill BYTES.
  auto list = [](size_t names, size_t bytes) {
    std::string text = "[P]";
    for (size_t i = 2; i < names; ++i) text += "#[c]";
    const size_t rest = text.size() + 3 < bytes ? bytes - text.size() - 3 : 1;
    return text + "#[" + std::string(rest, 'x') + "]";
  };
  // Names cut at every "]#": two bytes a name.
  std::string reported = "[P";
  for (int i = 0; i < 8000000; ++i) reported += "]#";
  reported += std::string(16 * 1024 * 1024 - reported.size(), 'x');
  struct Case {
    const char* what;
    std::string text;
    bool loads;
    size_t names;
  } cases[] = {
      {"16 MiB, 8e6 names (as reported)", reported, false, 0},
      {"1 MiB + 1 byte", list(100, lookup::kCityInfoCap + 1), false, 0},
      {"1 MiB of the shortest names (262,000)", list(lookup::kCityInfoCap / 4, 0), false, 0},
      {"one name over the count", list(lookup::kMaxCityNames + 1, 0), false, 0},
      {"at both caps: 1 MiB, 20,000 names", list(lookup::kMaxCityNames, lookup::kCityInfoCap), true,
       lookup::kMaxCityNames},
  };
  std::printf("  city lists:\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder + "/CityInfo.dat";
    ASSERT_TRUE(safefile::WriteFile(path, c.text));
    ExpectBounded(c.what, [&] {
      std::vector<lookup::Province> got;
      const bool loaded = lookup::ReadCityInfo(path, &got);
      if (loaded != c.loads) return std::string(loaded ? "loaded" : "refused");
      return Expect(!loaded || lookup::NameCount(got) == c.names, "names: " + std::to_string(lookup::NameCount(got)));
    });
  }
}

class HostileNumberDb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir;
    // One city holding more rows than a city is read for, with the index the data tool makes.
    Exec(Path("big.dat"), "CREATE TABLE hd (ID TEXT, 号段 TEXT, 省份 TEXT, 城市 TEXT, 卡型 TEXT, 区号 TEXT);" +
                              Rows(static_cast<long>(lookup::kMaxCityRows) + 10,
                                   "x, 1000000 + x, '省', '大城', '卡', '0999'") +
                              "CREATE INDEX hd_city ON hd (城市);");
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string Path(const char* name) { return dir_->filePath(QString::fromLatin1(name)).toStdString(); }
  static QTemporaryDir* dir_;
};
QTemporaryDir* HostileNumberDb::dir_ = nullptr;

// A file whose table hd has COLUMNS (one of them computed when read, or wide) and ROWS rows.
std::string Generated(const std::string& path, const std::string& columns, long rows, const std::string& row) {
  Exec(path, "CREATE TABLE hd (" + columns + ");" + Rows(rows, row));
  return path;
}

TEST_F(HostileNumberDb, BoundedAndToldWhenCutOrDamaged) {
  const std::string big = Path("big.dat");
  const std::string sevenths = Generated(
      Path("seventh.dat"),
      "ID TEXT, 号段 TEXT, 省份 TEXT, 城市 TEXT, 卡型 TEXT, 区号 TEXT,"
      " 附注 TEXT GENERATED ALWAYS AS (zeroblob(500000000))",
      3, "x, 1391230 + x, '省', '大城', '卡', '0999'");
  const std::string province = Generated(
      Path("province.dat"),
      "ID TEXT, 号段 TEXT, 省份 TEXT GENERATED ALWAYS AS (zeroblob(500000000)), 城市 TEXT, 卡型 TEXT,"
      " 区号 TEXT",
      3, "x, 1391230 + x, '大城', '卡', '0999'");
  const std::string wide = Generated(Path("wide.dat"), "ID TEXT, 号段 TEXT, 省份 TEXT, 城市 TEXT, 卡型 TEXT, 区号 TEXT", 300,
                                     "x, printf('%.*c', 60000, '1'), '省', '大城', '卡', '0999'");
  const std::string slow = Generated(
      Path("slow.dat"),
      "ID TEXT, 号段 TEXT GENERATED ALWAYS AS (substr(hex(zeroblob(30000 + length(ID))), 1, 0) || ID), 省份 TEXT,"
      " 城市 TEXT, 卡型 TEXT, 区号 TEXT",
      20000, "1000000 + x, '省', '大城', '卡', '0999'");
  const std::string city = G("大城");

  struct Case {
    const char* what;
    std::string path;
    std::function<std::string(NumberDb&)> check;
  } cases[] = {
      {"a city of 1,000,010 rows: all carriers", big,
       [&](NumberDb& db) {
         const lookup::CityResult r = lookup::CitySegments(db, city, Carrier::All);
         return Expect(r.outcome == lookup::CityResult::Listed && r.cut &&
                           r.entries.size() == lookup::kMaxListedSegments && r.entries[0] == "1000000****",
                       "not cut at the listing cap");
       }},
      {"a city of 1,000,010 rows: telecom", big,
       [&](NumberDb& db) {
         const lookup::CityResult r = lookup::CitySegments(db, city, Carrier::Telecom);
         return Expect(r.outcome == lookup::CityResult::Listed && r.cut && !r.entries.empty() &&
                           r.entries.size() <= lookup::kMaxListedSegments,
                       "not cut");
       }},
      {"a city of 1,000,010 rows: one segment", big,
       [&](NumberDb& db) {
         return Expect(lookup::LookupMobile(db, "13912345678").outcome == lookup::MobileResult::Found, "not found");
       }},
      {"8 KB: a 500 MB seventh column that no look-up reads", sevenths,
       [&](NumberDb& db) {
         const bool ok = lookup::LookupMobile(db, "13912315678").outcome == lookup::MobileResult::Found &&
                         lookup::LookupAreaCode(db, "0999").outcome == lookup::AreaResult::Found &&
                         lookup::CitySegments(db, city, Carrier::All).entries.size() == 3;
         return Expect(ok, "the look-ups failed");
       }},
      {"8 KB: a 500 MB province column computed when read: damaged", province,
       [&](NumberDb& db) {
         const bool ok = lookup::LookupMobile(db, "13912315678").outcome == lookup::MobileResult::Damaged &&
                         lookup::LookupAreaCode(db, "0999").outcome == lookup::AreaResult::Damaged &&
                         lookup::CitySegments(db, city, Carrier::All).entries.size() == 3;
         return Expect(ok, "not told as damaged");
       }},
      {"300 segments of 60 KB each (18 MB): damaged", wide,
       [&](NumberDb& db) {
         return Expect(lookup::CitySegments(db, city, Carrier::All).outcome == lookup::CityResult::Damaged,
                       "not told as damaged");
       }},
      {"a segment column computing 60 KB per row when read: damaged", slow,
       [&](NumberDb& db) {
         const bool ok = lookup::LookupMobile(db, "13912345678").outcome == lookup::MobileResult::Damaged &&
                         lookup::CitySegments(db, city, Carrier::All).outcome == lookup::CityResult::Damaged;
         return Expect(ok, "not told as damaged");
       }},
  };
  std::printf("  number databases:\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectBounded(c.what, [&] {
      NumberDb db;
      if (!db.Open(c.path)) return "cannot open: " + db.Error();
      return c.check(db);
    });
  }
}

}  // namespace
