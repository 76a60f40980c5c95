#pragma once
// Window placement and the general error message.
class QWidget;
class QString;

namespace ui {

// Half of v, rounded to the nearest integer with halves to the even neighbour.
int HalfToEven(int v);

// Left and top become half the free space of the primary screen (halves to even).
void CentreOnScreen(QWidget* w);

// The application title: the caption of plain messages and of the general error.
// Kept apart from Qt's display name, which the window system would add to every caption.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// The general error message for a failure no handler caught: text of the failure,
// captioned with the application title; the program goes on.
void ShowGeneralError(const QString& text);

}  // namespace ui
