#pragma once
// The phrase lists of the phrases tab and of the picker: read-only, multi-select rows
// with grid lines and no headers, an empty first column and the phrase. Each row keeps
// its phrase's GBK bytes, so that edits compare what the file holds.
#include <string>
#include <vector>

class QTableWidget;
class QWidget;

namespace phraseview {

QTableWidget* MakeList(QWidget* parent, int firstColumnWidth);
// Replaces the rows; trimmed shows each phrase trimmed (the picker).
void Fill(QTableWidget* list, const std::vector<std::string>& phrases, bool trimmed);
// The first selected row's phrase; false without one.
bool Selected(const QTableWidget* list, std::string* phrase);
// The phrase of ROW, or false.
bool PhraseAt(const QTableWidget* list, int row, std::string* phrase);

// The phrases of a type's file. A file that cannot be read gives none and, unless quiet,
// the general error message.
std::vector<std::string> ReadPhrases(const std::string& path, bool quiet);

}  // namespace phraseview
