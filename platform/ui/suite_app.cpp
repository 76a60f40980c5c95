#include "suite_app.h"

#include <QDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTranslator>
#include <QWindow>
#include <cstdlib>
#include <exception>
#include <string>

#include "window_font.h"
#include "window_util.h"

namespace ui {

namespace {

// The system locale is settled before the application object exists.
int& ChineseLocaleFirst(int& argc) {
  UseChineseSystemLocale();
  return argc;
}

// Qt's Chinese translation; the icon provider's words ("Folder", "Drive", "Unknown"), which
// it lacks, in the file dialog's own translation of them.
class QtChinese : public QTranslator {
 public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* source, const char* disambiguation,
                    int n) const override {
    QString text = QTranslator::translate(context, source, disambiguation, n);
    if (text.isEmpty() && qstrcmp(context, "QAbstractFileIconProvider") == 0) {
      text = QTranslator::translate("QFileDialog", source, disambiguation, n);
      if (text.isEmpty()) text = QTranslator::translate("QFileDialog", source, nullptr, n);
    }
    return text;
  }
};

}  // namespace

void UseChineseSystemLocale() {
  static bool done = false;
  if (done) return;
  done = true;
  // Qt reads the system locale from these once, at its first use: Chinese for that moment,
  // then the environment as it was, for the C library and the programs we start.
  const char* const names[] = {"LC_ALL", "LANGUAGE"};
  std::string kept[2];
  bool had[2];
  for (int i = 0; i < 2; ++i) {
    const char* v = std::getenv(names[i]);
    had[i] = v != nullptr;
    if (v) kept[i] = v;
  }
  setenv("LC_ALL", "zh_CN.UTF-8", 1);
  setenv("LANGUAGE", "zh_CN", 1);
  (void)QLocale::system().uiLanguages();
  for (int i = 0; i < 2; ++i) {
    if (had[i]) setenv(names[i], kept[i].c_str(), 1);
    else unsetenv(names[i]);
  }
}

SuiteApplication::SuiteApplication(int& argc, char** argv) : QApplication(ChineseLocaleFirst(argc), argv) {
  setQuitOnLastWindowClosed(false);
  // Qt's own dialogs, which read in Chinese; a desktop's would follow the system's language.
  setAttribute(Qt::AA_DontUseNativeDialogs);
  LoadChineseTranslation();
  UseChineseWindowFont();
}

bool LoadChineseTranslation() {
  static bool loaded = [] {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto* translator = new QtChinese(QCoreApplication::instance());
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

// A modal dialog made without a parent is told no owner, so the window manager may stack
// the window it blocks over it.
void StandOverWhenModal(QWidget* w) {
  if (!w->isWindow() || w->parentWidget() || !w->testAttribute(Qt::WA_ShowModal) || !qobject_cast<QDialog*>(w))
    return;
  const QWindow* handle = w->windowHandle();
  if (handle && handle->transientParent()) return;
  StandOver(w, ShownWindow(nullptr));
}

}  // namespace

bool SuiteApplication::notify(QObject* receiver, QEvent* event) {
  // Every multi-line field is polished before it is first shown.
  if (event->type() == QEvent::Polish && receiver->isWidgetType()) TabMovesFocus(receiver);
  // Shown before it is mapped: a modal dialog of no window stands over the one the user sees.
  if (event->type() == QEvent::Show && receiver->isWidgetType()) StandOverWhenModal(static_cast<QWidget*>(receiver));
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
