#include "number_db.h"

bool NumberDb::Open(const std::string& path) {
  error_.clear();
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
