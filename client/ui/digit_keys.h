#pragma once
// Key filter of the number fields: of the characters typed, only digits and the space go
// in. Keys that type no printable character (Tab, Shift+Tab, Return, Esc, Backspace, the
// arrows, Ctrl with a letter) keep their usual work, so the focus can leave the field and
// a dialog's default and cancel keys still act; the paste key is dropped, since it would
// type what the field refuses.
#include <QKeyEvent>
#include <QKeySequence>

// True when a key press would type a printable character other than a digit or a space,
// or paste. Every character of the key's text counts, each whole: one outside the Basic
// Multilingual Plane comes as two UTF-16 units, neither of them printable alone.
inline bool IsDroppedNumberKey(const QKeyEvent* e) {
  if (e->matches(QKeySequence::Paste)) return true;
  for (const char32_t c : e->text().toUcs4()) {
    if (!QChar::isPrint(c)) continue;  // a control character: no text goes in
    if (!((c >= U'0' && c <= U'9') || c == U' ')) return true;
  }
  return false;
}

// Whether a lost focus means the user moved on inside the window (not a box or a menu
// taking the focus for a moment).
inline bool IsMoveOn(const QFocusEvent* e) {
  return e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason;
}
