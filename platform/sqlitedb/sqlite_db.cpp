#include "sqlite_db.h"

#include <sqlite3.h>

#include <time.h>

#include <chrono>

namespace sqlitedb {

namespace {

using Clock = std::chrono::steady_clock;
using Duration = std::chrono::nanoseconds;

// The processor time this thread has used.
Duration ThreadTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// What the running statement has spent. The time on the clock counts only inside SQLite,
// not the caller's work on each row between steps; the processor time is the thread's since
// the statement began (read only once the clock says it may be spent: reading it costs a
// system call).
struct Budget {
  Clock::time_point stepStart;
  Duration inSteps{};  // on the clock, in the steps before this one
  Duration cpuStart = ThreadTime();

  void StartStep() { stepStart = Clock::now(); }
  void EndStep() { inSteps += Clock::now() - stepStart; }
  bool Spent() const {
    const Duration onClock = inSteps + (Clock::now() - stepStart);
    // A thread uses no more processor time than passes on the clock.
    if (onClock <= std::chrono::milliseconds(kStatementMilliseconds)) return false;
    return onClock > std::chrono::milliseconds(kStatementWallMilliseconds) ||
           ThreadTime() - cpuStart > std::chrono::milliseconds(kStatementMilliseconds);
  }
};

// The progress handler: a non-zero answer interrupts the statement.
int PastBudget(void* p) { return static_cast<Budget*>(p)->Spent() ? 1 : 0; }

}  // namespace

ReadOnlyDb::~ReadOnlyDb() { Close(); }

void ReadOnlyDb::Close() {
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

bool ReadOnlyDb::Open(const std::string& path) {
  Close();
  error_.clear();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    error_ = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return false;
  }
  // The guards SQLite gives for files from others: no schema function with side effects, no
  // writes to the schema by any means, a cap on every value, a deadline on every statement.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, static_cast<int*>(nullptr));
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, static_cast<int*>(nullptr));
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  db_ = db;
  std::vector<std::vector<std::string>> rows;
  if (!Query("SELECT count(*) FROM sqlite_master", {}, &rows)) {
    std::string why = error_;
    Close();
    error_ = why;
    return false;
  }
  return true;
}

bool ReadOnlyDb::HasTable(const std::string& name) {
  std::vector<std::vector<std::string>> rows;
  if (!Query("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?", {name}, &rows))
    return false;
  return !rows.empty() && !rows[0].empty() && rows[0][0] != "0";
}

std::vector<Column> ReadOnlyDb::Columns(const std::string& table) {
  // Hidden 1 marks the hidden columns of a virtual table, which "SELECT *" leaves out;
  // generated columns (2, 3) it gives.
  std::vector<std::vector<std::string>> rows;
  std::vector<Column> columns;
  if (!Query("SELECT name, hidden FROM pragma_table_xinfo(?) WHERE hidden <> 1 ORDER BY cid", {table}, &rows))
    return columns;
  for (const auto& row : rows)
    if (row.size() == 2) columns.push_back({row[0], row[1] != "0"});
  return columns;
}

bool ReadOnlyDb::Query(const std::string& sql, const std::vector<std::string>& params,
                       std::vector<std::vector<std::string>>* rows) {
  if (rows) rows->clear();
  return ForEachRow(sql, params, [rows](const std::vector<std::string>& row) {
    if (rows) rows->push_back(row);
    return true;
  });
}

bool ReadOnlyDb::ForEachRow(const std::string& sql, const std::vector<std::string>& params,
                            const RowHandler& onRow) {
  if (!db_) {
    error_ = "database not open";
    return false;
  }
  Budget budget;
  budget.StartStep();  // preparing has the whole budget too
  sqlite3_progress_handler(db_, 1000, PastBudget, &budget);
  sqlite3_stmt* st = nullptr;
  bool ok = false;
  if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) {
    error_ = sqlite3_errmsg(db_);
  } else {
    for (size_t i = 0; i < params.size(); ++i) {
      sqlite3_bind_text(st, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()),
                        SQLITE_TRANSIENT);
    }
    size_t bytes = 0;
    int rc = SQLITE_OK;
    std::vector<std::string> row;
    bool stopped = false, tooLarge = false;
    auto step = [&] {
      budget.StartStep();
      const int result = sqlite3_step(st);
      budget.EndStep();
      return result;
    };
    while (!stopped && (rc = step()) == SQLITE_ROW) {
      row.clear();
      const int n = sqlite3_column_count(st);
      for (int c = 0; c < n; ++c) {
        const unsigned char* t = sqlite3_column_text(st, c);
        const int len = sqlite3_column_bytes(st, c);
        bytes += static_cast<size_t>(len);
        row.emplace_back(t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(len)) : std::string());
      }
      if (bytes > kMaxResultBytes) {
        tooLarge = true;
        break;
      }
      stopped = !onRow(row);
    }
    if (tooLarge) {
      error_ = "the result is too large";
    } else if (stopped || rc == SQLITE_DONE) {
      ok = true;
    } else if (rc == SQLITE_INTERRUPT) {
      error_ = "the statement took too long";
    } else {
      error_ = sqlite3_errmsg(db_);
    }
  }
  sqlite3_finalize(st);
  sqlite3_progress_handler(db_, 0, nullptr, nullptr);
  return ok;
}

}  // namespace sqlitedb
