#pragma once
// A read-only SQLite file from outside. Statements always bind their parameters; every column
// is read as text. The file is not trusted: its schema runs no function with side effects,
// every value is capped in length, every statement in time (checked between the steps of
// SQLite's machine, so one function call of the file's schema can outlast it) and in the
// bytes it returns.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace sqlitedb {

// Longer values (a text, a blob, a row) make their statement fail.
constexpr int kMaxValueBytes = 64 * 1024;
// A statement that needs more processor time fails (the caller's work on its rows counted
// too). Processor time, not time on the clock: on a busy machine a healthy file's statements
// take longer on the clock and still end.
constexpr int kStatementMilliseconds = 2000;
// A statement that takes longer on the clock inside SQLite fails too, whatever it waited for.
constexpr int kStatementWallMilliseconds = 10 * kStatementMilliseconds;
// A statement that returns more bytes in all fails.
constexpr size_t kMaxResultBytes = 16u * 1024 * 1024;

struct Column {
  std::string name;
  bool generated = false;  // computed when read, not stored
};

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
  // Hands each row to ON_ROW until it answers false or the rows end. False with Error() when
  // the statement fails (also past the time or the byte cap).
  using RowHandler = std::function<bool(const std::vector<std::string>& row)>;
  bool ForEachRow(const std::string& sql, const std::vector<std::string>& params, const RowHandler& onRow);
  bool HasTable(const std::string& name);
  // The columns of TABLE as "SELECT *" gives them, generated ones included; empty when it
  // has none or cannot be read.
  std::vector<Column> Columns(const std::string& table);

 private:
  sqlite3* db_ = nullptr;
  std::string error_;
};

}  // namespace sqlitedb
