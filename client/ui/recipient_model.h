#pragma once
// Item model over a RecipientList for a list view with uniform item sizes.
#include <QAbstractListModel>
#include <QString>

#include <string>
#include <vector>

#include "recipient_list.h"

// What the tooltip of an entry shows: its text in short lines, cut as a label cuts text from
// outside, with the entry's size in bytes when cut.
QString RecipientTip(const std::string& entry);

// The list's entries stay whole; a cell shows the start of its entry only (DisplayRole) and
// the tooltip more of it (ToolTipRole).
class RecipientListModel : public QAbstractListModel {
 public:
  explicit RecipientListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  const RecipientList& List() const { return list_; }
  int Count() const { return static_cast<int>(list_.Count()); }
  void Add(const std::string& entry);
  void Append(std::vector<std::string> batch);  // the entries are moved in
  void RemoveRows(const std::vector<size_t>& rows);
  void Clear();

 private:
  RecipientList list_;
};
