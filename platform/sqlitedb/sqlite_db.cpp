#include "sqlite_db.h"

#include <sqlite3.h>

namespace sqlitedb {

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

bool ReadOnlyDb::Query(const std::string& sql, const std::vector<std::string>& params,
                       std::vector<std::vector<std::string>>* rows) {
  if (rows) rows->clear();
  if (!db_) {
    error_ = "database not open";
    return false;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) {
    error_ = sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    return false;
  }
  for (size_t i = 0; i < params.size(); ++i) {
    sqlite3_bind_text(st, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()),
                      SQLITE_TRANSIENT);
  }
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    if (!rows) continue;
    std::vector<std::string> row;
    int n = sqlite3_column_count(st);
    for (int c = 0; c < n; ++c) {
      const unsigned char* t = sqlite3_column_text(st, c);
      int len = sqlite3_column_bytes(st, c);
      row.emplace_back(t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(len))
                         : std::string());
    }
    rows->push_back(std::move(row));
  }
  bool ok = rc == SQLITE_DONE;
  if (!ok) error_ = sqlite3_errmsg(db_);
  sqlite3_finalize(st);
  return ok;
}

}  // namespace sqlitedb
