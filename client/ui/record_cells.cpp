#include "record_cells.h"

#include <QByteArray>
#include <QTreeWidget>

#include "gbk.h"

namespace recordcells {

namespace {
constexpr int kGbkRole = Qt::UserRole + 1;
}

QString Shown(const std::string& gbkText) {
  QString t = gbk::ToUnicode(gbkText);
  if (t.size() > kShownChars) t.truncate(kShownChars);
  for (QChar& c : t)
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t')) c = QLatin1Char(' ');
  return t;
}

void Set(QTreeWidgetItem* row, int column, const std::string& gbkText) {
  row->setText(column, Shown(gbkText));
  row->setData(column, kGbkRole, QByteArray(gbkText.data(), static_cast<int>(gbkText.size())));
}

std::string Get(const QTreeWidgetItem* row, int column) {
  const QVariant kept = row->data(column, kGbkRole);
  if (kept.isValid()) return kept.toByteArray().toStdString();
  std::string out;
  gbk::FromUnicode(row->text(column), &out);
  return out;
}

QString Full(const QTreeWidgetItem* row, int column) {
  const QVariant kept = row->data(column, kGbkRole);
  return kept.isValid() ? gbk::ToUnicode(kept.toByteArray().toStdString()) : row->text(column);
}

QTreeWidgetItem* FirstSelected(const QTreeWidget* list) {
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = list->topLevelItem(i);
    if (row->isSelected()) return row;
  }
  return nullptr;
}

}  // namespace recordcells
