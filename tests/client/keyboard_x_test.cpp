// The client's windows under a window manager, driven by real keys and clicks: what comes
// up while the login window is shown stands above it with the focus, and Tab leaves every
// multi-line field, so that the keyboard alone reaches the buttons. A box stands over the
// window the user works in, which is on top with the keys after it; the sending window
// stays over the window it sends from whatever the user clicks while it waits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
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
#include "TForm12.h"
#include "TForm13.h"
#include "TForm15.h"
#include "TForm17.h"
#include "TForm2.h"
#include "TForm3.h"
#include "TForm4.h"
#include "client_window_support.h"
#include "event_spin.h"
#include "forms.h"
#include "gbk.h"
#include "msgbox.h"
#include "notice_offer.h"
#include "recipient_model.h"
#include "record_table.h"
#include "records.h"
#include "safe_file.h"
#include "suite_app.h"
#include "test_support.h"
#include "x_session.h"

namespace {

const QString kSent = QStringLiteral("恭喜\n短信内容已成功发送到服务器");

// The session first, then the program's own application object, as in the program.
testsupport::XSession& X() {
  static testsupport::XSession& x = testsupport::XSession::Get(true);
  static int argc = 1;
  static char name[] = "keyboard_x_test";
  static char* argv[] = {name, nullptr};
  static ui::SuiteApplication* app = x.Ready() ? new ui::SuiteApplication(argc, argv) : nullptr;
  (void)app;
  return x;
}

std::string G(const char* utf8) {
  std::string out;
  gbk::FromUtf8(utf8, &out);
  return out;
}

// What a check saw of the modal window that came up.
struct Modal {
  bool came = false, above = false, focused = false;
  QString title;
};

// Once the next modal window is up and active (within a few seconds), notes whether the
// window manager stacks it above `over` and gives it the focus, then presses keys in it.
// It watches from a timer, so the code that opens the window runs on meanwhile. A window
// still open a few seconds after the keys is closed, so that a failing test ends.
void WhenModal(QWidget* over, Modal* seen, const std::string& keys, const QString& grab = QString()) {
  auto* poll = new QTimer();
  auto* clock = new QElapsedTimer();
  clock->start();
  QObject::connect(poll, &QTimer::timeout, [poll, clock, over, seen, keys, grab] {
    QPointer<QWidget> m = QApplication::activeModalWidget();
    const bool up = m && m->isVisible() && m->isActiveWindow();
    if (!up && clock->elapsed() < 20000) return;
    poll->stop();
    poll->deleteLater();
    delete clock;
    if (!m) return;
    testsupport::XSession& x = X();
    seen->came = up;
    seen->title = m->windowTitle();
    testsupport::SpinFor(100);
    seen->above = x.StackedAbove(m, over);
    seen->focused = x.FocusedWindow() == static_cast<unsigned long>(m->winId());
    if (!grab.isEmpty()) x.Screenshot(testsupport::GrabPath(grab).toStdString());
    x.Key(keys);
    QTimer::singleShot(30000, [m] {
      if (m && m->isVisible()) m->close();
    });
  });
  poll->start(20);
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
    const bool done = testsupport::SpinUntil(
        [&] { return next >= steps_.size() && !busy && !QApplication::activeModalWidget(); }, ms);
    // Whatever a stuck step left open is closed now.
    testsupport::SpinUntil([&] { return !busy && !QApplication::activeModalWidget(); }, 5000);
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
  testsupport::XSession& x = X();
  testsupport::SpinFor(100);
  seen->text = box->text();
  seen->above = true;
  for (QWidget* w : under) seen->above = seen->above && x.StackedAbove(box, w);
  seen->focused = x.FocusedWindow() == static_cast<unsigned long>(box->winId());
  for (QPushButton* b : box->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("确定")) x.Click(b);
}

class KeyboardTest : public ::testing::Test {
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
                                    G("[Create_Form_Caption]\r\nCaption=Zelqua短信彩信群发平台\r\n"
                                      "[Create_Line]\r\nline_index=-1\r\nline_name=x\r\n")));
    qputenv("XDG_CONFIG_HOME", (folder + "/cfg").toUtf8());
    TForm1::SetInstallFolder(folder);
    saved_ = TForm3::LoginRequest;
    TForm3::LoginRequest = [this](const std::string& u, const std::string& p) {
      logins_.push_back(u + "/" + p);
      return reply_;
    };
    TForm3::CityTreeStep = nullptr;
    {
      ui::ScriptedMessages start;  // no number database here
      Form2 = new TForm2();
    }
    Form1->Timer1->SetEnabled(false);
    Form2->KillStep = [](const std::string&) {};
    Form2->TerminateStep = [] {};
    Form3 = new TForm3();
    Form4 = new TForm4();
    Form12 = new TForm12();
    Form13 = new TForm13();
    Form15 = new TForm15();
    Form17 = new TForm17();
    ASSERT_TRUE(X().Activate(Form1)) << "the login window has the focus";
  }
  void TearDown() override {
    for (QWidget* w : std::initializer_list<QWidget*>{Form17, Form15, Form13, Form12, Form4, Form3, Form1, Form2})
      delete w;
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    Form4 = nullptr;
    Form12 = nullptr;
    Form13 = nullptr;
    Form15 = nullptr;
    Form17 = nullptr;
    TForm3::LoginRequest = saved_;
    TForm1::SetInstallFolder(QString());
  }

  // Waits until w's window has the focus in w.
  bool FocusIn(QWidget* w) {
    return testsupport::SpinUntil([w] { return w->window()->isActiveWindow() && w->hasFocus(); }, 20000);
  }

  QTemporaryDir dir_;
  std::string reply_ = "3|1000";
  std::vector<std::string> logins_;
  std::function<std::string(const std::string&, const std::string&)> saved_;
};

// The release notice at start: above the login window with the focus; Return closes it,
// and the keyboard alone then logs in.
TEST_F(KeyboardTest, NoticeStandsOverTheLoginWindowAndTheKeyboardLogsIn) {
  testsupport::XSession& x = X();
  Modal notice;
  WhenModal(Form1, &notice, "Return", QStringLiteral("x_notice_over_login.png"));
  ClientNoticeHooks().showNotice({G("    欢迎使用\n\r\n\r"), G("    第二段\n\r\n\r")});
  EXPECT_TRUE(notice.came) << "the notice took the focus";
  EXPECT_EQ(notice.title, QStringLiteral("系统公告"));
  EXPECT_TRUE(notice.above) << "the notice is stacked above the login window";
  EXPECT_TRUE(notice.focused) << "the notice has the keyboard";
  EXPECT_FALSE(Form17->isVisible()) << "Return closed the notice";

  ASSERT_TRUE(FocusIn(Form1->Edit1)) << "the keys come back to the user name";
  ASSERT_TRUE(x.Type("demo"));
  ASSERT_TRUE(x.Key("Tab"));
  ASSERT_TRUE(x.Type("demo123"));
  ASSERT_TRUE(testsupport::SpinUntil([] { return Form1->Edit2->text() == QLatin1String("demo123"); }));
  EXPECT_EQ(Form1->Edit1->text(), QStringLiteral("demo"));
  ASSERT_TRUE(x.Key("Return"));
  // The connecting window stands over the login window too.
  ASSERT_TRUE(testsupport::SpinUntil([] { return Form3->isVisible() && Form3->isActiveWindow(); }, 20000));
  testsupport::SpinFor(100);
  EXPECT_TRUE(x.StackedAbove(Form3, Form1));
  EXPECT_EQ(x.FocusedWindow(), static_cast<unsigned long>(Form3->winId()));
  ASSERT_TRUE(testsupport::SpinUntil([] { return Form2->Label6->text() == QLatin1String("3"); }, 8000));
  EXPECT_EQ(logins_, (std::vector<std::string>{"demo/demo123"}));
  EXPECT_TRUE(Form2->isVisible());
  EXPECT_FALSE(Form1->isVisible());
}

// Every box that can come up while the login window is shown stands above it with the
// focus; its key ends it and gives the keys back to the login window.
TEST_F(KeyboardTest, BoxesOverTheLoginWindowTakeTheKeys) {
  struct Case {
    const char* what;
    std::function<void()> open;
    const char* key;
    const char* title;
  } cases[] = {
      {"upgrade offer", [] { EXPECT_TRUE(ClientNoticeHooks().askUpgrade()) << "Return is OK"; }, "Return", "提醒"},
      {"notice fetch failed", [] { ClientNoticeHooks().fetchFailed(); }, "Return", "提示"},
      {"empty fields", [] { ASSERT_TRUE(X().Key("Return")); }, "Return", "Zelqua短信彩信群发平台"},
      {"wrong password", [this] {
         reply_ = "1|";
         Form1->Edit1->setText("demo");
         Form1->Edit2->setText("bad");
         ASSERT_TRUE(X().Key("Return"));
         ASSERT_TRUE(testsupport::SpinUntil([] { return Form3->isVisible(); }));
         Form3->Timer1->Fire();
       }, "Escape", "提醒"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(FocusIn(Form1->Edit1) || (Form1->Edit1->setFocus(), FocusIn(Form1->Edit1)));
    Modal box;
    WhenModal(Form1, &box, c.key, QStringLiteral("x_box_%1.png").arg(&c - cases));
    c.open();
    testsupport::SpinUntil([&] { return !box.title.isEmpty(); }, 30000);
    testsupport::SpinUntil([] { return !QApplication::activeModalWidget(); }, 30000);
    EXPECT_TRUE(box.came);
    EXPECT_EQ(box.title, QString::fromUtf8(c.title));
    EXPECT_TRUE(box.above) << "stacked above the login window";
    EXPECT_TRUE(box.focused) << "the box has the keyboard";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "its key ended it";
    EXPECT_TRUE(testsupport::SpinUntil([] { return Form1->isActiveWindow(); }, 20000))
        << "the login window has the keys again";
    Form1->Edit1->clear();
    Form1->Edit2->clear();
  }
}

// Tab moves the focus out of every multi-line field, inserting nothing; from the SMS text
// it reaches "发送短信", which Space then presses.
TEST_F(KeyboardTest, TabLeavesEveryMultiLineField) {
  testsupport::XSession& x = X();
  Form1->hide();
  Form2->show();
  Form2->PageControl1->setCurrentWidget(Form2->TabSheet3);
  Form2->SmsControls().Model->Add("13800138000");
  Form2->UpdateSendButton(Form2->SmsControls());
  struct Case {
    const char* what;
    QWidget* window;
    QPlainTextEdit* field;
    QWidget* next;  // where Tab goes; null: anywhere else
  } cases[] = {
      {"SMS text", Form2, Form2->Memo1, Form2->Button15},
      {"MMS title", Form2, Form2->Memo3, nullptr},
      {"reply text", Form13, Form13->Memo2, nullptr},
      {"typed numbers", Form4, Form4->Memo1, nullptr},
      {"phrase", Form12, Form12->Memo1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.window != Form2) c.window->show();
    if (c.field == Form2->Memo3) Form2->PageControl1->setCurrentWidget(Form2->TabSheet9);
    c.window->raise();
    c.window->activateWindow();
    ASSERT_TRUE(x.Activate(c.window));
    c.field->clear();
    c.field->setFocus();
    ASSERT_TRUE(FocusIn(c.field));
    ASSERT_TRUE(x.Type("ab"));
    ASSERT_TRUE(x.Key("Tab"));
    ASSERT_TRUE(testsupport::SpinUntil([&] { return !c.field->hasFocus(); })) << "Tab stayed in the field";
    EXPECT_EQ(c.field->toPlainText(), QStringLiteral("ab")) << "no tab inserted";
    if (c.next) { EXPECT_TRUE(c.next->hasFocus()) << QApplication::focusWidget()->metaObject()->className(); }
    ASSERT_TRUE(x.Key("shift+Tab"));
    EXPECT_TRUE(testsupport::SpinUntil([&] { return c.field->hasFocus(); })) << "Shift+Tab comes back";
    if (c.window != Form2) c.window->hide();
  }

  // From the SMS text to the send button and pressed, by the keyboard alone.
  Form2->PageControl1->setCurrentWidget(Form2->TabSheet3);
  Form2->activateWindow();
  ASSERT_TRUE(x.Activate(Form2));
  Form2->Memo1->setFocus();
  ASSERT_TRUE(FocusIn(Form2->Memo1));
  ui::ScriptedMessages msgs;
  msgs.Answer(ui::kIdCancel);
  Form2->Memo1->clear();
  ASSERT_TRUE(x.Type(std::string(71, 'x')));
  ASSERT_TRUE(x.Key("Tab"));
  ASSERT_TRUE(x.Key("space"));
  ASSERT_TRUE(testsupport::SpinUntil([&] { return !msgs.Shown().empty(); }));
  EXPECT_EQ(msgs.LastText(), QStringLiteral("要发送的短信内容长度超过70个字！将分2条发送,是否分条发送？"));
}

// Connected, the login window gone: as after a login.
class StackingTest : public KeyboardTest {
 protected:
  void SetUp() override {
    KeyboardTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    savedSms_ = TForm15::SmsRequest;
    Form1->hide();
    Form2->show();
    Form2->Label6->setText(QStringLiteral("3"));
    Form2->Image1->setPixmap(Form2->ImageList1[0]);
    Form2->activateWindow();
    ASSERT_TRUE(X().Activate(Form2)) << "the main window has the focus";
  }
  void TearDown() override {
    if (savedSms_) TForm15::SmsRequest = savedSms_;
    KeyboardTest::TearDown();
  }
  decltype(TForm15::SmsRequest) savedSms_;
};

// Disconnect by the connection icon, click it again, log in and be refused: after "确定"
// on the refusal the login window is on top of the main window, with the keys.
TEST_F(StackingTest, RefusedLoginLeavesTheLoginWindowOnTop) {
  testsupport::XSession& x = X();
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
    reply_ = c.reply;
    Seen ask, told, refused;
    Script s;
    s.Then([] { return true; }, [&] { x.Click(Form2->Image1); });  // disconnect
    s.Then([] { return BoxSays(QStringLiteral("确定要断开服务器连接吗？")); }, [&] { ClickOk({Form2}, &ask); });
    s.Then([] { return BoxSays(QStringLiteral("已与服务器断开连接")); }, [&] { ClickOk({Form2}, &told); });
    s.Then([] { return !QApplication::activeModalWidget() && Form2->Label6->text() == QLatin1String("0"); },
           [&] { x.Click(Form2->Image1); });  // connect again: the login window
    // Each field clicked, then typed into once it has the keys.
    s.Then([] { return Form1->isVisible() && Form1->isActiveWindow(); }, [&] {
      Form1->Edit1->clear();
      Form1->Edit2->clear();
      x.Click(Form1->Edit1);
    });
    s.Then([] { return Form1->isActiveWindow() && Form1->Edit1->hasFocus(); }, [&] { x.Type("demo"); });
    s.Then([] { return Form1->Edit1->text() == QLatin1String("demo"); }, [&] { x.Click(Form1->Edit2); });
    s.Then([] { return Form1->isActiveWindow() && Form1->Edit2->hasFocus(); }, [&] { x.Type("bad"); });
    s.Then([] { return Form1->Edit2->text() == QLatin1String("bad"); }, [&] { x.Click(Form1->Button2); });
    s.Then([&] { return BoxSays(QString::fromUtf8(c.message)); }, [&] { ClickOk({Form1, Form2}, &refused); });
    ASSERT_TRUE(s.Run()) << "stuck before step " << s.StuckAt();
    EXPECT_TRUE(ask.above && told.above) << "the disconnect boxes over the main window";
    EXPECT_TRUE(refused.above) << "the refusal over the login window and the main window";
    EXPECT_TRUE(refused.focused) << "the refusal has the keys";
    ASSERT_TRUE(testsupport::SpinUntil([] { return Form1->isActiveWindow(); }, 20000))
        << "the login window has the keys again";
    testsupport::SpinFor(200);
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_TRUE(x.StackedAbove(Form1, Form2)) << "the login window above the main window";
    EXPECT_EQ(x.FocusedWindow(), static_cast<unsigned long>(Form1->winId()));
    // Back to connected for the next case.
    Form1->hide();
    Form2->Label6->setText(QStringLiteral("3"));
    Form2->activateWindow();
    ASSERT_TRUE(x.Activate(Form2));
  }
}

// A reply and an SMS, with clicks on the main window while the sending window waits (for
// its timer and for the service): the sending window stays above the window it sends from,
// the reply window stays above the main window, and the outcome stands over both.
TEST_F(StackingTest, SendingWindowAndReplyWindowStayOverTheMainWindow) {
  testsupport::XSession& x = X();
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
    testsupport::SpinFor(150);
    st->sendingOverMain = x.StackedAbove(Form15, Form2);
    st->sendingOverReply = x.StackedAbove(Form15, Form13);
    st->replyOverMain = x.StackedAbove(Form13, Form2);
  };
  Seen outcome;
  bool replyOverMainAtOutcome = false;
  Script s;
  s.Then([] { return true; }, [&] { x.Click(Form2->Button28); });  // 回复短信: modal until sent
  s.Then([] { return Form13->isVisible() && Form13->isActiveWindow(); }, [&] { x.Click(Form13->Memo2); });
  s.Then([] { return Form13->isActiveWindow() && Form13->Memo2->hasFocus(); }, [&] { x.Type("ok"); });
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
  EXPECT_TRUE(testsupport::SpinUntil([] { return !Form13->isVisible(); })) << "closed after the outcome";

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
    testsupport::SpinFor(150);
    sendingOverMain = x.StackedAbove(Form15, Form2);
    release = true;
  });
  sms.Then([] { return BoxSays(kSent); }, [&] { ClickOk({Form2}, &sent); });
  ASSERT_TRUE(sms.Run()) << "stuck before step " << sms.StuckAt();
  release = true;
  EXPECT_TRUE(sendingOverMain) << "信息发送中 above the main window";
  EXPECT_TRUE(sent.above);
}

// Typed for real into the number fields, a character outside the BMP is dropped like a
// letter: only digits and spaces go in.
TEST_F(KeyboardTest, NumberFieldsTakeOnlyDigitsAndSpaces) {
  testsupport::XSession& x = X();
  Form1->hide();
  Form2->show();
  ui::ScriptedMessages msgs;  // leaving the verification field checks it
  Form2->SmsControls().VerifyEdit->setEnabled(true);
  struct Case {
    const char* what;
    QWidget* page;
    QLineEdit* field;
  } cases[] = {
      {"mobile number", Form2->TabSheet7, Form2->Edit2},
      {"area code", Form2->TabSheet7, Form2->Edit3},
      {"verification number", Form2->TabSheet3, Form2->SmsControls().VerifyEdit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Form2->PageControl1->setCurrentWidget(c.page);
    Form2->activateWindow();
    ASSERT_TRUE(x.Activate(Form2));
    c.field->clear();
    c.field->setFocus();
    ASSERT_TRUE(FocusIn(c.field));
    // The last digit shows that every key before it has been handled.
    ASSERT_TRUE(x.Type(c.field == Form2->Edit3 ? "0😀1𠀀a 2" : "1380013😀𠀀a 5"));
    const QString want = c.field == Form2->Edit3 ? QStringLiteral("01 2") : QStringLiteral("1380013 5");
    EXPECT_TRUE(testsupport::SpinUntil([&] { return c.field->text().endsWith(want.back()); })) << c.field->text().toStdString();
    EXPECT_EQ(c.field->text(), want);
  }
}

// "增加短语" opens the phrase editor with the focus in its text at every opening, so that
// what the user types at once goes in; "确定" on nothing typed says so and adds nothing.
TEST_F(KeyboardTest, AddPhraseTakesTheTypingAtOnce) {
  testsupport::XSession& x = X();
  const std::string file = (dir_.path() + "/phrase/A.txt").toStdString();
  ASSERT_TRUE(QDir().mkpath(dir_.path() + "/phrase"));
  ASSERT_TRUE(safefile::WriteFile(file, "first\r\n"));
  Form1->hide();
  Form2->show();
  Form2->PageControl1->setCurrentWidget(Form2->TabSheet5);
  ASSERT_TRUE(Form2->TreeView2->currentItem());
  Form2->activateWindow();
  ASSERT_TRUE(x.Activate(Form2));
  ui::ScriptedMessages msgs;

  // Opens the editor by a click on "增加短语", types TYPED into whatever has the focus and
  // clicks "确定"; whether the memo had the focus, and whether the editor stayed open.
  struct Seen {
    bool came = false, memoFocused = false, stayed = false;
  };
  auto addByHand = [&](const std::string& typed) {
    Seen seen;
    bool done = false;
    auto* poll = new QTimer();
    QElapsedTimer clock;
    clock.start();
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
      const bool up = Form12->isVisible() && Form12->isActiveWindow();
      if (!up && clock.elapsed() < 20000) return;
      poll->stop();
      poll->deleteLater();
      seen.came = up;
      if (up) {
        testsupport::SpinFor(50);
        seen.memoFocused = Form12->Memo1->hasFocus();
        if (!typed.empty()) {
          x.Type(typed);
          testsupport::SpinUntil([&] { return Form12->Memo1->toPlainText().endsWith(QString::fromUtf8(typed).back()); }, 20000);
        }
        const size_t told = msgs.Shown().size();
        x.Click(Form12->Button1);
        // Closed, or told why not.
        testsupport::SpinUntil([&] { return !Form12->isVisible() || msgs.Shown().size() > told; });
        seen.stayed = Form12->isVisible();
        if (seen.stayed) Form12->close();
      }
      done = true;
    });
    poll->start(20);
    x.Click(Form2->Button21);
    testsupport::SpinUntil([&] { return done; }, 60000);
    return seen;
  };

  for (const char* typed : {"one", "two"}) {
    SCOPED_TRACE(typed);
    const Seen seen = addByHand(typed);
    EXPECT_TRUE(seen.came);
    EXPECT_TRUE(seen.memoFocused) << "the text field has the focus";
    EXPECT_FALSE(seen.stayed);
  }
  EXPECT_EQ(testsupport::ReadBytes(file.c_str()), "first\r\none\r\ntwo\r\n");
  EXPECT_TRUE(msgs.Shown().empty());

  const Seen empty = addByHand("");
  EXPECT_TRUE(empty.memoFocused);
  EXPECT_TRUE(empty.stayed) << "nothing typed keeps the editor open";
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.LastText(), QStringLiteral("短语内容为空，请输入短语"));
  EXPECT_EQ(testsupport::ReadBytes(file.c_str()), "first\r\none\r\ntwo\r\n");
}

}  // namespace
