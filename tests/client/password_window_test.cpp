// The password window against the stand-in service (in this process, on a free loopback
// port) and, for the codes the stand-in never gives, a server with a fixed reply.
#include <gtest/gtest.h>

#include <httplib.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TForm1.h"
#include "TForm15.h"
#include "TForm16.h"
#include "TForm2.h"
#include "TForm3.h"
#include "forms.h"
#include "gbk.h"
#include "login_store.h"
#include "msgbox.h"
#include "requests.h"
#include "safe_file.h"
#include "standin_server.h"
#include "standin_store.h"
#include "test_support.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Answers every password change with one reply.
class FixedReply {
 public:
  // The port is bound before the serving thread starts, so `Port()` is valid as soon as the
  // constructor returns; httplib gives -1 if binding fails.
  FixedReply() {
    server_.Post("/softweb/changepassword.asp", [this](const httplib::Request&, httplib::Response& res) {
      // The handler runs on server threads while `Set` runs on the test thread, hence the shared
      // mutex around `reply_`.
      std::lock_guard<std::mutex> lock(mu_);
      res.set_content(reply_, "application/x-gbk-text");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~FixedReply() {
    // `listen_after_bind` blocks until `stop`, so stop must come before join or the destructor
    // would hang.
    server_.stop();
    thread_.join();
  }
  void Set(const std::string& reply) {
    std::lock_guard<std::mutex> lock(mu_);
    reply_ = reply;
  }
  int Port() const { return port_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  std::mutex mu_;
  std::string reply_;
  int port_ = -1;
};

// One password-change request as it left the window, recorded by the wrapper installed in `SetUp`.
struct Sent {
  std::string user, oldPassword, newPassword;
};

class PasswordWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::App();
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("picture")));
    for (const char* clip : {"books.avi", "SendSer.avi"})
      QFile::copy(QStringLiteral(SUITE_SOURCE_DIR "/data/picture/") + QLatin1String(clip),
                  dir_.filePath(QStringLiteral("picture/") + QLatin1String(clip)));
    oldXdg_ = qgetenv("XDG_CONFIG_HOME");
    // Config written during the test lands in the temporary folder instead of the real config
    // home; `TearDown` restores the old value.
    qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("cfg")).toUtf8());

    std::string error;
    // Later tests rely on "stopped" being refused as disabled and on demo's 10000 showing as
    // remaining messages after login.
    ASSERT_TRUE(store_.LoadSeed("[Accounts]\r\ndemo=demo123|1|10000\r\nstopped=stop123|0|500\r\n", &error)) << error;
    server_ = std::make_unique<standin::Server>(&store_, standin::ServerOptions{});
    const int port = server_->Start(0);
    ASSERT_GT(port, 0);
    ASSERT_GT(fixed_.Port(), 0);
    // Line1 points at `standin::Server` and Line2 at `FixedReply`, so combo index 0 or 1 picks
    // which server answers.
    ASSERT_TRUE(safefile::WriteFile(dir_.filePath(QStringLiteral("Company_Info.ini")).toStdString(),
                                    "[Create_Line]\r\nline_index=0\r\nline_name=x\r\n[Service_Host]\r\n"
                                    "Line1=http://127.0.0.1:" + std::to_string(port) +
                                        "/\r\nLine2=http://127.0.0.1:" + std::to_string(fixed_.Port()) + "/\r\n"));
    TForm1::SetInstallFolder(dir_.path());

    saved_ = TForm16::ChangeRequest;
    // Every request is recorded before it is forwarded, so attempts against an unreachable server
    // are counted too.
    TForm16::ChangeRequest = [this](const std::string& u, const std::string& o, const std::string& n) {
      sent_.push_back({u, o, n});
      return saved_(u, o, n);
    };
    {
      ui::ScriptedMessages start;  // the number database is missing here
      Form2 = new TForm2();
      Form1->Timer1->SetEnabled(false);
      Form3 = new TForm3();
      Form15 = new TForm15();
      Form16 = new TForm16();
    }
    Form2->KillStep = [](const std::string&) {};
    Form2->TerminateStep = [] {};
    LogIn("demo", "demo123");
    Form1->CheckBox1->click();  // remembered
  }

  // Forms are deleted in reverse order of creation and the globals reset, so the next test's
  // `SetUp` starts without windows.
  void TearDown() override {
    TForm16::ChangeRequest = saved_;
    delete Form16;
    delete Form15;
    delete Form3;
    delete Form2;
    delete Form1;
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    Form15 = nullptr;
    Form16 = nullptr;
    TForm1::SetInstallFolder(QString());
    if (oldXdg_.isNull()) qunsetenv("XDG_CONFIG_HOME"); else qputenv("XDG_CONFIG_HOME", oldXdg_);
  }

  // Logs in through the login window and the connecting window's timer.
  void LogIn(const char* user, const char* pass) {
    Form1->Edit1->setText(U(user));
    Form1->Edit2->setText(U(pass));
    Form1->ComboBox1->setCurrentIndex(0);
    Form1->Button2Click();
    // Firing the connecting window's timer runs the login step at once instead of waiting.
    Form3->Timer1->Fire();
  }
  // Opens the password window over the main window as "修改密码" does, then runs BODY in it.
  void Open(const std::function<void()>& body) {
    // The body is queued first because `Button6Click` returns only after the password window
    // closes. Each body must therefore close it, or `Open` never returns.
    QTimer::singleShot(0, Form16, body);
    Form2->Button6Click();
  }
  void Fill(const char* old, const char* neu, const char* confirm) {
    Form16->Edit2->setText(U(old));
    Form16->Edit3->setText(U(neu));
    Form16->Edit4->setText(U(confirm));
  }
  // "确定", then the timer's tick at once.
  void Confirm() {
    // Messages are cleared only after the pre-send checks, so afterwards `msgs_` holds just what
    // the reply produced. These ASSERTs return only from `Confirm`, not the test.
    Form16->Button1Click();
    ASSERT_TRUE(Form16->Timer1->Enabled());
    ASSERT_TRUE(Form15->isVisible()) << "the sending window waits";
    msgs_.Clear();
    Form16->Timer1->Fire();
    EXPECT_FALSE(Form16->Timer1->Enabled());
    EXPECT_FALSE(Form15->isVisible());
    EXPECT_TRUE(Form16->isEnabled());
    EXPECT_TRUE(Form16->Button1->isEnabled());
  }
  // Reads what the server's store holds, independent of anything the window shows.
  std::string StoredPassword(const char* user) {
    standin::Account a;
    EXPECT_TRUE(store_.FindAccount(user, &a));
    return a.password;
  }

  QTemporaryDir dir_;
  QByteArray oldXdg_;
  standin::Store store_;
  // Declared after `store_`, so the server is destroyed before the store it was given a pointer
  // to.
  std::unique_ptr<standin::Server> server_;
  FixedReply fixed_;
  ui::ScriptedMessages msgs_;
  std::vector<Sent> sent_;
  decltype(TForm16::ChangeRequest) saved_;
};

TEST_F(PasswordWindow, ChecksInOrderAndSendsNothingOnARefusal) {
  ASSERT_EQ(Form2->Label6->text(), QStringLiteral("3"));
  struct Case {
    const char* old;
    const char* neu;
    const char* confirm;
    const char* message;
  } cases[] = {
      {"", "", "", "新密码不能为空！"},
      {"", "abc", "", "两次输入的密码不相同，请重新修改"},
      {"demo123", "Secret", "secret", "两次输入的密码不相同，请重新修改"},
      {"", "abc", "abc", "原密码不能为空！"},
  };
  Open([&] {
    EXPECT_EQ(Form16->Edit1->text(), QStringLiteral("demo"));
    EXPECT_TRUE(Form16->Edit1->isReadOnly());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.message);
      Fill(c.old, c.neu, c.confirm);
      msgs_.Clear();
      // Each refusal shows exactly one box, arms no timer and opens no sending window.
      Form16->Button1Click();
      ASSERT_EQ(msgs_.Shown().size(), 1u);
      EXPECT_EQ(msgs_.Shown()[0].text, U(c.message));
      EXPECT_EQ(msgs_.Shown()[0].caption, U("提醒"));
      EXPECT_EQ(msgs_.Shown()[0].buttons, ui::MsgButtons::Ok);
      EXPECT_FALSE(Form16->Timer1->Enabled());
      EXPECT_FALSE(Form15->isVisible());
    }
    Form16->Button2Click();
  });
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(StoredPassword("demo"), "demo123");
}

TEST_F(PasswordWindow, EveryCodeOfTheService) {
  struct Case {
    const char* what;
    int line;          // 0 the stand-in, 1 the fixed reply
    std::string reply;  // of the fixed server
    const char* old;
    const char* neu;
    const char* message;
  } cases[] = {
      {"1: wrong old password", 0, "", "wrong", "new1", "密码修改失败，原密码输入不正确！"},
      {"4: refused new password", 0, "", "demo123", "a b", "密码修改失败，新密码输入错误！"},
      {"3", 1, "3|88", "demo123", "new1", "余额88"},
      {"unknown code", 1, gbk::FromUnicodeOrEmpty(U("9|服务维护中")), "demo123", "new1", "服务维护中"},
      {"empty reply", 1, "", "demo123", "new1", "无法识别服务器的应答，请稍后再试！"},
  };
  Open([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Form1->ComboBox1->setCurrentIndex(c.line);
      fixed_.Set(c.reply);
      Fill(c.old, c.neu, c.neu);
      Confirm();
      ASSERT_EQ(msgs_.Shown().size(), 1u);
      EXPECT_EQ(msgs_.Shown()[0].text, U(c.message));
      EXPECT_EQ(msgs_.Shown()[0].caption, U("提醒"));
      EXPECT_TRUE(Form16->isVisible()) << "stays open";
    }
    // A disabled account, and a service that cannot be reached.
    Form1->ComboBox1->setCurrentIndex(0);
    // The sent user name is read from the login window's fields at send time, so editing them
    // switches the account.
    Form1->Edit1->setText(QStringLiteral("stopped"));
    Form1->Edit2->setText(QStringLiteral("stop123"));
    Fill("stop123", "new1", "new1");
    Confirm();
    EXPECT_EQ(msgs_.LastText(), U("密码修改失败，该帐户被停用"));
    server_->Stop();
    server_.reset();
    Fill("demo123", "new1", "new1");
    Confirm();
    EXPECT_EQ(msgs_.LastText(), U("连接服务器超时，请检查网络！"));
    EXPECT_TRUE(Form16->isVisible());
    Form16->Button2Click();
  });
  // 7 = five table cases, the disabled account, and the attempt after the server stopped.
  EXPECT_EQ(sent_.size(), 7u);
  EXPECT_EQ(sent_[0].user, "demo") << "the login window's user name";
  EXPECT_EQ(StoredPassword("demo"), "demo123");
  EXPECT_EQ(StoredPassword("stopped"), "stop123");
}

TEST_F(PasswordWindow, SuccessForgetsTheLoginAndTheNextLoginNeedsTheNewPassword) {
  secret::LoginRecord before;
  ASSERT_TRUE(secret::LoginStore().Read(&before));
  ASSERT_EQ(before.remember, "yes");
  ASSERT_EQ(before.password, "demo123");
  Form2->show();
  Form1->hide();

  Open([&] {
    Fill("demo123", "n&w=1+%", "n&w=1+%");
    // `Button1Click` captures the checked values; the fields are then made invalid before the
    // timer fires, and the original new password is still what gets sent.
    Form16->Button1Click();
    // What was checked is sent, whatever happens to the fields meanwhile.
    Fill("demo123", "", "other");
    msgs_.Clear();
    Form16->Timer1->Fire();
    if (Form16->isVisible()) Form16->reject();  // the change failed; the checks below say how
  });
  ASSERT_EQ(msgs_.Shown().size(), 1u);
  EXPECT_EQ(msgs_.Shown()[0].text, U("密码修改成功,请重新登录服务器"));
  EXPECT_EQ(msgs_.Shown()[0].caption, U("恭喜"));
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].newPassword, "n&w=1+%");
  EXPECT_EQ(StoredPassword("demo"), "n&w=1+%");

  // Success closes both dialogs and the main window and returns to the login window, with the
  // remembered login cleared.
  EXPECT_FALSE(Form16->isVisible());
  EXPECT_FALSE(Form15->isVisible());
  EXPECT_FALSE(Form2->isVisible());
  EXPECT_TRUE(Form1->isVisible());
  EXPECT_FALSE(Form1->CheckBox1->isChecked());
  EXPECT_TRUE(Form1->Edit2->text().isEmpty());
  EXPECT_TRUE(Form1->Edit1->text().isEmpty()) << "nothing remembered, so the shown window has no name";
  EXPECT_EQ(Form2->Label6->text(), QStringLiteral("3"));
  secret::LoginRecord after;
  ASSERT_TRUE(secret::LoginStore().Read(&after));
  EXPECT_EQ(after.remember, "no");
  EXPECT_EQ(after.userName, "");
  EXPECT_EQ(after.password, "");

  msgs_.Clear();
  // The old password no longer logs in, and the new one does, with demo's seeded 10000 messages
  // shown.
  LogIn("demo", "demo123");
  EXPECT_EQ(msgs_.LastText(), U("您输入的用户名或者密码错误，请重新输入"));
  LogIn("demo", "n&w=1+%");
  EXPECT_EQ(Form2->Label4->text(), U("剩余短信10000条"));
  EXPECT_TRUE(Form2->isVisible());
}

TEST_F(PasswordWindow, CancelAndCloseNeverSend) {
  // Closing and cancelling while the send is armed must both disarm the timer and hide the sending
  // window.
  for (bool byClose : {false, true}) {
    SCOPED_TRACE(byClose ? "closed" : "取消");
    Open([&] {
      Fill("demo123", "new1", "new1");
      Form16->Button1Click();
      ASSERT_TRUE(Form16->Timer1->Enabled());
      ASSERT_TRUE(Form15->isVisible());
      if (byClose)
        Form16->close();
      else
        Form16->Button2Click();
    });
    EXPECT_FALSE(Form16->isVisible());
    EXPECT_FALSE(Form16->Timer1->Enabled());
    EXPECT_FALSE(Form15->isVisible());
  }
  // Well past the timer's two seconds.
  QEventLoop wait;
  // Real time past the two-second interval, so a timer left running would have fired and been
  // recorded in `sent_`.
  QTimer::singleShot(2300, &wait, &QEventLoop::quit);
  wait.exec();
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(StoredPassword("demo"), "demo123");

  // An SMS armed meanwhile keeps its sending window.
  Open([&] {
    Fill("demo123", "new1", "new1");
    Form16->Button1Click();
    // `Form15`'s own `Timer3` is armed while the change is pending; cancelling the change must not
    // hide that sending window.
    Form15->Timer3->SetEnabled(true);
    Form16->Button2Click();
  });
  EXPECT_TRUE(Form15->isVisible());
  // The sending window left up by this case is closed here, so the test ends with it hidden.
  Form15->CloseSending(Form15->Timer3);
}

}  // namespace
