/*
 * Keeps address-book tree nodes and list rows as BookItem items. Each item holds its element's
 * path, its raw UTF-8 texts and a contact flag, and makes capped text only when the view asks for
 * display data. The free functions reach items only through Book, which checks the item type, so
 * any other item gives an empty path or text and is left unchanged. Trees are filled recursively
 * from addressbook::Node and lists in one batch from addressbook::Row. RemovePath keeps the items'
 * paths in step after an element is removed.
 */
#include "address_book_view.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include <QHeaderView>
#include <QStyle>
#include <QVariant>

#include "gbk.h"

namespace bookview {
namespace {

// A node of a tree or a row of a list: its path, its stored texts and whether it is a
// contact, kept as they are; what a cell shows is made from them when it is drawn, so that
// a list of 100,000 contacts holds no text twice.
class BookItem : public QTreeWidgetItem {
 public:
  // The type Book checks before any downcast.
  static constexpr int kType = QTreeWidgetItem::UserType + 1;
  // A row's columns: 0 the ContactPath (field 10), column c field c; a node has column 0.
  BookItem(bool row, addressbook::Path path, std::vector<std::string> texts, bool contact)
      : QTreeWidgetItem(kType), row_(row), contact_(contact), path_(std::move(path)), texts_(std::move(texts)) {}

  const addressbook::Path& Path() const { return path_; }
  void SetPath(addressbook::Path path) { path_ = std::move(path); }
  bool Contact() const { return contact_; }
  // A field beyond the stored texts reads as empty; for example, a row with five fields read at
  // column 7 (field 6) gives "".
  const std::string& Text(int column) const {
    static const std::string none;
    const size_t f = Field(column);
    return f < texts_.size() ? texts_[f] : none;
  }
  // Grows texts_ up to the field, so a short row can take a later column; emitDataChanged makes
  // the view redraw it.
  void SetText(int column, std::string stored) {
    const size_t f = Field(column);
    if (f >= texts_.size()) texts_.resize(f + 1);
    texts_[f] = std::move(stored);
    emitDataChanged();
  }
  void SetTexts(std::vector<std::string> texts) {
    texts_ = std::move(texts);
    emitDataChanged();
  }

  QVariant data(int column, int role) const override {
    // Display and edit text is decoded from the stored bytes on every call; a negative column has
    // no text.
    if (role == Qt::DisplayRole || role == Qt::EditRole) return column >= 0 ? ShownStored(Text(column)) : QVariant();
    return QTreeWidgetItem::data(column, role);
  }
  // Text set through Qt's item interface is stored as the QString's UTF-8 bytes; every other role
  // goes to the base item.
  void setData(int column, int role, const QVariant& value) override {
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && column >= 0)
      SetText(column, value.toString().toStdString());
    else
      QTreeWidgetItem::setData(column, role, value);
  }

 private:
  // For a node the column is the field. For a row, column 0 is the last field and column c is
  // field c-1; with ten fields, column 0 reads texts_[9] and column 3 reads texts_[2].
  size_t Field(int column) const {
    if (!row_) return static_cast<size_t>(column);
    return static_cast<size_t>(column == 0 ? addressbook::kFieldCount - 1 : column - 1);
  }

  bool row_;
  bool contact_;
  addressbook::Path path_;
  std::vector<std::string> texts_;
};

// Casts only when the type is kType; null or any other item gives null.
BookItem* Book(QTreeWidgetItem* item) {
  return item && item->type() == BookItem::kType ? static_cast<BookItem*>(item) : nullptr;
}
const BookItem* Book(const QTreeWidgetItem* item) {
  return item && item->type() == BookItem::kType ? static_cast<const BookItem*>(item) : nullptr;
}

// Pre-order: each item comes before its children.
void Collect(QTreeWidgetItem* item, std::vector<QTreeWidgetItem*>* out) {
  out->push_back(item);
  for (int i = 0; i < item->childCount(); ++i) Collect(item->child(i), out);
}

// Builds the whole subtree, moving the node's path, caption and children out of the by-value NODE;
// the children are added in one call.
QTreeWidgetItem* MakeNode(addressbook::Node node, bool editable) {
  auto* item = new BookItem(false, std::move(node.path), {std::move(node.caption)}, node.contact);
  // Only editable nodes can have their caption edited in the view, and setData then stores the new
  // text.
  if (editable) item->setFlags(item->flags() | Qt::ItemIsEditable);
  QList<QTreeWidgetItem*> children;
  children.reserve(static_cast<qsizetype>(node.children.size()));
  for (addressbook::Node& c : node.children) children.push_back(MakeNode(std::move(c), editable));
  item->addChildren(children);
  return item;
}

QTreeWidgetItem* MakeRow(addressbook::Path path, std::vector<std::string> fields) {
  return new BookItem(true, std::move(path), std::move(fields), true);
}

}  // namespace

QString Shown(const QString& text) {
  if (text.size() <= kShownChars) return text;
  return text.left(kShownChars) + QStringLiteral("…");
}

QString ShownStored(const std::string& stored) {
  // Of a text that is cut anyway only the start is decoded: more than kShownChars
  // characters, ending on a character boundary.
  size_t size = stored.size();
  // A UTF-8 character takes at most four bytes, so for 256 characters this is 1028 bytes.
  const size_t enough = static_cast<size_t>(kShownChars) * 4 + 4;
  if (size > enough) {
    size = enough;
    while (size > 0 && (static_cast<unsigned char>(stored[size]) & 0xC0) == 0x80) --size;
  }
  return Shown(QString::fromUtf8(stored.data(), static_cast<qsizetype>(size)));
}

QString FirstNonGbk(const QString& text) {
  for (qsizetype i = 0; i < text.size();) {
    // A surrogate pair is tested as one character; a high surrogate at the very end is tested
    // alone.
    const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString one = text.mid(i, n);
    // value(0) is the code point of that single character.
    if (!gbk::Representable(one)) return gbk::NamedCharacter(one.toUcs4().value(0));
    i += n;
  }
  return QString();
}

void SetText(QTreeWidgetItem* item, int column, const std::string& stored) {
  if (BookItem* b = Book(item)) b->SetText(column, stored);
}

std::string TextOf(const QTreeWidgetItem* item, int column) {
  const BookItem* b = Book(item);
  return b ? b->Text(column) : std::string();
}

addressbook::Path PathOf(const QTreeWidgetItem* item) {
  const BookItem* b = Book(item);
  return b ? b->Path() : addressbook::Path();
}

void SetPath(QTreeWidgetItem* item, const addressbook::Path& path) {
  if (BookItem* b = Book(item)) b->SetPath(path);
}

bool IsContact(const QTreeWidgetItem* node) {
  const BookItem* b = Book(node);
  return b && b->Contact();
}

QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, addressbook::Node node, bool editable) {
  QTreeWidgetItem* item = MakeNode(std::move(node), editable);
  parent->addChild(item);
  return item;
}

void FillTree(QTreeWidget* tree, addressbook::Node root, bool editable) {
  tree->clear();
  tree->setUniformRowHeights(true);
  tree->addTopLevelItem(MakeNode(std::move(root), editable));
  tree->expandAll();
}

int MobileColumnWidth(const QTreeWidget* list) {
  // The cell's text margins on both sides and its grid line.
  const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
  // Measures an eleven-digit sample in the list's own font, so the width follows the font.
  return list->fontMetrics().horizontalAdvance(QStringLiteral("13800138000")) + 2 * margin + 2;
}

void SetUpList(QTreeWidget* list, const Column (&columns)[addressbook::kFieldCount], bool multiple) {
  QStringList captions;
  for (const Column& c : columns) captions << QString::fromUtf8(c.caption);
  list->setColumnCount(addressbook::kFieldCount);
  list->setHeaderLabels(captions);
  for (int i = 0; i < addressbook::kFieldCount; ++i) list->setColumnWidth(i, columns[i].width);
  // Lets a section be as narrow as one pixel.
  list->header()->setMinimumSectionSize(1);
  // Column 0's width is set again once the minimum is one pixel, so a very small width for the
  // hidden path column takes effect.
  list->setColumnWidth(0, columns[0].width);
  // The mobile column is never narrower than eleven digits need.
  list->setColumnWidth(kMobileColumn, std::max(columns[kMobileColumn].width, MobileColumnWidth(list)));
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
  if (BookItem* b = Book(row)) b->SetTexts(fields);
}

QTreeWidgetItem* AddRow(QTreeWidget* list, const addressbook::Path& path, const std::vector<std::string>& fields) {
  QTreeWidgetItem* row = MakeRow(path, fields);
  list->addTopLevelItem(row);
  return row;
}

void FillRows(QTreeWidget* list, std::vector<addressbook::Row> rows) {
  list->clear();
  // Made detached and added at once: one insertion for the whole list.
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  // Each row's path and fields are moved out of ROWS, which is taken by value.
  for (addressbook::Row& r : rows) items.push_back(MakeRow(std::move(r.path), std::move(r.fields)));
  list->addTopLevelItems(items);
}

std::vector<QTreeWidgetItem*> Items(const QTreeWidget* widget) {
  std::vector<QTreeWidgetItem*> out;
  for (int i = 0; i < widget->topLevelItemCount(); ++i) Collect(widget->topLevelItem(i), &out);
  return out;
}

// A linear search in depth-first order: the first match wins, and null comes back when nothing
// matches.
QTreeWidgetItem* FindByPath(const QTreeWidget* widget, const addressbook::Path& path) {
  for (QTreeWidgetItem* item : Items(widget))
    if (PathOf(item) == path) return item;
  return nullptr;
}

void RemovePath(QTreeWidget* widget, const addressbook::Path& removed) {
  std::unordered_set<QTreeWidgetItem*> gone;
  std::vector<QTreeWidgetItem*> order;
  for (QTreeWidgetItem* item : Items(widget)) {
    addressbook::Path p = PathOf(item);
    // A true result means the item survives, with its path renumbered; false means it was at or
    // inside the removed element.
    if (addressbook::ShiftAfterRemoval(&p, removed)) {
      SetPath(item, p);
    } else {
      gone.insert(item);
      order.push_back(item);
    }
  }
  // Only the outermost: deleting an item deletes what it holds.
  std::vector<QTreeWidgetItem*> outermost;
  for (QTreeWidgetItem* item : order) {
    bool inside = false;
    // Walks up the parents: an item whose ancestor is also gone is freed with that ancestor, and
    // deleting it again would free it twice.
    for (QTreeWidgetItem* up = item->parent(); up && !inside; up = up->parent()) inside = gone.count(up) > 0;
    if (!inside) outermost.push_back(item);
  }
  for (QTreeWidgetItem* item : outermost) delete item;
}

// With several items selected, this is the first in selectedItems' order.
QTreeWidgetItem* Selected(const QTreeWidget* widget) {
  const QList<QTreeWidgetItem*> s = widget->selectedItems();
  return s.isEmpty() ? nullptr : s.first();
}

QString DialogFilter(const QString& vclFilter) {
  const QStringList parts = vclFilter.split(QLatin1Char('|'));
  QStringList out;
  // Pieces go in caption|patterns pairs, and an odd last piece is dropped. For example,
  // "文本(*.txt)|*.txt;*.log" gives "文本(*.txt) (*.txt *.log)", while "所有文件(*.*)|*.*" stays
  // "所有文件(*.*)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // A caption that already ends in its patterns is taken as it stands.
    const QString shown = QLatin1Char('(') + patterns + QLatin1Char(')');
    out << (parts[i].endsWith(shown) ? parts[i] : parts[i] + QLatin1Char(' ') + shown);
  }
  // Filters are joined with ";;", the separator Qt file dialogs use.
  return out.join(QStringLiteral(";;"));
}

}  // namespace bookview
