#pragma once
// Cells of the record lists: each keeps the service's GBK text whole for the exports and
// the next request, and shows it on one line, capped.
#include <QString>

#include <string>

class QTreeWidget;
class QTreeWidgetItem;

namespace recordcells {

// Characters a cell or label shows of a text from outside.
constexpr int kShownChars = 500;

// The text on one line (line breaks become blanks), at most kShownChars characters.
QString Shown(const std::string& gbkText);
void Set(QTreeWidgetItem* row, int column, const std::string& gbkText);
// The text kept in the cell; for a cell filled elsewhere, its shown text in GBK.
std::string Get(const QTreeWidgetItem* row, int column);
// The whole text of the cell in Unicode, line breaks kept.
QString Full(const QTreeWidgetItem* row, int column);

// The first selected row in list order, or null.
QTreeWidgetItem* FirstSelected(const QTreeWidget* list);

}  // namespace recordcells
