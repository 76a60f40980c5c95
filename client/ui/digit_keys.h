#pragma once
// Key filter of the number fields: only digits, the space and the backspace are typed.
#include <QKeyEvent>

// True when a key press would type a character other than a digit, space or backspace.
inline bool IsDroppedNumberKey(const QKeyEvent* e) {
  const QString t = e->text();
  if (t.isEmpty() || e->key() == Qt::Key_Delete) return false;  // not a typed character
  const QChar c = t.at(0);
  return !((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(' ') ||
           c == QLatin1Char('\b'));
}

// Whether a lost focus means the user moved on inside the window (not a box or a menu
// taking the focus for a moment).
inline bool IsMoveOn(const QFocusEvent* e) {
  return e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason;
}
