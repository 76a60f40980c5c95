#pragma once
// The record lists of the account pages: a table over decoded rows (records::CellRows) in
// which a cell becomes text only when it is drawn. A large result reaches the view a slice
// at a time from the event loop, so that no step holds the window for long.
#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>

#include <string>

#include "records.h"

class QTimer;

class RecordTable : public QAbstractTableModel {
 public:
  RecordTable(const QStringList& headers, QObject* parent);

  // The rows to show (their columns those of the headers); the view has them all once
  // Complete() holds.
  void SetRows(records::CellRows rows);
  void Clear();
  // Every row, also those not yet handed to the view.
  const records::CellRows& Rows() const { return rows_; }
  size_t Count() const { return rows_.Rows(); }
  bool Complete() const { return static_cast<size_t>(shown_) == rows_.Rows(); }
  // The cell as the service sent it (GBK), and whole in Unicode, line breaks kept.
  std::string Cell(size_t row, int column) const { return std::string(rows_.Cell(row, column)); }
  QString Full(size_t row, int column) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Rows handed to the view in one step of the event loop.
  static constexpr int kSlice = 100000;

 private:
  void HandMore();

  QStringList headers_;
  records::CellRows rows_;
  int shown_ = 0;
  QTimer* more_;
};

// A table view as the record lists look: whole rows selected, several at a time, read-only,
// rows of one fixed height without row headers; grid lines and column headers when asked.
QTableView* MakeRecordView(QWidget* parent, RecordTable* rows, bool grid, bool headers);
// The first selected row in list order, or -1.
int FirstSelectedRow(const QTableView* view);
