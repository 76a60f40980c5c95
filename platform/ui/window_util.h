#pragma once
// Window placement, the general error message, and how windows show text from outside.
class QLabel;
class QLineEdit;
class QTabWidget;
class QWidget;
class QString;

namespace ui {

// Half of v, rounded to the nearest integer with halves to the even neighbour.
int HalfToEven(int v);

// Left and top become half the free space of the primary screen (halves to even).
void CentreOnScreen(QWidget* w);

// The window the user sees: the application-modal window up, unless preferred is that
// window or one of its own; else preferred's window when it is shown; else, for a hidden
// window that stood over another (StandOver), that one when shown; else the active window;
// else the first shown top-level window that is no popup or tool tip; null when no window
// is shown.
QWidget* ShownWindow(QWidget* preferred);

// Makes the top-level window w stand over owner's window (transient for it), so that the
// window manager keeps w above it, in its layer, and gives w the focus; for a window that
// takes the input while owner is up. Called before w is shown; a hidden or missing owner
// leaves w standing on its own. A window that is not modal itself, over a modal window that
// stands over another, stands beside the modal window over that other (window-modal to it),
// as window managers keep a modal window above what stands over it.
void StandOver(QWidget* w, QWidget* owner);

// The application title: the caption of plain messages and of the general error.
// Kept apart from Qt's display name, which the window system would add to every caption.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// The general error message for a failure no handler caught: text of the failure,
// captioned with the application title; the program goes on.
void ShowGeneralError(const QString& text);

// What a label or a message box shows of a text from outside (a reply, a file, the user):
// at most kShownChars characters on at most kShownLines lines; a cut text ends in "……".
constexpr int kShownChars = 1000;
constexpr int kShownLines = 30;
QString ShownText(const QString& text);

// Every label under root shows its text as plain text, never as rich text.
void PlainTextLabels(QWidget* root);
// Puts outside text into a label: plain text, cut by ShownText.
void SetShownText(QLabel* label, const QString& text);

// A password field, echoing "*" for every character whatever the style draws.
void EchoAsStars(QLineEdit* edit);

// The tab widget's own page keys (Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgUp, Ctrl+PgDn) do
// nothing, so pages change only as the program changes them.
void KeepPageKeysFromSwitching(QTabWidget* tabs);

}  // namespace ui
