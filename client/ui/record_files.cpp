/*
 * Writes exported bytes to a file the user picks. SaveTextExport asks the SaveDialog for a name
 * and passes it through records::ExportPath. WriteAsked then asks before replacing an existing
 * file and writes through safefile::WriteFile, reporting a failed write. The dialog is a function
 * object, so another one can stand in its place.
 */
#include "record_files.h"

#include <sys/stat.h>

#include <QFileDialog>

#include "msgbox.h"
#include "records.h"
#include "safe_file.h"
#include "window_util.h"

namespace recordfiles {

// The description comes first, then the pattern the dialog matches.
const char kTextFilter[] = "文本文件(*.txt) (*.txt)";
// "*.*" means every file; here that takes "*", since names need no dot.
const char kAnyFilter[] = "程序文件(*.*) (*)";

SaveDialog DefaultSaveDialog(QWidget* parent) {
  return [parent](const QString& filter, QString* chosen) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    // The name written is not always the one chosen: the question comes later, on the real name.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilter(filter);
    // Cancelling, or accepting with no selected file, gives false and leaves chosen untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    *chosen = dialog.selectedFiles().first();
    return true;
  };
}

bool WriteAsked(QWidget* parent, const std::string& path, const std::string& bytes) {
  const QString shown = QString::fromUtf8(path.c_str());
  struct stat st {};
  // lstat also finds a symbolic link, even a broken one, so any existing entry at the path brings
  // up the question.
  if (::lstat(path.c_str(), &st) == 0 &&
      ui::MessageBox(parent, QStringLiteral("文件%1已存在，是否替换？").arg(shown), QStringLiteral("提醒"),
                     ui::MsgButtons::OkCancel) != ui::kIdOk)
    return false;
  std::string error;
  if (!safefile::WriteFile(path, bytes, &error)) {
    ui::ShowGeneralError(QStringLiteral("无法写入文件%1：%2").arg(shown, QString::fromLocal8Bit(error.c_str())));
    return false;
  }
  return true;
}

bool SaveTextExport(QWidget* parent, const SaveDialog& dialog, const std::string& bytes) {
  QString chosen;
  // An empty dialog function counts as cancelled.
  if (!dialog || !dialog(QString::fromUtf8(kTextFilter), &chosen)) return false;
  // The chosen name goes to ExportPath as UTF-8, and the path it returns is the one checked and
  // written.
  return WriteAsked(parent, records::ExportPath(chosen.toUtf8().toStdString()), bytes);
}

}  // namespace recordfiles
