/*
 * RecordTable is a table model over records::CellRows that shows views only its first shown_ rows.
 * SetRows hands over up to kSlice rows at once and starts a zero-interval timer, and each HandMore
 * tick inserts up to kSlice more rows until all are shown. A cell is converted from GBK only when
 * data asks for it, capped by recordcells::Shown. MakeRecordView and FirstSelectedRow set up and
 * read the views over it.
 */
#include "record_table.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "gbk.h"
#include "record_cells.h"

RecordTable::RecordTable(const QStringList& headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(headers), rows_(static_cast<int>(headers.size())), more_(new QTimer(this)) {
  // A zero interval fires on each pass of the event loop, one slice per pass.
  more_->setInterval(0);
  connect(more_, &QTimer::timeout, this, [this] { HandMore(); });
}

void RecordTable::SetRows(records::CellRows rows) {
  // Stopped before the reset, so no pending tick adds rows while the old rows are being replaced.
  more_->stop();
  beginResetModel();
  rows_ = std::move(rows);
  // With 250000 rows, 100000 are shown now, and two ticks bring the count to 200000 and then
  // 250000.
  shown_ = static_cast<int>(std::min<size_t>(rows_.Rows(), kSlice));
  endResetModel();
  if (!Complete()) more_->start();
}

void RecordTable::Clear() { SetRows(records::CellRows(static_cast<int>(headers_.size()))); }

void RecordTable::HandMore() {
  // The total is clamped to INT32_MAX because Qt counts rows in int.
  const int total = static_cast<int>(std::min<size_t>(rows_.Rows(), INT32_MAX));
  if (shown_ >= total) {
    more_->stop();
    return;
  }
  // With shown_ 100000 and total 150000, last is 149999, so one insert covers the remaining 50000
  // rows.
  const int last = std::min(total, shown_ + kSlice) - 1;
  beginInsertRows(QModelIndex(), shown_, last);
  shown_ = last + 1;
  endInsertRows();
  if (shown_ >= total) more_->stop();
}

QString RecordTable::Full(size_t row, int column) const { return gbk::ToUnicode(Cell(row, column)); }

// Rows not yet handed over are invisible to views.
int RecordTable::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

int RecordTable::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant RecordTable::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= shown_) return QVariant();
  return recordcells::Shown(rows_.Cell(static_cast<size_t>(index.row()), index.column()));
}

QVariant RecordTable::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= headers_.size())
    return QVariant();
  return headers_[section];
}

QTableView* MakeRecordView(QWidget* parent, RecordTable* rows, bool grid, bool headers) {
  auto* view = new QTableView(parent);
  view->setModel(rows);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setShowGrid(grid);
  view->setWordWrap(false);
  view->setCornerButtonEnabled(false);
  // Fixed row heights: the view never asks a row for its size, however many there are.
  QHeaderView* side = view->verticalHeader();
  side->hide();
  side->setSectionResizeMode(QHeaderView::Fixed);
  // Each row is the font height plus 4 px.
  side->setDefaultSectionSize(view->fontMetrics().height() + 4);
  QHeaderView* top = view->horizontalHeader();
  top->setVisible(headers);
  top->setHighlightSections(false);
  top->setStretchLastSection(false);
  top->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  top->setResizeContentsPrecision(100);  // a column fits to the texts of its first rows
  return view;
}

int FirstSelectedRow(const QTableView* view) {
  const QItemSelectionModel* s = view->selectionModel();
  if (!s) return -1;
  int first = -1;
  for (const QItemSelectionRange& r : s->selection())
    if (first < 0 || r.top() < first) first = r.top();
  return first;
}
