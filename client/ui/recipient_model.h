#pragma once
// Item model over a RecipientList for a list view with uniform item sizes.
#include <QAbstractListModel>

#include <string>
#include <vector>

#include "recipient_list.h"

class RecipientListModel : public QAbstractListModel {
 public:
  explicit RecipientListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  const RecipientList& List() const { return list_; }
  int Count() const { return static_cast<int>(list_.Count()); }
  void Add(const std::string& entry);
  void Append(const std::vector<std::string>& batch);
  void RemoveRows(const std::vector<size_t>& rows);
  void Clear();

 private:
  RecipientList list_;
};
