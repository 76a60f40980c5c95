#include "window_util.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "msgbox.h"

namespace ui {

namespace {
QString& TitleStore() {
  static QString title;
  return title;
}
}  // namespace

void SetApplicationTitle(const QString& title) { TitleStore() = title; }

QString ApplicationTitle() {
  return TitleStore().isEmpty() ? QApplication::applicationName() : TitleStore();
}

int HalfToEven(int v) {
  // floor(v / 2), then on a half step up to the even neighbour when the floor is odd.
  long long q = v >= 0 ? v / 2 : -((-static_cast<long long>(v) + 1) / 2);
  if (v % 2 != 0 && q % 2 != 0) q += 1;
  return static_cast<int>(q);
}

void CentreOnScreen(QWidget* w) {
  QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  QRect g = s->geometry();
  QSize size = w->frameGeometry().size();
  w->move(g.left() + HalfToEven(g.width() - size.width()),
          g.top() + HalfToEven(g.height() - size.height()));
}

namespace {

// Whether the application-modal window modal keeps input from w's window: it does unless
// that window is modal itself or one of its own windows.
bool BlockedBy(QWidget* w, QWidget* modal) {
  for (QWidget* top = w->window(); top; top = top->parentWidget() ? top->parentWidget()->window() : nullptr)
    if (top == modal) return false;
  return true;
}

// The shown window that the hidden window w stood over (StandOver), if any.
QWidget* StoodOver(QWidget* w) {
  const QWindow* handle = w->window()->windowHandle();
  const QWindow* owner = handle ? handle->transientParent() : nullptr;
  if (!owner) return nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->windowHandle() == owner && top->isVisible()) return top;
  return nullptr;
}

}  // namespace

QWidget* ShownWindow(QWidget* preferred) {
  // A modal window that takes the input is what the user sees of the program.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && (!modal->isVisible() || modal->windowModality() != Qt::ApplicationModal)) modal = nullptr;
  if (modal && (!preferred || BlockedBy(preferred, modal))) return modal;
  if (preferred && preferred->window()->isVisible()) return preferred->window();
  if (preferred)
    if (QWidget* owner = StoodOver(preferred)) return owner;
  QWidget* active = QApplication::activeWindow();
  if (active && active->isVisible()) return active;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = w->windowType();
    if (w->isVisible() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen) return w;
  }
  return nullptr;
}

void StandOver(QWidget* w, QWidget* owner) {
  if (!w || !w->isWindow()) return;
  QWidget* top = owner ? owner->window() : nullptr;
  if (top == w || (top && !top->isVisible())) top = nullptr;
  // The window system keeps only a dialog over the window it is transient for (a plain
  // window is told no owner), and learns the owner when w is mapped.
  if (w->windowType() == Qt::Window && !w->isVisible())
    w->setWindowFlags((w->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
  // A window manager keeps a modal window above the windows that stand over it; a window
  // that is not modal itself therefore stands beside it, over the window it blocks, modal
  // to that one alone (which is blocked already) so that it is stacked with it.
  if (w->windowModality() != Qt::ApplicationModal && !w->isVisible()) {
    QWidget* below = top && top->windowModality() == Qt::ApplicationModal ? StoodOver(top) : nullptr;
    if (below) top = below;
    w->setWindowModality(below ? Qt::WindowModal : Qt::NonModal);
  }
  w->winId();
  if (QWindow* handle = w->windowHandle()) handle->setTransientParent(top ? top->windowHandle() : nullptr);
}

QString ShownText(const QString& text) {
  int lines = 1, end = 0;
  for (; end < text.size() && end < kShownChars; ++end) {
    const QChar c = text.at(end);
    // CR, LF and CR LF each end a line.
    const bool breaks = c == QLatin1Char('\r') ||
                        (c == QLatin1Char('\n') && (end == 0 || text.at(end - 1) != QLatin1Char('\r')));
    if (breaks && ++lines > kShownLines) break;
  }
  if (end == text.size()) return text;
  // Never between the halves of a surrogate pair.
  if (end > 0 && text.at(end - 1).isHighSurrogate()) --end;
  return text.left(end) + QStringLiteral("……");
}

void PlainTextLabels(QWidget* root) {
  if (!root) return;
  if (auto* label = qobject_cast<QLabel*>(root)) label->setTextFormat(Qt::PlainText);
  for (QLabel* label : root->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

void SetShownText(QLabel* label, const QString& text) {
  label->setTextFormat(Qt::PlainText);
  label->setText(ShownText(text));
}

void EchoAsStars(QLineEdit* edit) {
  edit->setEchoMode(QLineEdit::Password);
  edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

namespace {

class PageKeyFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* k = static_cast<QKeyEvent*>(event);
      const bool ctrl = k->modifiers() & Qt::ControlModifier;
      const int key = k->key();
      if (ctrl && (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_PageUp ||
                   key == Qt::Key_PageDown))
        return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void KeepPageKeysFromSwitching(QTabWidget* tabs) { tabs->installEventFilter(new PageKeyFilter(tabs)); }

void ShowGeneralError(const QString& text) {
  MessageBox(nullptr, text, ApplicationTitle(), MsgButtons::Ok, MsgIcon::Error);
}

}  // namespace ui
