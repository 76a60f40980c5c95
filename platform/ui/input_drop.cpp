/*
 * Keeps a process-wide list of scopes, one per live DropUserInput, each holding the top-level
 * widgets visible when it began, and a single application-wide event filter installed with the
 * first scope and deleted when the list empties. The filter swallows user-input events whose
 * top-level window is held by some scope. A spontaneous close of such a window is ignored and
 * handed to the close handler of the innermost scope holding it. End calls sync while the scope is
 * still listed, so input already queued by the window system still meets the filter.
 */
#include "input_drop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace ui {

namespace {

struct Scope {
  // owner identifies the scope for Leave and supplies the close handler; windows destroyed during
  // the wait turn null and match nothing.
  DropUserInput* owner;
  std::vector<QPointer<QWidget>> windows;  // shown when the scope began
};

std::vector<Scope>& Scopes() {
  static std::vector<Scope> scopes;
  return scopes;
}

// Close is not listed here: the filter handles it separately, and only when spontaneous.
bool IsUserInput(QEvent::Type t) {
  switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

// The top-level widget an event goes to, through its window-system window or a widget.
QWidget* TopLevelOf(QObject* o) {
  if (!o) return nullptr;
  if (o->isWidgetType()) return static_cast<QWidget*>(o)->window();
  if (o->isWindowType()) {
    const QWindow* w = static_cast<QWindow*>(o);
    // A QWindow is matched to the top-level widget owning it as its handle; a window without such
    // a widget yields null, so its events pass.
    for (QWidget* t : QApplication::topLevelWidgets())
      if (t->windowHandle() == w) return t;
  }
  return nullptr;
}

// The innermost scope that waits on window, or null.
Scope* WaitingOn(QWidget* window) {
  if (!window) return nullptr;
  std::vector<Scope>& scopes = Scopes();
  // Scanning from the back finds the newest scope holding the window, so nested waits give a close
  // request to the innermost handler.
  for (auto s = scopes.rbegin(); s != scopes.rend(); ++s)
    for (const QPointer<QWidget>& w : s->windows)
      if (w == window) return &*s;
  return nullptr;
}

// Whether owner's scope is still on the list.
bool WaitingScope(const DropUserInput* owner) {
  for (const Scope& s : Scopes())
    if (s.owner == owner) return true;
  return false;
}

}  // namespace

class InputDropFilter : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* o, QEvent* e) override {
    const QEvent::Type t = e->type();
    const bool close = t == QEvent::Close && e->spontaneous();
    // A close() called by the program is not spontaneous and passes through; returning false lets
    // Qt deliver the event.
    if (!close && !IsUserInput(t)) return false;
    QWidget* window = TopLevelOf(o);
    // Shortcuts of actions go to objects without a window: they come from the active one.
    if (!window && (t == QEvent::Shortcut || t == QEvent::ShortcutOverride)) window = QApplication::activeWindow();
    Scope* scope = WaitingOn(window);
    if (!scope) return false;
    if (close) {
      e->ignore();  // the window stays unless the handler closes it later
      AskToClose(*scope, window);
      return true;
    }
    if (t == QEvent::MouseButtonPress) {
      const auto* m = static_cast<QMouseEvent*>(e);
      // The press is dropped either way; on a window drawing its own close control it is also
      // tested against the close spot, after mapping the position from the child widget that got
      // it into window coordinates.
      const auto* own = dynamic_cast<OwnCloseControl*>(window);
      if (own && m->button() == Qt::LeftButton) {
        QPoint pos = m->position().toPoint();
        if (o->isWidgetType() && o != window) pos = static_cast<QWidget*>(o)->mapTo(window, pos);
        if (own->IsCloseSpot(pos)) AskToClose(*scope, window);
      }
    }
    if (t == QEvent::ShortcutOverride) e->accept();  // taken here: no shortcut fires
    return true;
  }

 private:
  static void AskToClose(const Scope& scope, QWidget* window) {
    // The handler is copied first, so the call does not depend on owner staying alive while it
    // runs.
    const DropUserInput::CloseHandler handler = scope.owner->onClose_;
    if (handler) handler(window);
  }
};

namespace {
QPointer<InputDropFilter>& Filter() {
  // Null after Leave deletes the filter, so a later scope installs a fresh one.
  static QPointer<InputDropFilter> filter;
  return filter;
}
}  // namespace

DropUserInput::DropUserInput(CloseHandler onClose) : onClose_(std::move(onClose)) {
  Scope scope{this, {}};
  // Without a QApplication no windows are recorded, but the scope is still pushed, so
  // DroppingUserInput reports it.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) scope.windows.emplace_back(w);
  }
  Scopes().push_back(std::move(scope));
  QCoreApplication* app = QCoreApplication::instance();
  if (app && !Filter()) {
    Filter() = new InputDropFilter(app);
    app->installEventFilter(Filter());
  }
}

void DropUserInput::End() {
  // sync runs only for a GUI application and while this scope is listed; after Leave a second End
  // or the destructor finds nothing to remove.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && WaitingScope(this)) QGuiApplication::sync();
  Leave();
}

DropUserInput::~DropUserInput() { Leave(); }

void DropUserInput::Leave() {
  std::vector<Scope>& scopes = Scopes();
  scopes.erase(std::remove_if(scopes.begin(), scopes.end(), [this](const Scope& s) { return s.owner == this; }),
               scopes.end());
  // The last scope out removes and deletes the filter, so input then reaches every window again.
  if (scopes.empty() && Filter()) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(Filter());
    delete Filter().data();
  }
}

void DropUserInput::Pause(int ms) {
  // Without an application object the thread just sleeps; otherwise a local loop handles all
  // events until the single-shot timer quits it.
  if (!QCoreApplication::instance()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::AllEvents);
}

bool DroppingUserInput() { return !Scopes().empty(); }

}  // namespace ui
