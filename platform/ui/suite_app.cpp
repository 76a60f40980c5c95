#include "suite_app.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTranslator>
#include <exception>

#include "window_font.h"
#include "window_util.h"

namespace ui {

SuiteApplication::SuiteApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setQuitOnLastWindowClosed(false);
  LoadChineseTranslation();
  UseChineseWindowFont();
}

bool LoadChineseTranslation() {
  static bool loaded = [] {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      delete translator;
      return false;
    }
    return QCoreApplication::installTranslator(translator);
  }();
  return loaded;
}

namespace {

// Tab and Shift+Tab move the focus out of a multi-line field.
void TabMovesFocus(QObject* widget) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) plain->setTabChangesFocus(true);
  else if (auto* rich = qobject_cast<QTextEdit*>(widget)) rich->setTabChangesFocus(true);
}

}  // namespace

bool SuiteApplication::notify(QObject* receiver, QEvent* event) {
  // Every multi-line field is polished before it is first shown.
  if (event->type() == QEvent::Polish && receiver->isWidgetType()) TabMovesFocus(receiver);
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
