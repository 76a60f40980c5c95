// One request at a time: request timers armed together against a slow stand-in service
// run their requests one after the other, and each outcome comes after its own request.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TForm1.h"
#include "TForm13.h"
#include "TForm15.h"
#include "TForm2.h"
#include "company_ini.h"
#include "forms.h"
#include "fun_common.h"
#include "gbk.h"
#include "msgbox.h"
#include "recipient_model.h"
#include "requests.h"
#include "safe_file.h"
#include "session.h"
#include "standin_process.h"
#include "test_support.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

class FixedSession : public SessionSource {
 public:
  std::string UserName() const override { return "demo"; }
  std::string Password() const override { return "demo123"; }
  int LineIndex() const override { return 0; }
};

// What happened, in order: requests starting and ending (worker threads) and outcomes
// shown (the user-interface thread), with the number of requests in flight at each box.
class Journal {
 public:
  // Worker threads and the user-interface thread both append, so every access takes the lock.
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(what);
  }
  // Returns a copy, so a caller can inspect it while workers keep appending.
  std::vector<std::string> Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }
  // Traced raises this on the request's thread, and the message handler reads it on the
  // user-interface thread. A box shown while it is nonzero gets a suffix, which breaks the
  // expected sequence.
  std::atomic<int> inFlight{0};

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

class RequestOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::App();
    ASSERT_TRUE(dir_.isValid());
    TForm1::SetInstallFolder(dir_.path());
    std::string seed;
    // An MMS costs 5 here and an SMS costs 1, which is how the balance reaches 94 after one of
    // each.
    ASSERT_TRUE(gbk::FromUnicode(U("[Service]\r\nMmsCost=5\r\nMmsOpen=1\r\n[Accounts]\r\ndemo=demo123|1|100\r\n"), &seed));
    const QString seedPath = dir_.filePath(QStringLiteral("seed.ini"));
    ASSERT_TRUE(safefile::WriteFile(seedPath.toStdString(), seed));
    // Every request takes 600 ms: long enough for the second timer to tick meanwhile.
    ASSERT_TRUE(standin_.Start(seedPath, {QStringLiteral("--delay"), QStringLiteral("600")}));
    const std::string base = "http://127.0.0.1:" + std::to_string(standin_.Port()) + "/";
    const std::string hosts = dir_.filePath(QStringLiteral("hosts.ini")).toStdString();
    // Only the request lines are set here; these tests make no download.
    ASSERT_TRUE(safefile::WriteFile(hosts, "[Service_Host]\r\nLine1=" + base + "\r\nLine2=" + base + "\r\n"));

    // Boxes are replaced by a handler that journals the text and answers OK. The earlier handler
    // is kept so TearDown can restore it.
    previous_ = ui::SetMessageHandler([this](const ui::MsgRecord& r) {
      journal_.Add("box " + r.text.toStdString() + (journal_.inFlight ? " (request in flight)" : ""));
      return ui::kIdOk;
    });
    Form2 = w_ = new TForm2();  // its missing number database is reported to the journal
    // Form1 may not exist in this suite, hence the check.
    if (Form1) Form1->Timer1->SetEnabled(false);  // no notice check here
    Form13 = new TForm13();
    Form15 = new TForm15();
    // After the login window, which installs its own session and settings store.
    ini_ = std::make_unique<CompanyIni>(hosts);
    SetCurrentCompanyIni(ini_.get());
    SetCurrentSession(&session_);
    // Wraps the real requests so the journal records each start and end around the network call.
    TForm15::SmsRequest = [this](const std::string& u, const std::string& p, const std::string& n,
                                 const std::string& c) { return Traced("sms", [&] { return requests::SendMessage(u, p, n, c); }); };
    // Wraps the original MMS request captured in savedMms_ when the fixture was constructed, not
    // the replacement.
    TForm15::MmsRequest = [this, real = savedMms_](const std::string& u, const std::string& p, const std::string& n,
                                                   const std::string& t, const std::string& path,
                                                   const std::string& data) {
      return Traced("mms", [&] { return real(u, p, n, t, path, data); });
    };
    // Drops the events from window construction, so only the sends are compared.
    journal_.Clear();
  }

  void TearDown() override {
    ui::SetMessageHandler(previous_);
    TForm15::SmsRequest = savedSms_;
    TForm15::MmsRequest = savedMms_;
    SetCurrentSession(nullptr);
    SetCurrentCompanyIni(nullptr);
    delete Form15;
    Form15 = nullptr;
    delete Form13;
    Form13 = nullptr;
    w_->KillStep = [](const std::string&) {};
    w_->TerminateStep = [] {};
    Form2 = nullptr;
    TForm1::SetInstallFolder(QString());
  }

  template <typename F>
  std::string Traced(const std::string& name, F send) {
    ++journal_.inFlight;
    journal_.Add(name + " start");
    std::string reply = send();
    journal_.Add(name + " end");
    --journal_.inFlight;
    return reply;
  }

  // Pumps events so timers and queued outcomes run. It stops when DONE holds or after MS
  // milliseconds, and the assertions that follow decide whether the test passes.
  void Spin(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(2);
    }
  }

  QTemporaryDir dir_;
  testsupport::Standin standin_;
  std::unique_ptr<CompanyIni> ini_;
  FixedSession session_;
  TForm2* w_ = nullptr;
  Journal journal_;
  ui::MsgHandler previous_;
  // Initialized before SetUp replaces the hooks, so TearDown restores the originals.
  decltype(TForm15::SmsRequest) savedSms_ = TForm15::SmsRequest;
  decltype(TForm15::MmsRequest) savedMms_ = TForm15::MmsRequest;
};

TEST_F(RequestOrder, SmsAndMmsArmedTogetherRunOneAfterTheOther) {
  w_->SmsControls().Model->Append({"13800138000"});
  w_->Memo1->setPlainText(QStringLiteral("hi"));
  w_->MmsControls().Model->Append({"13800138000"});
  const std::string card = dir_.filePath(QStringLiteral("card.qxm")).toStdString();
  ASSERT_TRUE(safefile::WriteFile(card, std::string(100, 'q')));
  w_->OpenDialog2Execute = [card](QString* chosen) {
    *chosen = QString::fromStdString(card);
    return true;
  };
  w_->Button34Click();
  w_->Memo3->setPlainText(QStringLiteral("card"));

  // Both pressed within the timers' wait: the MMS timer ticks while the SMS request runs.
  Form15->Timer1->SetInterval(50);
  Form15->Timer2->SetInterval(200);
  w_->Button15Click();
  w_->Button35Click();
  ASSERT_TRUE(Form15->Timer1->Enabled() && Form15->Timer2->Enabled());
  Spin([&] { return journal_.Events().size() >= 6 && !Form15->Timer2->Enabled(); }, 15000);

  // Each box comes after its own request ends and before the next starts, with no in-flight
  // suffix. The message text holds a \r.
  const std::vector<std::string> expected = {
      "sms start", "sms end", "box " + U("恭喜\r短信内容已成功发送到服务器").toStdString(),
      "mms start", "mms end", "box " + U("恭喜\r彩信内容已成功发送到服务器").toStdString(),
  };
  EXPECT_EQ(journal_.Events(), expected);
  EXPECT_FALSE(Form15->Timer1->Enabled());
  EXPECT_FALSE(Form15->Timer2->Enabled());
  EXPECT_FALSE(Form15->isVisible()) << "the window closes after the last outcome";

  // The balance shown is the service's after both sends: 100 - 1 - 5.
  const std::vector<std::string> f = SplitByDelimiter(requests::Get_balance("demo", "demo123"), "|");
  ASSERT_GT(f.size(), 1u);
  EXPECT_EQ(f[1], "94");
  EXPECT_EQ(w_->Label4->text(), U("剩余短信94条"));
}

TEST_F(RequestOrder, SendingWindowStaysWhileAnotherJobIsArmed) {
  w_->SmsControls().Model->Append({"13800138000"});
  w_->Memo1->setPlainText(QStringLiteral("one"));
  Form15->Timer1->SetInterval(50);
  // Timer3 sends the pending reply "two" 100 ms in, while the first send is still running.
  Form15->Timer3->SetInterval(100);
  w_->Button15Click();
  Form15->PendingReplyNumber = "13800138000";
  Form15->PendingReplyContent = "two";
  Form15->Timer3->SetEnabled(true);
  bool shownAtFirstOutcome = false;
  ui::SetMessageHandler([&](const ui::MsgRecord& r) {
    // At the first box the journal holds only the first send's start and end, so this records
    // whether the window was still up at that moment.
    if (journal_.Events().size() == 2) shownAtFirstOutcome = Form15->isVisible();
    journal_.Add("box " + r.text.toStdString());
    return ui::kIdOk;
  });
  Spin([&] { return journal_.Events().size() >= 6; }, 15000);
  // Two sends give exactly six events: a start, an end and a box for each.
  ASSERT_EQ(journal_.Events().size(), 6u);
  EXPECT_TRUE(shownAtFirstOutcome) << "the reply still waits behind the window";
  EXPECT_FALSE(Form15->isVisible());
  // Two SMS at 1 each leave 100 - 2 = 98.
  EXPECT_EQ(w_->Label4->text(), U("剩余短信98条"));
}

}  // namespace
