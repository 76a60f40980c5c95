// Input given while a window waits is dropped, never held and replayed: keys and clicks
// sent through the window system during a wait change nothing afterwards, while painting,
// timers and a box opened during the wait go on; a close request reaches the handler.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "background_input.h"
#include "input_drop.h"
#include "test_support.h"
#include "wait.h"
#include "x_session.h"

namespace {

using testsupport::BackgroundInput;
using testsupport::XSession;

std::string Num(int v) { return std::to_string(v); }

// A window with a field, a button and a shortcut, active under the window manager.
struct Window {
  QWidget w;
  QLineEdit* edit = new QLineEdit(&w);
  QPushButton* button = new QPushButton("OK", &w);
  int clicks = 0;
  int shortcuts = 0;
  Window() {
    auto* layout = new QVBoxLayout(&w);
    layout->addWidget(edit);
    layout->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    auto* s = new QShortcut(QKeySequence("Ctrl+K"), &w);
    QObject::connect(s, &QShortcut::activated, [this] { ++shortcuts; });
    w.resize(300, 120);
    w.show();
  }
  bool Active(XSession& x) {
    if (!x.Activate(&w)) return false;
    edit->setFocus();
    return true;
  }
  // Keys, a shortcut and a click on the button, through the window system.
  std::vector<std::vector<std::string>> Input() const {
    const QPoint b = button->mapToGlobal(button->rect().center());
    return {{"type", "--delay", "20", "abc"},
            {"key", "ctrl+k"},
            {"mousemove", Num(b.x()), Num(b.y())},
            {"click", "1"}};
  }
};

// Waits inside a DropUserInput until the background input has all reached the program.
void WaitThrough(BackgroundInput& input, ui::DropUserInput::CloseHandler onClose = nullptr) {
  ui::DropUserInput drop(std::move(onClose));
  QElapsedTimer t;
  t.start();
  while (!input.Arrived() && t.elapsed() < 60000) ui::DropUserInput::Pause(20);
  EXPECT_TRUE(input.Arrived()) << "the input reached the program during the wait";
  drop.End();
}

// The session, the application and an active window.
class DropUserInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x.Ready()) GTEST_SKIP() << x.Why();
    testsupport::App();
    window = std::make_unique<Window>();
    ASSERT_TRUE(window->Active(x));
  }
  XSession& x = XSession::Get(true);
  std::unique_ptr<Window> window;
};

TEST_F(DropUserInputTest, KeysClicksAndShortcutsDuringAWaitAreNotReplayed) {
  Window& win = *window;

  // Timers run and the window repaints during the wait.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(50);
  BackgroundInput input;
  ASSERT_TRUE(input.Start(win.Input(), 300));
  WaitThrough(input);
  EXPECT_FALSE(ui::DroppingUserInput());
  testsupport::SpinFor(500);
  EXPECT_EQ(win.edit->text(), QString()) << "typed during the wait";
  EXPECT_EQ(win.clicks, 0);
  EXPECT_EQ(win.shortcuts, 0);
  EXPECT_GT(ticks, 5);

  // The same input after the wait arrives.
  BackgroundInput after;
  ASSERT_TRUE(after.Start(win.Input(), 0));
  ASSERT_TRUE(testsupport::SpinUntil([&] { return after.Arrived(); }, 60000));
  EXPECT_TRUE(testsupport::SpinUntil([&] { return win.clicks == 1 && win.shortcuts == 1; }));
  EXPECT_EQ(win.edit->text(), QStringLiteral("abc"));
}

TEST_F(DropUserInputTest, TheClientsRequestWaitDropsTypedKeys) {
  Window& win = *window;
  BackgroundInput input;
  ASSERT_TRUE(input.Start(win.Input(), 300));
  ui::RunWhileRepainting([&] {
    QElapsedTimer t;
    t.start();
    while (!input.Arrived() && t.elapsed() < 60000) QThread::msleep(20);
  });
  EXPECT_TRUE(input.Arrived()) << "the input reached the program during the wait";
  testsupport::SpinFor(500);
  EXPECT_EQ(win.edit->text(), QString());
  EXPECT_EQ(win.clicks, 0);
}

TEST_F(DropUserInputTest, ABoxOpenedDuringTheWaitTakesItsInput) {
  Window& win = *window;
  ui::DropUserInput drop;
  Window box;  // shown after the wait began
  ASSERT_TRUE(box.Active(x));
  BackgroundInput input;
  ASSERT_TRUE(input.Start(box.Input(), 100));
  EXPECT_TRUE(testsupport::SpinUntil([&] { return input.Arrived() && box.clicks == 1; }, 60000));
  EXPECT_EQ(box.edit->text(), QStringLiteral("abc"));
  EXPECT_EQ(win.edit->text(), QString());
}

TEST_F(DropUserInputTest, ACloseRequestGoesToTheHandlerAndTheWindowStays) {
  Window& win = *window;
  for (bool handled : {true, false}) {
    SCOPED_TRACE(handled ? "with a handler" : "without one");
    std::vector<QWidget*> asked;
    BackgroundInput input;
    ASSERT_TRUE(input.Start({{"key", "alt+F4"}}, 200));  // the window manager's close
    if (handled)
      WaitThrough(input, [&](QWidget* w) { asked.push_back(w); });
    else
      WaitThrough(input, nullptr);
    testsupport::SpinFor(300);
    EXPECT_TRUE(win.w.isVisible()) << "closed only when the waiter closes it";
    EXPECT_EQ(asked, handled ? std::vector<QWidget*>{&win.w} : std::vector<QWidget*>{});
  }
}

}  // namespace
