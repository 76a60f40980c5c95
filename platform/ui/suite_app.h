#pragma once
// The application object: a failure that no handler catches reaches the general
// error message, and the program goes on.
#include <QApplication>

namespace ui {

class SuiteApplication : public QApplication {
 public:
  SuiteApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Folder of the running executable, ending without "/".
QString ExecutableFolder();

}  // namespace ui
