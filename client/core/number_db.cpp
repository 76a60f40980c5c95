#include "number_db.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

bool NumberDb::Open(const std::string& path) {
  error_.clear();
  columns_.clear();
  db_.Close();
  // Only a regular file: opening a FIFO would wait for a writer.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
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
  columns_ = db_.Columns("hd");
  return true;
}

namespace {

std::string Quoted(const sqlitedb::Column& c) {
  if (c.generated) return std::string();
  std::string quoted = "\"";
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
  if (!ok) error_ = db_.Error();
  return ok;
}

bool NumberDb::ForEachRow(const std::string& sql, const std::vector<std::string>& params,
                          const sqlitedb::ReadOnlyDb::RowHandler& onRow) {
  bool ok = db_.ForEachRow(sql, params, onRow);
  if (!ok) error_ = db_.Error();
  return ok;
}
