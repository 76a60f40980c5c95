#include "window_util.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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

void ShowGeneralError(const QString& text) {
  MessageBox(nullptr, text, ApplicationTitle(), MsgButtons::Ok, MsgIcon::Error);
}

}  // namespace ui
