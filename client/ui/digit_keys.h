#pragma once
// Key filter of the number fields: of the characters typed, only digits and the space go
// in. Keys that type no printable character (Tab, Shift+Tab, Return, Esc, Backspace, the
// arrows, Ctrl with a letter) keep their usual work, so the focus can leave the field and
// a dialog's default and cancel keys still act; the paste key is dropped, since it would
// type what the field refuses.
#include <QKeyEvent>
#include <QKeySequence>

// True when a key press would type a printable character other than a digit or a space,
// or paste.
inline bool IsDroppedNumberKey(const QKeyEvent* e) {
  if (e->matches(QKeySequence::Paste)) return true;
  const QString t = e->text();
  if (t.isEmpty()) return false;
  const QChar c = t.at(0);
  if (!c.isPrint()) return false;  // a control character: no text goes in
  return !((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(' '));
}

// Whether a lost focus means the user moved on inside the window (not a box or a menu
// taking the focus for a moment).
inline bool IsMoveOn(const QFocusEvent* e) {
  return e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason;
}
