// The composer's page-text dialog under a window manager, driven by real keys: Tab leaves
// the multi-line text for the buttons, which the keyboard then presses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <string>

#include "app_paths.h"
#include "msgbox_dlg.h"
#include "skin_dialog.h"
#include "suite_app.h"
#include "x_session.h"

namespace {

TEST(TextDialogKeys, TabLeavesTheTextAndTheKeyboardPressesOk) {
  testsupport::XSession& x = testsupport::XSession::Get(true);
  if (!x.Ready()) GTEST_SKIP() << x.Why();
  static int argc = 1;
  static char name[] = "text_keys_x_test";
  static char* argv[] = {name, nullptr};
  static ui::SuiteApplication app(argc, argv);  // as the composer's own, with its Tab rule
  g_strAppFolder = SUITE_SOURCE_DIR "/composer/data";

  CTextDlg dlg;
  dlg.m_strText = "x";
  bool tabLeft = false, okFocused = false;
  QString textAfterTab;
  QTimer::singleShot(0, [&] {
    if (!x.Activate(&dlg) || !testsupport::SpinUntil([&] { return dlg.m_edtText.hasFocus(); })) return dlg.OnCancel();
    x.Key("End");
    x.Type("ab");
    x.Key("Tab");
    tabLeft = testsupport::SpinUntil([&] { return !dlg.m_edtText.hasFocus(); });
    okFocused = dlg.m_btnOK.hasFocus();
    textAfterTab = dlg.m_edtText.toPlainText();
    x.Key("space");  // presses the focused button
    QTimer::singleShot(60000, &dlg, [&] {  // so that a failing test ends
      if (dlg.isVisible()) dlg.OnCancel();
    });
  });
  EXPECT_EQ(dlg.DoModal(), kIdOk);
  EXPECT_TRUE(tabLeft) << "Tab stayed in the text";
  EXPECT_TRUE(okFocused) << "Tab goes to 确定";
  EXPECT_EQ(textAfterTab, QStringLiteral("xab")) << "no tab inserted";
  EXPECT_EQ(dlg.m_strText, "xab");
}

}  // namespace
