#pragma once
// The application object: a failure that no handler catches reaches the general
// error message, and the program goes on. It reads in Chinese (LoadChineseTranslation), in
// the desktop's font for Chinese text (UseChineseWindowFont).
// In every multi-line field Tab moves the focus, as in a dialog, instead of inserting a tab.
#include <QApplication>

namespace ui {

class SuiteApplication : public QApplication {
 public:
  SuiteApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Folder of the running executable, ending without "/".
QString ExecutableFolder();

// Qt's own Chinese translation (qtbase_zh_CN) for the standard dialogs, and Chinese as
// the default locale for dates and numbers. Done once; false when the translation is
// not installed (the dialogs then stay in English).
bool LoadChineseTranslation();

}  // namespace ui
