#pragma once
// The number database "sjhmd.dat" beside the executable: read-only, table `hd` with six
// TEXT columns. The look-ups of the number search go through Query with bound parameters.
#include <string>
#include <vector>

#include "sqlite_db.h"

class NumberDb {
 public:
  static constexpr const char* kFileName = "sjhmd.dat";

  // Opens PATH; false (closed, Error() set) when it is no regular file, cannot be read or
  // lacks table `hd`.
  bool Open(const std::string& path);
  void Close() { db_.Close(); }
  bool IsOpen() const { return db_.IsOpen(); }
  const std::string& Error() const { return error_; }

  bool Query(const std::string& sql, const std::vector<std::string>& params,
             std::vector<std::vector<std::string>>* rows);

 private:
  sqlitedb::ReadOnlyDb db_;
  std::string error_;
};
