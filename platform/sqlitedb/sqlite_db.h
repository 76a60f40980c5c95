#pragma once
// A read-only SQLite file. Statements always bind their parameters; every column is read as text.
#include <string>
#include <vector>

struct sqlite3;

namespace sqlitedb {

class ReadOnlyDb {
 public:
  ReadOnlyDb() = default;
  ~ReadOnlyDb();
  ReadOnlyDb(const ReadOnlyDb&) = delete;
  ReadOnlyDb& operator=(const ReadOnlyDb&) = delete;

  // Closes any open file, then opens PATH read-only (never creates it) and reads its schema,
  // so that a file that is no database fails here. On failure stays closed with Error() set.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  const std::string& Error() const { return error_; }

  // Rows of SQL with one '?' per parameter, bound in order. False with Error() on failure.
  bool Query(const std::string& sql, const std::vector<std::string>& params,
             std::vector<std::vector<std::string>>* rows);
  bool HasTable(const std::string& name);

 private:
  sqlite3* db_ = nullptr;
  std::string error_;
};

}  // namespace sqlitedb
