// The contact editor with real keys under a window manager: Return in a cell's box ends
// that cell's edit and never stores the contact; only "确定" stores it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <string>

#include "TForm1.h"
#include "TForm2.h"
#include "TForm9.h"
#include "address_book_view.h"
#include "background_input.h"
#include "forms.h"
#include "msgbox.h"
#include "test_support.h"
#include "x_session.h"

namespace {

const std::string kBook =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<book caption=\"[通讯录]\">"
    "<人员 备注=\"甲\">甲|13800000001|||||||" "|0</人员></book>\n";

// The centre of row ROW's value cell, in the list's viewport.
QPoint ValueCell(TForm9* f, int row) {
  const QRect r = f->ListView1->visualItemRect(f->ListView1->topLevelItem(row));
  return QPoint(f->ListView1->columnWidth(0) + 40, r.center().y());
}

TEST(ContactEditorKeys, ReturnEndsTheCellEditAndOnlyOkStores) {
  testsupport::XSession& x = testsupport::XSession::Get(true);
  if (!x.Ready()) GTEST_SKIP() << x.Why();
  testsupport::App();
  static ui::ScriptedMessages background;  // boxes outside the script never wait
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("LinkmanBook")));
  TForm1::SetInstallFolder(dir.path());
  const std::string book = (dir.path() + "/LinkmanBook/Contacts.xml").toStdString();
  testsupport::WriteBytes(book, kBook);
  {
    ui::ScriptedMessages startup;
    Form2 = new TForm2();
  }
  if (Form1->Timer1) Form1->Timer1->SetEnabled(false);
  Form1->hide();
  Form2->TerminateStep = [] {};
  Form2->KillStep = [](const std::string&) {};
  Form9 = new TForm9();
  Form2->show();
  Form2->PageControl1->setCurrentWidget(Form2->TabSheet4);
  Form2->TreeView1->setCurrentItem(Form2->TreeView1->topLevelItem(0));

  bool shown = false, openAfterReturns = false, openAfterListReturn = false, closedByOk = false;
  std::string afterReturns;
  QString name, mobile;
  QTimer::singleShot(0, Form9, [&] {
    shown = x.Activate(Form9);
    if (!shown) return Form9->reject();
    // Name: click its cell, type, Return; Return ends the cell's edit (or, wrongly, the editor).
    auto editEnded = [] { return !Form9->isVisible() || !Form9->Edit1->isVisible(); };
    x.Click(Form9->ListView1->viewport(), ValueCell(Form9, 0));
    testsupport::SpinUntil([] { return Form9->Edit1->hasFocus(); });
    x.Type("Zhang");
    x.Key("Return");
    testsupport::SpinUntil(editEnded);
    name = Form9->Value(0);
    const bool boxClosed = !Form9->Edit1->isVisible();
    // Mobile: the same with the keypad's Enter.
    x.Click(Form9->ListView1->viewport(), ValueCell(Form9, 1));
    testsupport::SpinUntil([] { return Form9->Edit1->hasFocus(); });
    x.Type("13800138000");
    x.Key("KP_Enter");
    testsupport::SpinUntil(editEnded);
    mobile = Form9->Value(1);
    openAfterReturns = Form9->isVisible() && boxClosed && !Form9->Edit1->isVisible();
    afterReturns = testsupport::ReadBytes(book);
    // Return again, the list having the focus: once the editor has the key, still nothing stored.
    testsupport::BackgroundInput listReturn;
    listReturn.Start({{"key", "Return"}}, 0);
    testsupport::SpinUntil([&] { return listReturn.Arrived(); });
    QCoreApplication::processEvents();
    openAfterListReturn = Form9->isVisible();
    // 确定 stores and closes.
    x.Click(Form9->Button1);
    closedByOk = testsupport::SpinUntil([] { return !Form9->isVisible(); });
    if (Form9->isVisible()) Form9->reject();
  });
  Form2->N11Click();
  QCoreApplication::processEvents();

  ASSERT_TRUE(shown) << "the editor took the focus";
  EXPECT_EQ(name, QStringLiteral("Zhang"));
  EXPECT_EQ(mobile, QStringLiteral("13800138000"));
  EXPECT_TRUE(openAfterReturns) << "Return ended each cell's edit and left the editor open";
  EXPECT_EQ(afterReturns, kBook) << "nothing stored by Return";
  EXPECT_TRUE(openAfterListReturn);
  EXPECT_TRUE(closedByOk);
  addressbook::Book b;
  std::string error;
  ASSERT_TRUE(b.Load(book, &error)) << error;
  EXPECT_EQ(b.RecordText({1}), "Zhang|13800138000|||||||" "|1");

  delete Form9;
  Form9 = nullptr;
  Form2->KillStep = nullptr;
  delete Form2;
  Form2 = nullptr;
  delete Form1;
  Form1 = nullptr;
  TForm1::SetInstallFolder(QString());
}

}  // namespace
