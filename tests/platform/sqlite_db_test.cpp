// The read-only database's caps on a file from outside: the length of a value, the bytes of
// a statement's rows, the time of a statement; a handler that stops early; the columns.
#include "sqlite_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include <QTemporaryDir>

namespace {

// The database is built read-write through sqlite3 directly and closed before ReadOnlyDb opens it.
class ReadOnlyDbCaps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = (dir_.path() + "/t.db").toStdString();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    // b is generated from a, so Columns can be checked for its generated flag. The insert names
    // only a and c, because SQLite takes no value for a generated column.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE t (a TEXT, b TEXT GENERATED ALWAYS AS (a || a), c TEXT);"
                           "INSERT INTO t (a, c) VALUES ('x', 'y');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ASSERT_TRUE(db_.Open(path_)) << db_.Error();
  }
  QTemporaryDir dir_;
  std::string path_;
  sqlitedb::ReadOnlyDb db_;
};

TEST_F(ReadOnlyDbCaps, ValuesAndResultsAreCapped) {
  // zeroblob of exactly kMaxValueBytes must pass, and one byte more must be refused.
  const std::string atCap = std::to_string(sqlitedb::kMaxValueBytes);
  const std::string overCap = std::to_string(sqlitedb::kMaxValueBytes + 1);
  // Rows of 60,000 bytes: 16 MiB are passed after 280 of them.
  const std::string wideRows =
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 400) "
      "SELECT printf('%.*c', 60000, 'w') FROM c";
  struct Case {
    const char* what;
    std::string sql;
    bool ok;
    const char* error;  // part of Error() when refused
  } cases[] = {
      {"a value at the cap", "SELECT zeroblob(" + atCap + ")", true, ""},
      {"a value over the cap", "SELECT zeroblob(" + overCap + ")", false, "too big"},
      {"rows over the bytes of a result", wideRows, false, "too large"},
      {"the same rows within it", wideRows + " LIMIT 200", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<std::string>> rows;
    // The cases built on wideRows: 400 rows of 60,000 bytes go over the cap, since 280 rows
    // already make 16,800,000 bytes, above 16 MiB (16,777,216). LIMIT 200 keeps it to 12,000,000
    // bytes.
    EXPECT_EQ(db_.Query(c.sql, {}, &rows), c.ok);
    if (!c.ok) {
      EXPECT_NE(db_.Error().find(c.error), std::string::npos) << db_.Error();
    }
  }
}

TEST_F(ReadOnlyDbCaps, StatementsStopAtTheirTime) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::vector<std::string>> rows;
  // This recursive query has no end, so only the statement's time limit stops it.
  EXPECT_FALSE(db_.Query("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c",
                         {}, &rows));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_NE(db_.Error().find("too long"), std::string::npos) << db_.Error();
  // The lower bound shows that it ran its full time, and the upper bound shows that it was
  // stopped.
  EXPECT_GE(took, std::chrono::milliseconds(sqlitedb::kStatementMilliseconds));
  EXPECT_LT(took, std::chrono::seconds(30));
  // The next statement has its own time.
  EXPECT_TRUE(db_.Query("SELECT 1", {}, &rows));
}

TEST_F(ReadOnlyDbCaps, HandlerStopsTheRowsAndColumnsAreListed) {
  int seen = 0;
  // The handler returns false on the tenth row to end an endless query. ForEachRow still returns
  // true, so stopping early is not an error.
  EXPECT_TRUE(db_.ForEachRow(
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c", {},
      [&](const std::vector<std::string>& row) {
        EXPECT_EQ(row.at(0), std::to_string(++seen));
        return seen < 10;
      }));
  EXPECT_EQ(seen, 10);
  const std::vector<sqlitedb::Column> columns = db_.Columns("t");
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[1].name, "b");
  EXPECT_TRUE(columns[1].generated);
  EXPECT_FALSE(columns[0].generated || columns[2].generated);
  // An unknown table gives an empty list.
  EXPECT_TRUE(db_.Columns("none").empty());
}

}  // namespace
