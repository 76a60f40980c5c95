// Main window shell: start-up, page guards, the connection icon and the exit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "TForm1.h"
#include "TForm10.h"
#include "TForm11.h"
#include "TForm12.h"
#include "TForm13.h"
#include "TForm15.h"
#include "TForm16.h"
#include "TForm18.h"
#include "TForm2.h"
#include "TForm20.h"
#include "TForm21.h"
#include "TForm4.h"
#include "TForm6.h"
#include "TForm7.h"
#include "TForm8.h"
#include "TForm9.h"
#include "forms.h"
#include "msgbox.h"
#include "number_db.h"
#include "recipient_model.h"
#include "suite_app.h"
#include "window_util.h"
#include "test_support.h"

namespace {

QApplication* App() {
  // Static, so the application is made once per process, however many tests call this.
  static QApplication* app = testsupport::App();
  // Boxes outside a test's own script (the login window's notice check) never wait.
  static ui::ScriptedMessages background;
  return app;
}

// The login window checks the release notice a second after it is created; not here.
void StopNoticeCheck() {
  // Form1 may not exist yet, or may have no timer, so both are checked first.
  if (Form1 && Form1->Timer1) Form1->Timer1->SetEnabled(false);
}

// A main window whose exit neither quits the test nor ends any process.
struct MainWindow {
  // Declared before the window, so it catches the boxes shown while the window is built.
  ui::ScriptedMessages startMessages;
  TForm2* w;
  // Records the exit steps in the order the window calls them.
  std::vector<std::string> steps;
  MainWindow() {
    App();
    w = new TForm2();
    Form2 = w;
    // Building the main window can leave a login window, whose timer is stopped here.
    StopNoticeCheck();
    // Both exit steps are replaced by ones that only record, so an accepted exit ends nothing; the
    // lambdas keep this pointer, so a MainWindow must stay where it was made.
    w->TerminateStep = [this] { steps.push_back("terminate"); };
    w->KillStep = [this](const std::string& name) { steps.push_back("kill " + name); };
  }
};

struct GuardCase {
  const char* name;
  // Pointers to members let one table name each button and page of whichever window the test
  // builds.
  QPushButton* TForm2::*button;
  // A null page means the button opens a modal window instead of changing page.
  QWidget* TForm2::*page;  // null: no page change (the password window)
  bool needsConnection;
  const char* caption;
};

// The buttons that need a connection refuse with a box unless the state in Label6 is "3"; the
// caption of that box differs by button.
const GuardCase kGuards[] = {
    {"首页", &TForm2::Button1, &TForm2::TabSheet2, false, ""},
    {"返回首页 SMS", &TForm2::Button16, &TForm2::TabSheet2, false, ""},
    {"返回首页 MMS", &TForm2::Button36, &TForm2::TabSheet2, false, ""},
    {"短信发送", &TForm2::Button2, &TForm2::TabSheet3, true, "提醒"},
    {"彩信发送", &TForm2::Button7, &TForm2::TabSheet9, true, "提醒"},
    {"收到短信", &TForm2::Button5, &TForm2::TabSheet8, true, "提醒"},
    {"消费记录", &TForm2::Button12, &TForm2::TabSheet6, true, "提示"},
    {"通讯录", &TForm2::Button13, &TForm2::TabSheet4, true, "提示"},
    {"常用短语", &TForm2::Button3, &TForm2::TabSheet5, false, ""},
    {"号码查询", &TForm2::Button4, &TForm2::TabSheet7, false, ""},
    {"修改密码", &TForm2::Button6, nullptr, true, "提醒"},
};

// Every side button is pressed under the states "", "0" and "3". Only "3" opens the pages that
// need a connection; the others are refused with one box and no page change. The password button,
// once accepted, shows the password window with the user name filled in and its other fields
// emptied.
TEST(MainWindowGuard, EverySideButtonAgainstEveryConnectionState) {
  MainWindow m;
  // The password window is made here so the test can fill and read its fields.
  Form16 = new TForm16();
  Form1->Edit1->setText(QStringLiteral("测试用户"));
  // Only "3" counts as connected; "" and "0" are both refused.
  for (const char* state : {"", "0", "3"}) {
    for (const GuardCase& g : kGuards) {
      SCOPED_TRACE(std::string(g.name) + " with state '" + state + "'");
      TForm2* w = m.w;
      w->Label6->setText(QString::fromLatin1(state));
      QWidget* target = g.page ? w->*(g.page) : nullptr;
      // The start page always differs from the target, so a page change can be seen.
      QWidget* start = target == w->TabSheet2 ? w->TabSheet5 : w->TabSheet2;
      w->PageControl1->setCurrentWidget(start);
      // Set to "old" so the test can tell a refused click, which leaves it, from an accepted one,
      // which empties it.
      Form16->Edit2->setText(QStringLiteral("old"));
      bool modalShown = false;
      // A zero-delay timer runs inside the modal loop of the password window, records that it is
      // visible, and closes it so the click returns.
      if (!g.page)
        QTimer::singleShot(0, Form16, [&] {
          modalShown = Form16->isVisible();
          Form16->reject();
        });
      ui::ScriptedMessages msgs;
      (w->*(g.button))->click();
      // A button is refused only if it needs a connection and the state is not "3".
      bool refused = g.needsConnection && std::string(state) != "3";
      if (refused) {
        ASSERT_EQ(msgs.Shown().size(), 1u);
        EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("请连接服务器！"));
        EXPECT_EQ(msgs.Shown()[0].caption, QString::fromUtf8(g.caption));
        EXPECT_EQ(msgs.Shown()[0].buttons, ui::MsgButtons::Ok);
        EXPECT_EQ(msgs.Shown()[0].icon, ui::MsgIcon::Question);
        EXPECT_EQ(w->PageControl1->currentWidget(), start);
        if (!g.page) {
          EXPECT_EQ(Form16->Edit2->text(), QStringLiteral("old"));
        }
      } else {
        EXPECT_TRUE(msgs.Shown().empty());
        if (g.page) {
          EXPECT_EQ(w->PageControl1->currentWidget(), target);
        } else {
          EXPECT_EQ(w->PageControl1->currentWidget(), start);
          EXPECT_EQ(Form16->Edit1->text(), QStringLiteral("测试用户"));
          EXPECT_TRUE(Form16->Edit2->text().isEmpty());
          EXPECT_TRUE(Form16->Edit3->text().isEmpty());
          EXPECT_TRUE(Form16->Edit4->text().isEmpty());
          EXPECT_TRUE(modalShown);
        }
      }
      // Runs the timer if no modal loop did, as after a refused click, so it cannot fire during a
      // later case.
      QCoreApplication::processEvents();
    }
  }
}

// The status strip lies over the tab row: same position and width as the page control, 22 pixels
// high.
TEST(MainWindowGuard, StatusStripCoversTheTabRow) {
  MainWindow m;
  TForm2* w = m.w;
  EXPECT_EQ(w->StatusStrip->x(), w->PageControl1->x());
  EXPECT_EQ(w->StatusStrip->y(), w->PageControl1->y());
  EXPECT_EQ(w->StatusStrip->width(), w->PageControl1->width());
  // The window has eight pages, is 717 by 500, and has two 48 by 47 icons.
  EXPECT_EQ(w->StatusStrip->height(), 22);
  EXPECT_EQ(w->PageControl1->count(), 8);
  EXPECT_EQ(w->size(), QSize(717, 500));
  ASSERT_EQ(w->ImageList1.size(), 2);
  for (const QPixmap& p : w->ImageList1) EXPECT_EQ(p.size(), QSize(48, 47));
}

// The connection icon asks before disconnecting. Cancel leaves the state, labels, page and icon
// alone. OK sets the state to "0", empties the labels, returns to the home page, shows the second
// icon, and a second box confirms; the recipient list stays as it was.
TEST(MainWindowIcon, DisconnectAnsweredBothWays) {
  MainWindow m;
  TForm2* w = m.w;
  RecipientControls sms = w->SmsControls();
  sms.Model->Add("13912345678");
  // State "3" is connected, so a click on the icon offers to disconnect.
  w->Label6->setText(QStringLiteral("3"));
  w->Label3->setText(QStringLiteral("已连接服务器"));
  w->Label4->setText(QStringLiteral("剩余短信100条"));
  w->Label5->setText(QStringLiteral("用户：u"));
  w->Image1->setPixmap(w->ImageList1[0]);
  w->PageControl1->setCurrentWidget(w->TabSheet3);

  {
    ui::ScriptedMessages msgs;
    // The scripted answer is what the next box returns.
    msgs.Answer(ui::kIdCancel);
    w->Image1Click();
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("确定要断开服务器连接吗？"));
    EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提醒"));
    EXPECT_EQ(msgs.Shown()[0].buttons, ui::MsgButtons::OkCancel);
    EXPECT_EQ(w->Label6->text(), QStringLiteral("3"));
    EXPECT_EQ(w->Label3->text(), QStringLiteral("已连接服务器"));
    EXPECT_EQ(w->Label4->text(), QStringLiteral("剩余短信100条"));
    EXPECT_EQ(w->PageControl1->currentWidget(), w->TabSheet3);
    EXPECT_EQ(w->Image1->pixmap().cacheKey(), w->ImageList1[0].cacheKey());
  }
  {
    ui::ScriptedMessages msgs;
    msgs.Answer(ui::kIdOk);
    w->Image1Click();
    // The question is the first box and the confirmation the second.
    ASSERT_EQ(msgs.Shown().size(), 2u);
    EXPECT_EQ(msgs.Shown()[1].text, QStringLiteral("已与服务器断开连接"));
    EXPECT_EQ(msgs.Shown()[1].caption, QStringLiteral("提示"));
    EXPECT_EQ(msgs.Shown()[1].buttons, ui::MsgButtons::Ok);
    EXPECT_EQ(w->Label6->text(), QStringLiteral("0"));
    EXPECT_EQ(w->Label3->text(), QStringLiteral("未连接服务器"));
    EXPECT_TRUE(w->Label4->text().isEmpty());
    EXPECT_TRUE(w->Label5->text().isEmpty());
    EXPECT_EQ(w->PageControl1->currentWidget(), w->TabSheet2);
    EXPECT_EQ(w->Image1->pixmap().cacheKey(), w->ImageList1[1].cacheKey());
    // Disconnecting leaves the added recipient in the list.
    EXPECT_EQ(sms.Model->Count(), 1);  // the lists stay as they were
  }
}

// With an empty state the icon does nothing; with state "0" it shows the login window with the
// focus in its first field, and never a box.
TEST(MainWindowIcon, OfflineShowsLoginAndEmptyStateDoesNothing) {
  MainWindow m;
  TForm2* w = m.w;
  Form1->hide();
  ui::ScriptedMessages msgs;
  w->Label6->setText(QString());
  w->Image1Click();
  EXPECT_FALSE(Form1->isVisible());
  EXPECT_TRUE(msgs.Shown().empty());

  w->Label6->setText(QStringLiteral("0"));
  w->Image1Click();
  EXPECT_TRUE(Form1->isVisible());
  // Raised with the focus in its first field, never stays-on-top (it would cover the boxes
  // of the main window).
  EXPECT_FALSE(Form1->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(Form1->focusWidget(), static_cast<QWidget*>(Form1->Edit1));
  EXPECT_TRUE(msgs.Shown().empty());
}

// Cancelling the exit question keeps the window shown, runs no exit step and leaves Form2 in
// place.
TEST(MainWindowExit, CancelKeepsEverything) {
  MainWindow m;
  TForm2* w = m.w;
  w->show();
  ui::ScriptedMessages msgs;
  msgs.Answer(ui::kIdCancel);
  w->Button8->click();
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("确定退出系统吗？"));
  EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提醒"));
  EXPECT_EQ(msgs.Shown()[0].buttons, ui::MsgButtons::OkCancel);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(m.steps.empty());
  EXPECT_EQ(Form2, w);
}

TEST(MainWindowExit, OkTerminatesThenEndsInstancesOfOwnName) {
  // The exit button and closing the window take the same path.
  for (bool viaButton : {true, false}) {
    SCOPED_TRACE(viaButton ? "退出 button" : "window close");
    MainWindow m;
    QPointer<TForm2> w = m.w;
    w->show();
    ui::ScriptedMessages msgs;
    msgs.Answer(ui::kIdOk);
    if (viaButton)
      w->Button8->click();
    else
      w->close();
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("确定退出系统吗？"));
    ASSERT_EQ(m.steps.size(), 2u);
    EXPECT_EQ(m.steps[0], "terminate");
    // After terminating, the window ends the processes named after the test program's own file
    // name with ".exe" added.
    EXPECT_EQ(m.steps[1],
              "kill " + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString() + ".exe");
    EXPECT_FALSE(w->ADOConnection1->IsOpen());
    EXPECT_EQ(Form2, nullptr);
    // The window is released once its deferred deletion runs, which clears the guarded pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());  // released when it closes
  }
}

// An exception thrown by the kill step is caught: the close still goes ahead and only the exit
// question is shown.
TEST(MainWindowExit, FailingKillStepIsIgnored) {
  MainWindow m;
  m.w->KillStep = [](const std::string&) { throw std::runtime_error("no such process"); };
  ui::ScriptedMessages msgs;
  msgs.Answer(ui::kIdOk);
  // Called directly, the close query answers true once OK is given.
  EXPECT_TRUE(m.w->FormCloseQuery());
  EXPECT_EQ(msgs.Shown().size(), 1u);
}

// Without sjhmd.dat next to the test program, building the window shows one box naming the file
// and leaves the connection closed. The steps after it still run: the tree is built once, the home
// page is current, the window is centred but hidden, and the login window is shown.
TEST(MainWindowStart, MissingDatabaseIsReportedAndCreationGoesOn) {
  App();
  int treeBuilds = 0;
  // The hook runs when the first tree is built; counting the calls shows it ran exactly once and
  // on an empty tree.
  TForm2::Treev1_InitializationHook = [&](TForm2* w) {
    ++treeBuilds;
    EXPECT_EQ(w->TreeView1->topLevelItemCount(), 0);
  };
  ui::ScriptedMessages msgs;
  auto* w = new TForm2();
  StopNoticeCheck();
  // Cleared at once so later tests do not call a lambda that refers to this test's local count.
  TForm2::Treev1_InitializationHook = nullptr;
  ASSERT_FALSE(QFile::exists(ui::ExecutableFolder() + "/sjhmd.dat"));
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_TRUE(msgs.Shown()[0].text.contains(QStringLiteral("sjhmd.dat")));
  EXPECT_FALSE(w->ADOConnection1->IsOpen());
  // The later steps still ran: centred, home page, tree built.
  EXPECT_EQ(treeBuilds, 1);
  EXPECT_EQ(w->PageControl1->currentWidget(), w->TabSheet2);
  QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The position is HalfToEven of the spare screen width and height, as the code places the
  // window.
  EXPECT_EQ(w->x(), ui::HalfToEven(screen.width() - w->frameGeometry().width()));
  EXPECT_EQ(w->y(), ui::HalfToEven(screen.height() - w->frameGeometry().height()));
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(Form1->isVisible());
  EXPECT_EQ(w->Label2->text(), QStringLiteral("V 6.8"));
  EXPECT_TRUE(w->Label6->text().isEmpty());
  delete w;
}

// CreateAllForms builds every window once, in the order listed below after the main window, and
// only the login window ends up visible.
TEST(MainWindowStart, CreatesEveryWindowOnceInOrderWithOnlyLoginVisible) {
  App();
  ui::ScriptedMessages msgs;
  // Record the order in which windows take their captions, which they do while created.
  struct Recorder : QObject {
    // Each window goes in once, at its first title change, which happens while it is built.
    std::vector<QWidget*> order;
    // Returns false so every event still reaches its target.
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::WindowTitleChange) {
        auto* wd = qobject_cast<QWidget*>(o);
        if (wd && wd->isWindow() && std::find(order.begin(), order.end(), wd) == order.end())
          order.push_back(wd);
      }
      return false;
    }
  } rec;
  // Windows left visible by earlier tests would break the visibility check below.
  for (QWidget* w : QApplication::topLevelWidgets()) w->hide();  // left by earlier tests
  App()->installEventFilter(&rec);
  CreateAllForms();
  StopNoticeCheck();
  App()->removeEventFilter(&rec);

  struct Expect {
    QWidget* w;
    const char* caption;
  };
  // Form12's caption is not checked, only its place in the order.
  const Expect expected[] = {
      {(QWidget*)Form4, "输入短信接收号码"},   {(QWidget*)Form6, "产生连续接收号码"},
      {(QWidget*)Form7, "从短信库中插入短语"}, {(QWidget*)Form8, "新增联系人类型"},
      {(QWidget*)Form9, "联系人信息"},         {(QWidget*)Form10, "选择要导入的联系人列表"},
      {(QWidget*)Form11, "新增短语类型"},      {(QWidget*)Form12, nullptr},
      {(QWidget*)Form13, "短信回复"},          {(QWidget*)Form15, "信息发送中，请稍候....."},
      {(QWidget*)Form16, "修改账户密码"},      {(QWidget*)Form18, "发送号码列表"},
      {(QWidget*)Form20, "文字短信内容/彩信标题"}, {(QWidget*)Form21, "查询中，请稍候......"},
  };
  ASSERT_NE(Form1, nullptr);
  ASSERT_NE(Form2, nullptr);
  ASSERT_NE(Form3, nullptr);
  ASSERT_NE(Form17, nullptr);
  // Gives the order's size for a window that never changed its title.
  auto pos = [&](QWidget* w) { return std::find(rec.order.begin(), rec.order.end(), w) - rec.order.begin(); };
  ASSERT_LT(pos(Form2), (long)rec.order.size());
  // Every window in the list must follow the one before it, starting after the main window.
  long last = pos(Form2);
  for (const Expect& e : expected) {
    ASSERT_NE(e.w, nullptr);
    if (e.caption) {
      EXPECT_EQ(e.w->windowTitle(), QString::fromUtf8(e.caption));
    }
    long p = pos(e.w);
    ASSERT_LT(p, (long)rec.order.size()) << e.w->windowTitle().toStdString();
    EXPECT_GT(p, last) << e.w->windowTitle().toStdString();
    last = p;
  }
  // Only the login window is visible after start-up; the main window is not the first window.
  EXPECT_TRUE(Form1->isVisible());
  // Menus are skipped; any other visible window must be the login window.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->isWindow() && !qobject_cast<QMenu*>(w)) {
      EXPECT_EQ(w, (QWidget*)Form1);
    }
  }
  EXPECT_FALSE(Form2->isVisible());
}

// The number database opens read-only and reports every way it can fail.
class NumberDbTest : public ::testing::Test {
 protected:
  // A fresh folder for each test; Path names a file in it.
  QTemporaryDir dir;
  std::string Path(const char* name) { return (dir.path() + "/" + name).toStdString(); }
  // Builds a SQLite file at path by running the given SQL.
  void MakeDb(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
};

// A missing file, a text file and a database without table hd each fail to open, leave the
// database closed and set an error.
TEST_F(NumberDbTest, RefusesWhatIsNoNumberDatabase) {
  QFile junk(QString::fromStdString(Path("junk.dat")));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("this is not a database, just some text long enough to have a header.........");
  junk.close();
  // A real database, but without the hd table.
  MakeDb(Path("nohd.dat"), "CREATE TABLE other(a TEXT);");
  struct Case {
    const char* file;
  } cases[] = {{"missing.dat"}, {"junk.dat"}, {"nohd.dat"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    NumberDb db;
    EXPECT_FALSE(db.Open(Path(c.file)));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(db.Error().empty());
  }
  // Opening a missing file does not create it.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("missing.dat"))));  // never created
}

// Opening succeeds for a database with table hd. Values are bound as parameters, so a quoted OR
// clause is matched as plain text and finds no row. A DELETE fails because the file is open
// read-only, and after Close every query fails.
TEST_F(NumberDbTest, OpensReadOnlyAndBindsParameters) {
  MakeDb(Path("sjhmd.dat"),
         "CREATE TABLE hd(a TEXT,b TEXT,c TEXT,d TEXT,e TEXT,f TEXT);"
         "INSERT INTO hd VALUES('1391234','北京','北京','010','100000','移动');");
  NumberDb db;
  ASSERT_TRUE(db.Open(Path("sjhmd.dat")));
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(db.Query("SELECT b FROM hd WHERE a=?", {"1391234"}, &rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "北京");
  // Bound as a value, the text matches no segment and returns an empty row list.
  ASSERT_TRUE(db.Query("SELECT b FROM hd WHERE a=?", {"x' OR '1'='1"}, &rows));
  EXPECT_TRUE(rows.empty());
  // The file is open read-only, so the DELETE fails.
  EXPECT_FALSE(db.Query("DELETE FROM hd", {}, &rows));  // read-only
  db.Close();
  EXPECT_FALSE(db.IsOpen());
  // A closed database refuses every query.
  EXPECT_FALSE(db.Query("SELECT 1", {}, &rows));
}

}  // namespace
