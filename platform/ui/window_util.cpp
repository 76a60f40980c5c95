#include "window_util.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "msgbox.h"

namespace ui {

int HalfToEven(int v) {
  // floor(v / 2) for negative odd values too, then step to the even neighbour on a half.
  int q = v >= 0 ? v / 2 : -((-v + 1) / 2);
  if (v % 2 != 0 && q % 2 != 0) q += 1;
  return q;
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
  QString title = QApplication::applicationDisplayName().isEmpty()
                      ? QApplication::applicationName()
                      : QApplication::applicationDisplayName();
  MessageBox(nullptr, text, title, MsgButtons::Ok, MsgIcon::Error);
}

}  // namespace ui
