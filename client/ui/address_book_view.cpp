#include "address_book_view.h"

#include <algorithm>

#include <QByteArray>
#include <QHeaderView>
#include <QVariant>

#include "gbk.h"

namespace bookview {
namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kContactRole = Qt::UserRole + 1;
constexpr int kGbkRole = Qt::UserRole + 2;

void Collect(QTreeWidgetItem* item, std::vector<QTreeWidgetItem*>* out) {
  out->push_back(item);
  for (int i = 0; i < item->childCount(); ++i) Collect(item->child(i), out);
}

QTreeWidgetItem* MakeNode(const addressbook::Node& node, bool editable) {
  auto* item = new QTreeWidgetItem();
  SetText(item, 0, node.caption);
  SetPath(item, node.path);
  item->setData(0, kContactRole, node.contact);
  if (editable) item->setFlags(item->flags() | Qt::ItemIsEditable);
  for (const addressbook::Node& c : node.children) AddNode(item, c, editable);
  return item;
}

}  // namespace

QString Shown(const std::string& gbkText) {
  QString s = gbk::ToUnicode(gbkText);
  if (s.size() > kShownChars) s = s.left(kShownChars) + QStringLiteral("…");
  return s;
}

void SetText(QTreeWidgetItem* item, int column, const std::string& gbkText) {
  item->setText(column, Shown(gbkText));
  item->setData(column, kGbkRole, QByteArray(gbkText.data(), static_cast<int>(gbkText.size())));
}

std::string TextOf(const QTreeWidgetItem* item, int column) {
  const QByteArray b = item->data(column, kGbkRole).toByteArray();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

addressbook::Path PathOf(const QTreeWidgetItem* item) {
  addressbook::Path p;
  for (const QVariant& v : item->data(0, kPathRole).toList()) p.push_back(v.toInt());
  return p;
}

void SetPath(QTreeWidgetItem* item, const addressbook::Path& path) {
  QVariantList l;
  for (int v : path) l.push_back(v);
  item->setData(0, kPathRole, l);
}

bool IsContact(const QTreeWidgetItem* node) { return node->data(0, kContactRole).toBool(); }

QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const addressbook::Node& node, bool editable) {
  QTreeWidgetItem* item = MakeNode(node, editable);
  parent->addChild(item);
  return item;
}

void FillTree(QTreeWidget* tree, const addressbook::Node& root, bool editable) {
  tree->clear();
  tree->addTopLevelItem(MakeNode(root, editable));
  tree->expandAll();
}

void SetUpList(QTreeWidget* list, const Column (&columns)[addressbook::kFieldCount], bool multiple) {
  QStringList captions;
  for (const Column& c : columns) captions << QString::fromUtf8(c.caption);
  list->setColumnCount(addressbook::kFieldCount);
  list->setHeaderLabels(captions);
  for (int i = 0; i < addressbook::kFieldCount; ++i) list->setColumnWidth(i, columns[i].width);
  list->header()->setMinimumSectionSize(1);
  list->setColumnWidth(0, columns[0].width);
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setUniformRowHeights(true);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  list->setStyleSheet(GridLines());
}

QString GridLines() {
  return QStringLiteral(
      "QTreeView::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }"
      "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }");
}

void SetRowFields(QTreeWidgetItem* row, const std::vector<std::string>& fields) {
  for (int i = 0; i < addressbook::kFieldCount; ++i) {
    const int column = i == addressbook::kFieldCount - 1 ? 0 : i + 1;
    SetText(row, column, i < static_cast<int>(fields.size()) ? fields[static_cast<size_t>(i)] : std::string());
  }
}

QTreeWidgetItem* AddRow(QTreeWidget* list, const addressbook::Path& path, const std::vector<std::string>& fields) {
  auto* row = new QTreeWidgetItem();
  SetRowFields(row, fields);
  SetPath(row, path);
  list->addTopLevelItem(row);
  return row;
}

void FillRows(QTreeWidget* list, const std::vector<addressbook::Row>& rows) {
  list->clear();
  for (const addressbook::Row& r : rows) AddRow(list, r.path, r.fields);
}

std::vector<QTreeWidgetItem*> Items(const QTreeWidget* widget) {
  std::vector<QTreeWidgetItem*> out;
  for (int i = 0; i < widget->topLevelItemCount(); ++i) Collect(widget->topLevelItem(i), &out);
  return out;
}

QTreeWidgetItem* FindByPath(const QTreeWidget* widget, const addressbook::Path& path) {
  for (QTreeWidgetItem* item : Items(widget))
    if (PathOf(item) == path) return item;
  return nullptr;
}

void RemovePath(QTreeWidget* widget, const addressbook::Path& removed) {
  std::vector<QTreeWidgetItem*> gone;
  for (QTreeWidgetItem* item : Items(widget)) {
    addressbook::Path p = PathOf(item);
    if (addressbook::ShiftAfterRemoval(&p, removed))
      SetPath(item, p);
    else
      gone.push_back(item);
  }
  // Only the outermost: deleting an item deletes what it holds.
  std::vector<QTreeWidgetItem*> outermost;
  for (QTreeWidgetItem* item : gone) {
    bool inside = false;
    for (QTreeWidgetItem* up = item->parent(); up && !inside; up = up->parent())
      inside = std::find(gone.begin(), gone.end(), up) != gone.end();
    if (!inside) outermost.push_back(item);
  }
  for (QTreeWidgetItem* item : outermost) delete item;
}

QTreeWidgetItem* Selected(const QTreeWidget* widget) {
  const QList<QTreeWidgetItem*> s = widget->selectedItems();
  return s.isEmpty() ? nullptr : s.first();
}

QString DialogFilter(const QString& vclFilter) {
  const QStringList parts = vclFilter.split(QLatin1Char('|'));
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // A caption that already ends in its patterns is taken as it stands.
    const QString shown = QLatin1Char('(') + patterns + QLatin1Char(')');
    out << (parts[i].endsWith(shown) ? parts[i] : parts[i] + QLatin1Char(' ') + shown);
  }
  return out.join(QStringLiteral(";;"));
}

}  // namespace bookview
