// The client's windows under a window manager, driven by real clicks: a box stands over
// the window the user works in, which is on top with the keys after it; the sending window
// stays over the window it sends from whatever the user clicks while it waits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "TForm1.h"
#include "TForm13.h"
#include "TForm15.h"
#include "TForm2.h"
#include "TForm3.h"
#include "client_window_support.h"
#include "forms.h"
#include "gbk.h"
#include "msgbox.h"
#include "recipient_model.h"
#include "record_table.h"
#include "records.h"
#include "safe_file.h"
#include "suite_app.h"
#include "test_support.h"
#include "x_session.h"

namespace {

using testsupport::XSession;

const QString kSent = QStringLiteral("恭喜\n短信内容已成功发送到服务器");

// The session first, then the program's own application object, as in the program.
XSession& X() {
  static XSession& x = XSession::Get(true);
  static int argc = 1;
  static char name[] = "window_stacking_x_test";
  static char* argv[] = {name, nullptr};
  static ui::SuiteApplication* app = x.Ready() ? new ui::SuiteApplication(argc, argv) : nullptr;
  (void)app;
  return x;
}

// Steps run in turn, each once its condition holds, from a timer that goes on inside the
// modal windows the steps open. A step's action runs apart from the timer, so an action
// that opens a modal window does not hold the script.
class Script {
 public:
  void Then(std::function<bool()> when, std::function<void()> action) { steps_.push_back({when, action}); }
  // Runs the steps until the last has run and no modal window is left; false when that
  // takes over ms.
  bool Run(int ms = 60000) {
    QTimer poll;
    size_t next = 0;
    bool busy = false;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (clock.elapsed() > ms) {  // stuck: a modal window left open ends, so the test ends
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
        return;
      }
      if (busy || next >= steps_.size() || !steps_[next].when()) return;
      busy = true;
      const size_t step = next++;
      QTimer::singleShot(0, [&, step] {
        busy = false;
        steps_[step].action();
      });
    });
    poll.start(20);
    const bool done = XSession::WaitUntil(
        [&] { return next >= steps_.size() && !busy && !QApplication::activeModalWidget(); }, ms);
    // Whatever a stuck step left open is closed now.
    XSession::WaitUntil([&] { return !busy && !QApplication::activeModalWidget(); }, 5000);
    stuckAt_ = next;
    return done;
  }
  size_t StuckAt() const { return stuckAt_; }

 private:
  struct Step {
    std::function<bool()> when;
    std::function<void()> action;
  };
  std::vector<Step> steps_;
  size_t stuckAt_ = 0;
};

// The message box up and active with the keys, if any.
QMessageBox* BoxUp() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  return box && box->isVisible() && box->isActiveWindow() ? box : nullptr;
}

// The box up, when it shows text.
bool BoxSays(const QString& text) {
  QMessageBox* box = BoxUp();
  return box && box->text() == text;
}

// What a step saw of a box before it clicked the box's "确定".
struct Seen {
  QString text;
  bool above = false, focused = false;
};

// Notes the box's text, whether it stands above every window of under and has the keys,
// then clicks its "确定".
void ClickOk(const std::vector<QWidget*>& under, Seen* seen) {
  QMessageBox* box = BoxUp();
  if (!box) return;
  XSession& x = X();
  x.Settle(100);
  seen->text = box->text();
  seen->above = true;
  for (QWidget* w : under) seen->above = seen->above && x.StackedAbove(box, w);
  seen->focused = x.FocusedWindow() == static_cast<unsigned long>(box->winId());
  for (QPushButton* b : box->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("确定")) x.Click(b);
}

class WindowStackingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!X().Ready()) GTEST_SKIP() << X().Why();
    ASSERT_TRUE(dir_.isValid());
    const QString folder = dir_.path();
    QDir().mkpath(folder + "/picture");
    for (const char* clip : {"books.avi", "SendSer.avi"})
      QFile::copy(QStringLiteral(SUITE_SOURCE_DIR "/data/picture/") + QLatin1String(clip),
                  folder + "/picture/" + QLatin1String(clip));
    ASSERT_TRUE(safefile::WriteFile((folder + "/Company_Info.ini").toStdString(),
                                    "[Create_Line]\r\nline_index=0\r\nline_name=x\r\n"));
    qputenv("XDG_CONFIG_HOME", (folder + "/cfg").toUtf8());
    TForm1::SetInstallFolder(folder);
    savedLogin_ = TForm3::LoginRequest;
    savedSms_ = TForm15::SmsRequest;
    TForm3::LoginRequest = [this](const std::string&, const std::string&) { return loginReply_; };
    TForm3::CityTreeStep = nullptr;
    {
      ui::ScriptedMessages start;  // no number database here
      Form2 = new TForm2();
    }
    Form1->Timer1->SetEnabled(false);
    Form2->KillStep = [](const std::string&) {};
    Form2->TerminateStep = [] {};
    Form3 = new TForm3();
    Form13 = new TForm13();
    Form15 = new TForm15();
    // Connected, the login window gone: as after a login.
    Form1->hide();
    Form2->show();
    Form2->Label6->setText(QStringLiteral("3"));
    Form2->Image1->setPixmap(Form2->ImageList1[0]);
    Form2->activateWindow();
    ASSERT_TRUE(X().WaitUntil([] { return Form2->isActiveWindow(); })) << "the main window has the focus";
  }
  void TearDown() override {
    for (QWidget* w : std::initializer_list<QWidget*>{Form15, Form13, Form3, Form1, Form2}) delete w;
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    Form13 = nullptr;
    Form15 = nullptr;
    TForm3::LoginRequest = savedLogin_;
    TForm15::SmsRequest = savedSms_;
    TForm1::SetInstallFolder(QString());
  }

  QTemporaryDir dir_;
  std::string loginReply_;
  std::function<std::string(const std::string&, const std::string&)> savedLogin_;
  decltype(TForm15::SmsRequest) savedSms_;
};

// Disconnect by the connection icon, click it again, log in and be refused: after "确定"
// on the refusal the login window is on top of the main window, with the keys.
TEST_F(WindowStackingTest, RefusedLoginLeavesTheLoginWindowOnTop) {
  XSession& x = X();
  struct Case {
    const char* what;
    const char* reply;
    const char* message;
  } cases[] = {
      {"wrong password", "1|", "您输入的用户名或者密码错误，请重新输入"},
      {"account stopped", "2|", "该帐户被停用"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    loginReply_ = c.reply;
    Seen ask, told, refused;
    Script s;
    s.Then([] { return true; }, [&] { x.Click(Form2->Image1); });  // disconnect
    s.Then([] { return BoxSays(QStringLiteral("确定要断开服务器连接吗？")); }, [&] { ClickOk({Form2}, &ask); });
    s.Then([] { return BoxSays(QStringLiteral("已与服务器断开连接")); }, [&] { ClickOk({Form2}, &told); });
    s.Then([] { return !QApplication::activeModalWidget() && Form2->Label6->text() == QLatin1String("0"); },
           [&] { x.Click(Form2->Image1); });  // connect again: the login window
    s.Then([] { return Form1->isVisible() && Form1->isActiveWindow(); }, [&] {
      Form1->Edit1->clear();
      Form1->Edit2->clear();
      x.Click(Form1->Edit1);
      x.Type("demo");
      x.Click(Form1->Edit2);
      x.Type("bad");
    });
    s.Then([] { return Form1->Edit2->text() == QLatin1String("bad"); }, [&] { x.Click(Form1->Button2); });
    s.Then([&] { return BoxSays(QString::fromUtf8(c.message)); }, [&] { ClickOk({Form1, Form2}, &refused); });
    ASSERT_TRUE(s.Run()) << "stuck before step " << s.StuckAt();
    EXPECT_TRUE(ask.above && told.above) << "the disconnect boxes over the main window";
    EXPECT_TRUE(refused.above) << "the refusal over the login window and the main window";
    EXPECT_TRUE(refused.focused) << "the refusal has the keys";
    ASSERT_TRUE(x.WaitUntil([] { return Form1->isActiveWindow(); })) << "the login window has the keys again";
    x.Settle(200);
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_TRUE(x.StackedAbove(Form1, Form2)) << "the login window above the main window";
    EXPECT_EQ(x.FocusedWindow(), static_cast<unsigned long>(Form1->winId()));
    // Back to connected for the next case.
    Form1->hide();
    Form2->Label6->setText(QStringLiteral("3"));
    Form2->activateWindow();
    ASSERT_TRUE(x.WaitUntil([] { return Form2->isActiveWindow(); }));
  }
}

// A reply and an SMS, with clicks on the main window while the sending window waits (for
// its timer and for the service): the sending window stays above the window it sends from,
// the reply window stays above the main window, and the outcome stands over both.
TEST_F(WindowStackingTest, SendingWindowAndReplyWindowStayOverTheMainWindow) {
  XSession& x = X();
  std::atomic<bool> inFlight{false}, release{false};
  TForm15::SmsRequest = [&](const std::string&, const std::string&, const std::string&, const std::string&) {
    inFlight = true;
    while (!release) QThread::msleep(5);
    inFlight = false;
    return std::string("7|99");
  };
  Form2->PageControl1->setCurrentWidget(Form2->TabSheet8);
  testsupport::PutRows(Form2->ListView7Rows, records::kReceivedColumns,
                       {{"2026-12-01 09:15:00", "13800138000", testsupport::G(QStringLiteral("张三")),
                         testsupport::G(QStringLiteral("收到，谢谢"))}});
  testsupport::SelectRow(Form2->ListView7, 0);
  // Somewhere on the main window that does nothing when clicked.
  auto clickMain = [&] { x.Click(Form2, QPoint(Form2->width() - 8, Form2->height() - 8)); };
  struct Stack {
    bool sendingOverMain = false, sendingOverReply = false, replyOverMain = false;
  } waiting, requesting;
  auto note = [&](Stack* st) {
    x.Settle(150);
    st->sendingOverMain = x.StackedAbove(Form15, Form2);
    st->sendingOverReply = x.StackedAbove(Form15, Form13);
    st->replyOverMain = x.StackedAbove(Form13, Form2);
  };
  Seen outcome;
  bool replyOverMainAtOutcome = false;
  Script s;
  s.Then([] { return true; }, [&] { x.Click(Form2->Button28); });  // 回复短信: modal until sent
  s.Then([] { return Form13->isVisible() && Form13->isActiveWindow(); }, [&] {
    x.Click(Form13->Memo2);
    x.Type("ok");
  });
  s.Then([] { return Form13->Memo2->toPlainText() == QLatin1String("ok"); }, [&] { x.Click(Form13->Button1); });
  s.Then([] { return Form15->isVisible() && Form15->Timer3->Enabled(); }, [&] {
    clickMain();  // while the timer waits
    note(&waiting);
  });
  s.Then([&] { return inFlight.load(); }, [&] {
    clickMain();  // while the service is asked
    note(&requesting);
    release = true;
  });
  s.Then([] { return BoxSays(kSent); }, [&] {
    replyOverMainAtOutcome = x.StackedAbove(Form13, Form2);
    ClickOk({Form13, Form2}, &outcome);
  });
  ASSERT_TRUE(s.Run()) << "stuck before step " << s.StuckAt();
  release = true;
  for (const Stack* st : {&waiting, &requesting}) {
    SCOPED_TRACE(st == &waiting ? "waiting for the timer" : "waiting for the service");
    EXPECT_TRUE(st->sendingOverMain) << "信息发送中 above the main window";
    EXPECT_TRUE(st->sendingOverReply) << "信息发送中 above the reply window";
    EXPECT_TRUE(st->replyOverMain) << "the reply window above the main window";
  }
  EXPECT_TRUE(outcome.above) << "the outcome over the reply window and the main window";
  EXPECT_TRUE(outcome.focused);
  EXPECT_TRUE(replyOverMainAtOutcome) << "the reply window stays above the main window under its outcome";
  EXPECT_TRUE(x.WaitUntil([] { return !Form13->isVisible(); })) << "closed after the outcome";

  // An SMS from the main window, clicked while the service is asked.
  release = false;
  Form2->PageControl1->setCurrentWidget(Form2->TabSheet3);
  Form2->SmsControls().Model->Add("13800138000");
  Form2->UpdateSendButton(Form2->SmsControls());
  Form2->Memo1->setPlainText(QStringLiteral("hello"));
  bool sendingOverMain = false;
  Seen sent;
  Script sms;
  sms.Then([] { return Form2->isActiveWindow(); }, [&] { x.Click(Form2->Button15); });
  sms.Then([&] { return inFlight.load(); }, [&] {
    clickMain();
    x.Settle(150);
    sendingOverMain = x.StackedAbove(Form15, Form2);
    release = true;
  });
  sms.Then([] { return BoxSays(kSent); }, [&] { ClickOk({Form2}, &sent); });
  ASSERT_TRUE(sms.Run()) << "stuck before step " << sms.StuckAt();
  release = true;
  EXPECT_TRUE(sendingOverMain) << "信息发送中 above the main window";
  EXPECT_TRUE(sent.above);
}

}  // namespace
