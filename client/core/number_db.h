#pragma once
// The number database "sjhmd.dat" beside the executable: read-only, table `hd` with six
// TEXT columns. The look-ups of the number search go through Query with bound parameters,
// under the caps of the read-only database (value length, time, bytes per statement).
#include <string>
#include <vector>

#include "sqlite_db.h"

class NumberDb {
 public:
  static constexpr const char* kFileName = "sjhmd.dat";

  // Opens PATH; false (closed, Error() set) when it is missing, no regular file, cannot be
  // read, is shorter than the pages it declares (cut off) or lacks table `hd`.
  bool Open(const std::string& path);
  void Close() {
    db_.Close();
    missing_ = false;
  }
  bool IsOpen() const { return db_.IsOpen(); }
  // The last Open found no file at its path (any other failure is a damaged file).
  bool Missing() const { return missing_; }
  const std::string& Error() const { return error_; }

  bool Query(const std::string& sql, const std::vector<std::string>& params,
             std::vector<std::vector<std::string>>* rows);
  bool ForEachRow(const std::string& sql, const std::vector<std::string>& params,
                  const sqlitedb::ReadOnlyDb::RowHandler& onRow);
  // The quoted name of hd's column at POSITION (0 the first) as "SELECT *" would give it;
  // empty when hd has no such column or computes it (the number data are stored text, and
  // a computed column costs what its file wants, beyond the time cap of one statement).
  std::string ColumnAt(size_t position) const;
  // The quoted name of hd's column NAME (UTF-8); empty when hd lacks it or computes it.
  std::string Column(const std::string& name) const;

 private:
  sqlitedb::ReadOnlyDb db_;
  std::string error_;
  bool missing_ = false;
  std::vector<sqlitedb::Column> columns_;  // of hd, read when opened
};
