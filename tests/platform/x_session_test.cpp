// The X session the input tests share: keys typed and clicks given through the window
// system reach the focused widget under a window manager.
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "test_support.h"
#include "x_session.h"

namespace {

TEST(XSession, KeysAndClicksReachTheWindowUnderAWindowManager) {
  testsupport::XSession& x = testsupport::XSession::Get(true);
  if (!x.Ready()) GTEST_SKIP() << x.Why();
  testsupport::App();
  QWidget w;
  auto* edit = new QLineEdit(&w);
  auto* button = new QPushButton("OK", &w);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  auto* layout = new QVBoxLayout(&w);
  layout->addWidget(edit);
  layout->addWidget(button);
  w.resize(300, 120);
  w.show();
  ASSERT_TRUE(x.Activate(&w)) << "the window manager gave it the focus";
  edit->setFocus();
  ASSERT_TRUE(x.Type("abc"));
  ASSERT_TRUE(testsupport::SpinUntil([&] { return edit->text() == "abc"; })) << edit->text().toStdString();
  ASSERT_TRUE(x.Click(button));
  EXPECT_TRUE(testsupport::SpinUntil([&] { return clicks == 1; }));
  EXPECT_EQ(x.FocusedWindow(), static_cast<unsigned long>(w.winId()));
}

}  // namespace
