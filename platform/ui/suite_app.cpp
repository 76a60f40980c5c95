#include "suite_app.h"

#include <QFileInfo>
#include <exception>

#include "window_util.h"

namespace ui {

SuiteApplication::SuiteApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setQuitOnLastWindowClosed(false);
}

bool SuiteApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowGeneralError(QString::fromUtf8(e.what()));
  } catch (...) {
    ShowGeneralError(QStringLiteral("未知错误"));
  }
  return false;
}

QString ExecutableFolder() {
  QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  if (exe.isEmpty()) exe = QCoreApplication::applicationFilePath();
  return QFileInfo(exe).absolutePath();
}

}  // namespace ui
