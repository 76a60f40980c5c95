#include "number_db.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

bool NumberDb::Open(const std::string& path) {
  error_.clear();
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
  return true;
}

bool NumberDb::Query(const std::string& sql, const std::vector<std::string>& params,
                     std::vector<std::vector<std::string>>* rows) {
  bool ok = db_.Query(sql, params, rows);
  if (!ok) error_ = db_.Error();
  return ok;
}
