#pragma once
// Helpers of the client's window tests: GBK and Unicode texts, a fixed login session, and
// the rows of the record lists.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QTableView>

#include <string>
#include <vector>

#include "gbk.h"
#include "record_table.h"
#include "session.h"

namespace testsupport {

// GBK bytes of a text that GBK can hold.
inline std::string G(const QString& s) {
  std::string out;
  EXPECT_TRUE(gbk::FromUnicode(s, &out));
  return out;
}

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The login session the requests read, without the login window.
class FixedSession : public SessionSource {
 public:
  std::string UserName() const override { return user; }
  std::string Password() const override { return pass; }
  int LineIndex() const override { return line; }
  std::string user = "demo", pass = "demo123";
  int line = 0;
};

// A record list: its rows as the view has them, the text it shows in a cell, and one row
// selected (none for -1).
inline int RowsShown(const QTableView* v) { return v->model()->rowCount(); }
inline QString Shown(const QTableView* v, int row, int column) {
  return v->model()->index(row, column).data().toString();
}
inline void SelectRow(QTableView* v, int row) {
  v->clearSelection();
  if (row >= 0) v->selectRow(row);
}
// Puts rows (GBK cells) into a record list, as a query would.
inline void PutRows(RecordTable* t, int columns, const std::vector<std::vector<std::string>>& rows) {
  records::CellRows cells(columns);
  for (const auto& row : rows)
    for (int c = 0; c < columns; ++c) cells.Add(c < static_cast<int>(row.size()) ? row[static_cast<size_t>(c)] : "");
  t->SetRows(std::move(cells));
}
// Lets the event loop hand a large result to its view.
inline void UntilComplete(const RecordTable* t) {
  while (!t->Complete()) QCoreApplication::processEvents();
}

}  // namespace testsupport
