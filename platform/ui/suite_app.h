#pragma once
// The application object: a failure that no handler catches reaches the general
// error message, and the program goes on. It reads in Chinese (LoadChineseTranslation), in
// the desktop's font for Chinese text (UseChineseWindowFont).
// In every multi-line field Tab moves the focus, as in a dialog, instead of inserting a tab.
// A modal dialog made without a parent stands over the window the user sees (StandOver).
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

// Makes Qt's system locale Chinese (zh_CN) whatever the environment says, so that what Qt
// formats by it, such as the sizes and dates of the file dialogs, reads in Chinese; the
// environment itself stays as it was. It sets the environment for a moment: call it first
// in main, before any thread starts (the application object calls it too, for programs
// that start none before it). Done once.
void UseChineseSystemLocale();

}  // namespace ui
