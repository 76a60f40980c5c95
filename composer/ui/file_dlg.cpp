/*
 * Runs the composer's open and save dialogs through one routine, and lets a test replace the
 * dialog with a function that gets the same FileDialogSpec. Either way, a save path then gets the
 * default extension added. The handler lives in a function-local static, so it exists before first
 * use.
 */
#include "file_dlg.h"

#include <QFileDialog>

#include "editor_rules.h"

namespace {

FileDialogHandler& Handler() {
  static FileDialogHandler h;
  return h;
}

}  // namespace

// Builds each name filter from a text and patterns pair. For example, "Pics|*.jpg;*.png|" becomes
// "Pics (*.jpg *.JPG *.png *.PNG)", with duplicate case forms dropped.
QStringList NameFilters(const QString& filter) {
  QStringList out;
  const QStringList parts = filter.split(QChar('|'));
  // Stepping by pairs skips the empty piece after the trailing "|", and any odd piece left over.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) continue;
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(QChar(';'), Qt::SkipEmptyParts)) {
      for (const QString& v : {p, p.toUpper(), p.toLower()})
        if (!patterns.contains(v)) patterns << v;
    }
    out << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QChar(' ')));
  }
  return out;
}

std::string RunFileDialog(const FileDialogSpec& spec) {
  std::string chosen;
  if (Handler()) {
    chosen = Handler()(spec);
  } else {
    QFileDialog dlg(nullptr, spec.title);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(spec.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(spec.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setNameFilters(NameFilters(spec.filter));
    // Only the first three characters of the extension become Qt's default suffix.
    if (spec.save) dlg.setDefaultSuffix(spec.defExt.left(3));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::string();
    chosen = dlg.selectedFiles().first().toStdString();
  }
  // A save path gets the extension whether a handler or the dialog chose it, so a test sees the
  // same path the real dialog would give.
  if (chosen.empty() || !spec.save) return chosen;
  return editor::WithDefaultExtension(chosen, spec.defExt.toStdString());
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler) {
  FileDialogHandler old = Handler();
  Handler() = std::move(handler);
  return old;
}
