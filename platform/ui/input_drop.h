#pragma once
// Dropping the user's input while a window waits (a request, a converter): the event loop
// keeps running with every event, but input given to the waiting windows is thrown away,
// never held and handed over once the wait is done.
//
// While a DropUserInput lives, mouse, wheel, key, shortcut, context-menu, touch, tablet,
// gesture, input-method and drag-and-drop events to every window that was shown when it
// began are dropped. Paint, expose, move, resize, timers and posted calls go on, and so does
// input to a window opened during the wait (a message box). A request to close a waiting
// window (the window manager's close, or the close spot of a window that draws its own
// title) is not input to drop: it goes to the scope's close handler, and without one the
// window stays open.
#include <functional>

class QPoint;
class QWidget;

namespace ui {

// A window that draws its own title and close control tells where that control is
// (window coordinates), so that a press there during a wait counts as a close request.
class OwnCloseControl {
 public:
  virtual ~OwnCloseControl() = default;
  virtual bool IsCloseSpot(const QPoint& pos) const = 0;
};

class DropUserInput {
 public:
  // Called, inside the wait, with the window whose close was asked for.
  using CloseHandler = std::function<void(QWidget* window)>;

  explicit DropUserInput(CloseHandler onClose = nullptr);
  // Ends the wait: input the window system holds for the program by now was given during the
  // wait, so it is taken in and dropped (posted calls and timers that are due run here too,
  // as in the wait). Call it where the wait ends normally and before a failure of the wait
  // is passed on.
  void End();
  // Stops dropping; never runs the event loop (also not while a failure unwinds the stack).
  ~DropUserInput();
  DropUserInput(const DropUserInput&) = delete;
  DropUserInput& operator=(const DropUserInput&) = delete;

  // Runs the event loop for ms milliseconds.
  static void Pause(int ms);

 private:
  friend class InputDropFilter;
  void Leave();
  CloseHandler onClose_;
};

// True while a DropUserInput lives.
bool DroppingUserInput();

}  // namespace ui
