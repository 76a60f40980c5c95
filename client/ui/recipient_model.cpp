#include "recipient_model.h"

#include "gbk.h"

int RecipientListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(list_.Count());
}

QVariant RecipientListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= list_.Count())
    return {};
  if (role == Qt::DisplayRole) return gbk::ToUnicode(list_.At(static_cast<size_t>(index.row())));
  return {};
}

void RecipientListModel::Add(const std::string& entry) {
  int row = Count();
  beginInsertRows(QModelIndex(), row, row);
  list_.Add(entry);
  endInsertRows();
}

void RecipientListModel::Append(const std::vector<std::string>& batch) {
  if (batch.empty()) return;
  int row = Count();
  beginInsertRows(QModelIndex(), row, row + static_cast<int>(batch.size()) - 1);
  list_.Append(batch);
  endInsertRows();
}

void RecipientListModel::RemoveRows(const std::vector<size_t>& rows) {
  if (rows.empty()) return;
  // One reset instead of one signal per removed range keeps large deletions linear.
  beginResetModel();
  list_.RemoveRows(rows);
  endResetModel();
}

void RecipientListModel::Clear() {
  beginResetModel();
  list_.Clear();
  endResetModel();
}
