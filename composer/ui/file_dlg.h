#pragma once
// The composer's file dialogs: one routine that tests replace to read and answer them.
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

struct FileDialogSpec {
  bool save = false;
  QString defExt;  // a name typed without extension gets "." and its first three characters
  QString filter;  // "text|patterns|text|patterns|", patterns separated by ";"
  QString title;
};

// The filter as Qt's name filters; every pattern matches in both letter cases.
QStringList NameFilters(const QString& filter);

// Runs the dialog without a parent; the chosen path, or empty for Cancel. A save dialog
// asks before it overwrites a file.
std::string RunFileDialog(const FileDialogSpec& spec);

using FileDialogHandler = std::function<std::string(const FileDialogSpec&)>;
// Replaces the dialog (tests); an empty handler restores it. Returns the previous one.
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);
