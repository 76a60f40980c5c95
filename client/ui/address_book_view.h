#pragma once
// Address-book tree and contact list widgets, shared by the main window's page and the
// picker: nodes and rows carry their element's current path and their stored texts, and
// show them capped.
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "address_book.h"

namespace bookview {

// The ten columns of a contact list: caption and width.
struct Column {
  const char* caption;
  int width;
};

// Empties the tree and fills it with the root and its nodes, all expanded.
void FillTree(QTreeWidget* tree, addressbook::Node root, bool editable);
// Adds NODE (and what it holds) as the last child of PARENT.
QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, addressbook::Node node, bool editable);
// The column of the mobile number, and the width that shows 11 digits whole in LIST.
constexpr int kMobileColumn = 2;
int MobileColumnWidth(const QTreeWidget* list);
// A read-only list of whole rows, ten columns, the first the hidden ContactPath; the
// mobile column at least MobileColumnWidth wide.
void SetUpList(QTreeWidget* list, const Column (&columns)[addressbook::kFieldCount], bool multiple);
// The style sheet that draws a list's grid lines.
QString GridLines();
// Empties the list and adds a row per contact: caption field 10, sub-items fields 1 to 9.
void FillRows(QTreeWidget* list, std::vector<addressbook::Row> rows);
QTreeWidgetItem* AddRow(QTreeWidget* list, const addressbook::Path& path, const std::vector<std::string>& fields);
// Field 10 in column 0, fields 1 to 9 after it.
void SetRowFields(QTreeWidgetItem* row, const std::vector<std::string>& fields);

addressbook::Path PathOf(const QTreeWidgetItem* item);
void SetPath(QTreeWidgetItem* item, const addressbook::Path& path);
bool IsContact(const QTreeWidgetItem* node);
// The stored text (UTF-8, exactly) of a node's caption (column 0) or of a row's column.
std::string TextOf(const QTreeWidgetItem* item, int column = 0);
void SetText(QTreeWidgetItem* item, int column, const std::string& stored);

// Every item of the widget, depth first.
std::vector<QTreeWidgetItem*> Items(const QTreeWidget* widget);
QTreeWidgetItem* FindByPath(const QTreeWidget* widget, const addressbook::Path& path);
// After the element at REMOVED is gone: items at or inside it are deleted, later ones renumbered.
void RemovePath(QTreeWidget* widget, const addressbook::Path& removed);

// The single selected item, or null.
QTreeWidgetItem* Selected(const QTreeWidget* widget);

// What a cell shows of outside text: plain, at most kShownChars characters.
constexpr int kShownChars = 256;
QString Shown(const QString& text);
QString ShownStored(const std::string& stored);
// The first character of TEXT that GBK cannot hold, quoted with its code point, as in
// “𠀀”（U+20000）: fonts often lack such a character. Empty when there is none.
QString FirstNonGbk(const QString& text);

// A class-library filter ("所有文件(*.*)|*.*") as a Qt file-dialog filter.
QString DialogFilter(const QString& vclFilter);

}  // namespace bookview
