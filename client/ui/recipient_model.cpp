/*
 * Presents a RecipientList as a flat Qt list model. data returns the capped one-line text of an
 * entry for display and RecipientTip for tooltips. Add, Append, RemoveRows and Clear change the
 * list only between the begin and end notifications that attached views need.
 */
#include "recipient_model.h"

#include <QStringList>

#include <algorithm>

#include "gbk.h"
#include "record_cells.h"
#include "window_util.h"

namespace {

constexpr int kTipLine = 50;  // characters on a line of a tooltip

}  // namespace

QString RecipientTip(const std::string& entry) {
  // Only what can be shown is converted: an entry may hold a whole file's line.
  const size_t take = std::min(entry.size(), static_cast<size_t>(ui::kShownChars) * 2);
  QString t = gbk::ToUnicode(entry.substr(0, take));
  // Cut when bytes were left unconverted or when the conversion yields more characters than are
  // shown.
  const bool cut = take < entry.size() || t.size() > ui::kShownChars;
  if (t.size() > ui::kShownChars) t.truncate(ui::kShownChars);
  QStringList lines;
  // Splits into lines of kTipLine characters; 120 characters give lines of 50, 50 and 20.
  for (qsizetype at = 0; at < t.size(); at += kTipLine) lines << t.mid(at, kTipLine);
  // The count given is the size in bytes of the whole entry, not of the part shown.
  if (cut) lines << QStringLiteral("……（共%1字节）").arg(entry.size());
  return lines.join(QLatin1Char('\n'));
}

int RecipientListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(list_.Count());
}

QVariant RecipientListModel::data(const QModelIndex& index, int role) const {
  // Rows outside the list give an empty QVariant rather than reaching list_.At.
  if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= list_.Count())
    return {};
  const std::string& entry = list_.At(static_cast<size_t>(index.row()));
  if (role == Qt::DisplayRole) return recordcells::Shown(entry);
  if (role == Qt::ToolTipRole) return RecipientTip(entry);
  return {};
}

void RecipientListModel::Add(const std::string& entry) {
  int row = Count();
  beginInsertRows(QModelIndex(), row, row);
  list_.Add(entry);
  endInsertRows();
}

void RecipientListModel::Append(std::vector<std::string> batch) {
  if (batch.empty()) return;
  int row = Count();
  // A batch of 3 added when Count is 10 announces rows 10 to 12.
  beginInsertRows(QModelIndex(), row, row + static_cast<int>(batch.size()) - 1);
  list_.Append(std::move(batch));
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
