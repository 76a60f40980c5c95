/*
 * Opens the number database read-only after checking that its path names a regular file, that
 * table hd exists, and that the file is at least as long as the pages it declares. Keeps the last
 * error text and hd's column list for later calls. Query and ForEachRow pass through to the
 * ReadOnlyDb and record its error only on failure. ColumnAt and Column hand out quoted names from
 * the column list read at a successful Open.
 */
#include "number_db.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool NumberDb::Open(const std::string& path) {
  error_.clear();
  columns_.clear();
  // Close clears missing_, so it must run before stat can set that flag again.
  Close();
  // Only a regular file: opening a FIFO would wait for a writer.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    // Only ENOENT counts as missing; any other stat error, such as a denied permission, reports a
    // damaged file.
    missing_ = errno == ENOENT;
    error_ = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error_ = "not a regular file";
    return false;
  }
  if (!db_.Open(path)) {
    error_ = db_.Error();
    return false;
  }
  if (!db_.HasTable("hd")) {
    error_ = db_.Error().empty() ? "no table hd" : db_.Error();
    db_.Close();
    return false;
  }
  // A file cut off inside its last pages can still answer some look-ups, wrongly (SQLite
  // reads what is missing as zeros). A database in WAL mode may keep pages beside the file.
  std::vector<std::vector<std::string>> rows;
  if (!db_.Query("SELECT page_count * page_size, journal_mode FROM pragma_page_count(), pragma_page_size(), "
                 "pragma_journal_mode()",
                 {}, &rows) ||
      rows.size() != 1 || rows[0].size() != 2) {
    error_ = db_.Error().empty() ? "no page count" : db_.Error();
    db_.Close();
    return false;
  }
  // Example: 100 pages of 4096 bytes declare 409600 bytes, so a 300000-byte file is rejected. WAL
  // mode skips the check because its pages may live beside the file.
  if (rows[0][1] != "wal" && std::strtoll(rows[0][0].c_str(), nullptr, 10) > static_cast<long long>(st.st_size)) {
    error_ = "the file is shorter than its pages";
    db_.Close();
    return false;
  }
  // The columns are read only after every check has passed, so a failed Open leaves the list
  // empty.
  columns_ = db_.Columns("hd");
  return true;
}

namespace {

std::string Quoted(const sqlitedb::Column& c) {
  if (c.generated) return std::string();
  std::string quoted = "\"";
  // Embedded double quotes are doubled, so a column named a"b becomes "a""b" and stays one
  // identifier.
  for (char ch : c.name) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return quoted + "\"";
}

}  // namespace

std::string NumberDb::ColumnAt(size_t position) const {
  return position < columns_.size() ? Quoted(columns_[position]) : std::string();
}

std::string NumberDb::Column(const std::string& name) const {
  for (const sqlitedb::Column& c : columns_)
    if (c.name == name) return Quoted(c);
  return std::string();
}

bool NumberDb::Query(const std::string& sql, const std::vector<std::string>& params,
                     std::vector<std::vector<std::string>>* rows) {
  bool ok = db_.Query(sql, params, rows);
  // error_ is only overwritten on failure, so after a successful call it still holds the previous
  // error.
  if (!ok) error_ = db_.Error();
  return ok;
}

bool NumberDb::ForEachRow(const std::string& sql, const std::vector<std::string>& params,
                          const sqlitedb::ReadOnlyDb::RowHandler& onRow) {
  bool ok = db_.ForEachRow(sql, params, onRow);
  if (!ok) error_ = db_.Error();
  return ok;
}
