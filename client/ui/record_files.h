#pragma once
// Saving what the record pages export or download: the save dialog, the question before
// an existing file is replaced, and the write through the safe-file layer.
#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace recordfiles {

// A save dialog with a filter ("文本文件(*.txt) (*.txt)"); true with the chosen name on OK.
using SaveDialog = std::function<bool(const QString& filter, QString* chosen)>;
SaveDialog DefaultSaveDialog(QWidget* parent);

extern const char kTextFilter[];
extern const char kAnyFilter[];

// Writes bytes to path (UTF-8) whole or not at all. An existing file is replaced only when
// the user agrees; a failed write is reported. True when the file was written.
bool WriteAsked(QWidget* parent, const std::string& path, const std::string& bytes);

// An export: the dialog, ".txt" added when the name lacks it, then WriteAsked.
bool SaveTextExport(QWidget* parent, const SaveDialog& dialog, const std::string& bytes);

}  // namespace recordfiles
