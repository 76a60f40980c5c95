// SMS and MMS sending through the windows, against the local stand-in service (started
// as a process on 127.0.0.1) and, for the exact bytes, a raw capture server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <functional>
#include <memory>
#include <string>
#include <thread>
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
#include "client_window_support.h"
#include "standin_process.h"
#include "event_spin.h"
#include "test_support.h"

namespace {

using testsupport::App;
using testsupport::FixedSession;
using testsupport::G;
using testsupport::Standin;
using testsupport::U;

// N Chinese characters.
QString Chars(int n, const char* alphabet = "短信群发测试") {
  // The alphabet is cycled by index; with the six-character default, Chars(8) gives all six
  // characters and then the first two again.
  const QString a = U(alphabet);
  QString s;
  for (int i = 0; i < n; ++i) s += a.at(i % a.size());
  return s;
}

// Records what each send asked for and passes it on to the real request.
struct SentSms {
  // The credentials, the joined number string and the GBK content, exactly as handed to the
  // request.
  std::string user, password, numbers, content;
};
// An MMS record keeps no credentials; tests compare the numbers, the title bytes and the file
// data.
struct SentMms {
  std::string numbers, title, path, data;
};

// Each test gets a new temporary install folder, its own service process seeded from seed.ini, new
// Form2, Form13 and Form15 windows, and request hooks that record every send into sms_ and mms_
// before passing it on.
class SendWindows : public ::testing::Test {
 protected:
  // These are extra command-line options for the service process; SlowService overrides them to
  // add a delay to every request.
  virtual QStringList StandinOptions() const { return {}; }
  void SetUp() override {
    App();
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("picture")));
    // Form15's sending animation opens picture/SendSer.avi from the install folder.
    QFile::copy(QStringLiteral(SUITE_SOURCE_DIR "/data/picture/SendSer.avi"),
                dir_.filePath(QStringLiteral("picture/SendSer.avi")));
    TForm1::SetInstallFolder(dir_.path());

    // The accounts cover the outcomes the tests need: demo has 10000, stopped is disabled, and
    // poor has 3, which is too little for four numbers; each MMS costs 5.
    const std::string seed = G(U("[Service]\r\nMmsCost=5\r\nMmsOpen=1\r\n[Accounts]\r\n"
                                 "demo=demo123|1|10000\r\nstopped=stop123|0|500\r\npoor=poor123|1|3\r\n"
                                 "[Keywords]\r\n1=赌博\r\n"));
    const QString seedPath = dir_.filePath(QStringLiteral("seed.ini"));
    ASSERT_TRUE(safefile::WriteFile(seedPath.toStdString(), seed));
    ASSERT_TRUE(standin_.Start(seedPath, StandinOptions()))
        << "the stand-in service is built with the suite (target standin)";
    base_ = "http://127.0.0.1:" + std::to_string(standin_.Port()) + "/";

    // Form2 must point at this window, because other windows reach it through the global.
    w_ = new TForm2();
    Form2 = w_;
    Form13 = new TForm13();
    Form15 = new TForm15();
    WriteHosts(base_);
    // The window reads user, password and line from session_ at send time, so tests can change
    // them between presses.
    SetCurrentSession(&session_);

    sms_.clear();
    mms_.clear();
    // This hook records the call, then sends through requests::SendMessage, so the real reply
    // still decides what the window shows.
    TForm15::SmsRequest = [this](const std::string& u, const std::string& p, const std::string& n,
                                 const std::string& c) {
      sms_.push_back({u, p, n, c});
      return requests::SendMessage(u, p, n, c);
    };
    // The previous hook is captured by value, so the recording wraps whatever was installed when
    // SetUp ran.
    TForm15::MmsRequest = [this, real = TForm15::MmsRequest](
                              const std::string& u, const std::string& p, const std::string& n,
                              const std::string& t, const std::string& path, const std::string& data) {
      mms_.push_back({n, t, path, data});
      return real(u, p, n, t, path, data);
    };
    msgs_.Clear();
  }

  // The hooks go back to the values saved when the fixture was built, so the next test starts from
  // them.
  void TearDown() override {
    TForm15::SmsRequest = savedSms_;
    TForm15::MmsRequest = savedMms_;
    // The global session and ini pointers are cleared here, before the members they point at are
    // destroyed after TearDown.
    SetCurrentSession(nullptr);
    SetCurrentCompanyIni(nullptr);
    delete Form15;
    Form15 = nullptr;
    delete Form13;
    Form13 = nullptr;
    w_->KillStep = [](const std::string&) {};
    w_->TerminateStep = [] {};
    Form2 = nullptr;
  }

  // Both lines are written with the same address, and the current ini is swapped for a new
  // CompanyIni; the wire test uses this to redirect requests to a capture socket.
  void WriteHosts(const std::string& base) {
    const std::string path = dir_.filePath(QStringLiteral("hosts.ini")).toStdString();
    ASSERT_TRUE(safefile::WriteFile(path, "[Service_Host]\r\nLine1=" + base + "\r\nLine2=" + base + "\r\n"));
    ini_ = std::make_unique<CompanyIni>(path);
    SetCurrentCompanyIni(ini_.get());
  }

  // The model is cleared first, so the list holds exactly these entries, in this order.
  void SmsList(std::vector<std::string> entries) {
    w_->SmsControls().Model->Clear();
    w_->SmsControls().Model->Append(entries);
  }
  void MmsList(std::vector<std::string> entries) {
    w_->MmsControls().Model->Clear();
    w_->MmsControls().Model->Append(entries);
  }
  // EXPECT rather than ASSERT lets the test go on with the path even if the write fails.
  std::string File(const char* name, size_t size, char fill = 'q') {
    const std::string path = dir_.filePath(QString::fromUtf8(name)).toStdString();
    EXPECT_TRUE(safefile::WriteFile(path, std::string(size, fill)));
    return path;
  }
  // The open-dialog hook returns the given path, then Button34 runs the real choosing step,
  // including its size check.
  void Choose(const std::string& path) {
    w_->OpenDialog2Execute = [path](QString* chosen) {
      *chosen = QString::fromStdString(path);
      return true;
    };
    w_->Button34Click();
  }
  // The reply is split on '|' and its second field is returned, so a reply a|b gives b; a reply
  // with fewer than two fields gives an empty string.
  std::string Balance() {
    const std::vector<std::string> f =
        SplitByDelimiter(requests::Get_balance(session_.user, session_.pass), "|");
    return f.size() > 1 ? f[1] : std::string();
  }
  // The press armed the timer and showed the window; the tick is run at once.
  void Tick(ui::VclTimer* timer) {
    ASSERT_TRUE(timer->Enabled());
    ASSERT_TRUE(Form15->isVisible());
    // Fire runs the tick synchronously; afterwards the timer must be off, the window hidden and
    // the animation stopped.
    timer->Fire();
    EXPECT_FALSE(timer->Enabled());
    EXPECT_FALSE(Form15->isVisible());
    EXPECT_FALSE(Form15->Animate1->Active());
  }

  // Members are destroyed in reverse order, so the service process stops before the temporary
  // folder holding its seed file is removed.
  QTemporaryDir dir_;
  Standin standin_;
  std::string base_;
  std::unique_ptr<CompanyIni> ini_;
  FixedSession session_;
  // Records each message box shown; the tests read its text, caption and buttons.
  ui::ScriptedMessages msgs_;
  TForm2* w_ = nullptr;
  std::vector<SentSms> sms_;
  std::vector<SentMms> mms_;
  // These are taken when the fixture is built, before SetUp replaces the hooks, so TearDown and
  // the wire test can restore the originals.
  decltype(TForm15::SmsRequest) savedSms_ = TForm15::SmsRequest;
  decltype(TForm15::MmsRequest) savedMms_ = TForm15::MmsRequest;
};

TEST_F(SendWindows, OneSms) {
  SmsList({"13800138000"});
  w_->Memo1->setPlainText(U("你好\n明天见"));
  // The hint leaves out the line break: two plus three characters give 5, and the break is also
  // missing from the content sent.
  EXPECT_EQ(w_->Label10->text(), U("当前长度为5字"));
  w_->Button15Click();
  EXPECT_TRUE(msgs_.Shown().empty()) << "no question for a short text";
  EXPECT_TRUE(Form15->Animate1->Active()) << "the window shows its animation";
  Tick(Form15->Timer1);
  ASSERT_EQ(sms_.size(), 1u);
  // Even a single number is sent with a trailing '|'.
  EXPECT_EQ(sms_[0].numbers, "13800138000|");
  EXPECT_EQ(sms_[0].content, G(U("你好明天见")));
  EXPECT_EQ(sms_[0].user, "demo");
  ASSERT_EQ(msgs_.Shown().size(), 1u);
  EXPECT_EQ(msgs_.Shown()[0].text, U("恭喜\r短信内容已成功发送到服务器"));
  EXPECT_EQ(msgs_.Shown()[0].caption, U("提示"));
  // One number and one part take 1 from 10000.
  EXPECT_EQ(w_->Label4->text(), U("剩余短信9999条"));
}

TEST_F(SendWindows, LongTextInThreePartsAsConfirmed) {
  SmsList({"12345", "13800138000", "13912345678"});
  w_->CheckBox1->setChecked(true);
  w_->Edit1->setEnabled(true);
  // The verification number is also in the list.
  w_->Edit1->setText(QStringLiteral("12345"));
  const QString text = Chars(150, "一二三四五六七八九十甲乙丙");
  // The line break falls inside the text, but the parts are cut from the text without it.
  w_->Memo1->setPlainText(text.left(70) + QLatin1Char('\n') + text.mid(70));
  w_->Button15Click();
  ASSERT_EQ(msgs_.Shown().size(), 1u);
  EXPECT_EQ(msgs_.Shown()[0].text, U("要发送的短信内容长度超过70个字！将分3条发送,是否分条发送？"));
  EXPECT_EQ(msgs_.Shown()[0].caption, U("提醒"));
  EXPECT_EQ(msgs_.Shown()[0].buttons, ui::MsgButtons::OkCancel);

  // Changes during the wait do not alter what was confirmed.
  w_->Memo1->setPlainText(QStringLiteral("changed"));
  w_->CheckBox1->setChecked(false);
  w_->Edit1->setText(QStringLiteral("999"));
  Tick(Form15->Timer1);

  ASSERT_EQ(sms_.size(), 3u);
  const char* prefixes[] = {"（1/3）", "（2/3）", "（3/3）"};
  for (int i = 0; i < 3; ++i) {
    // Each part is a prefix plus the next 65 characters: 150 splits into 65, 65 and 20.
    EXPECT_EQ(sms_[i].content, G(U(prefixes[i]) + text.mid(65 * i, 65))) << i;
    // The verification number goes first, followed by '*', and its own list entry is dropped from
    // the numbers after it.
    EXPECT_EQ(sms_[i].numbers, "12345*13800138000|13912345678|") << i;
  }
  // The last part is its five-character prefix plus the 20 characters left over.
  EXPECT_EQ(gbk::ToUnicode(sms_[2].content).size(), 5 + 20);
  EXPECT_EQ(msgs_.LastText(), U("恭喜\r短信内容已成功发送到服务器"));
  // Three numbers times three parts is 9, so 10000 becomes 9991.
  EXPECT_EQ(w_->Label4->text(), U("剩余短信9991条"));
}

TEST_F(SendWindows, PartsQuestionCancelledSendsNothing) {
  SmsList({"13800138000"});
  w_->Memo1->setPlainText(Chars(130));
  // The next box answers Cancel instead of OK.
  msgs_.Answer(ui::kIdCancel);
  w_->Button15Click();
  EXPECT_EQ(msgs_.LastText(), U("要发送的短信内容长度超过70个字！将分2条发送,是否分条发送？"))
      << "130 characters make two parts, not three";
  EXPECT_FALSE(Form15->Timer1->Enabled());
  EXPECT_FALSE(Form15->isVisible());
}

TEST_F(SendWindows, FailingPartStopsTheRest) {
  SmsList({"13800138000"});
  // The keyword sits at characters 70 and 71, which fall in part 2 (characters 65 to 129); part 1
  // is clean and part 3 is never requested.
  const QString text = Chars(70) + U("赌博") + Chars(78);
  w_->Memo1->setPlainText(text);
  w_->Label4->setText(QStringLiteral("before"));
  w_->Button15Click();
  Tick(Form15->Timer1);
  // The hook records before the request, so the rejected part 2 is counted here as well.
  ASSERT_EQ(sms_.size(), 2u) << "part 3 is not sent";
  EXPECT_EQ(msgs_.LastText(), U("发送失败\r您发送的短信内容含有禁发关键词：赌博"));
  EXPECT_EQ(w_->Label4->text(), QStringLiteral("before"));
  // Only part 1 was charged, so the balance is 10000 minus 1.
  EXPECT_EQ(Balance(), "9999") << "part 1 stays sent";
}

TEST_F(SendWindows, SmsCodesThroughTheService) {
  struct Case {
    const char* what;
    std::string user, pass;
    std::vector<std::string> numbers;
    QString text;
    int line;
    QString message;
  } cases[] = {
      {"bad password", "demo", "nope", {"13800138000"}, U("hi"), 0, U("发送失败\r用户名或者密码错误")},
      {"disabled", "stopped", "stop123", {"13800138000"}, U("hi"), 0, U("发送失败\r该帐户被停用")},
      {"balance", "poor", "poor123", {"13800138000", "13800138001", "13800138002", "13800138003"}, U("hi"), 0,
       U("发送失败\r您的短信余额不足")},
      {"bad number", "demo", "demo123", {"1380013800"}, U("hi"), 0, U("发送失败\r您发送的号码错误")},
      {"blank content", "demo", "demo123", {"13800138000"}, U("     "), 0,
       U("发送失败\r您发送的短信内容错误，内容为空或者超过70个字符")},
      {"keyword", "demo", "demo123", {"13800138000"}, U("来赌博"), 0, U("发送失败\r您发送的短信内容含有禁发关键词：赌博")},
      {"no line chosen", "demo", "demo123", {"13800138000"}, U("hi"), -1, U("发送失败\r连接服务器超时，请检查网络！")},
  };
  // session_ is the current session, so each case's credentials and line take effect at the next
  // press.
  for (const Case& c : cases) {
    session_.user = c.user;
    session_.pass = c.pass;
    session_.line = c.line;
    SmsList(c.numbers);
    w_->Memo1->setPlainText(c.text);
    msgs_.Clear();
    w_->Button15Click();
    Tick(Form15->Timer1);
    EXPECT_EQ(msgs_.LastText(), c.message) << c.what;
    EXPECT_EQ(msgs_.Shown().size(), 1u) << c.what;
  }
  // No case succeeds, so the label stays as SetUp left it.
  EXPECT_EQ(w_->Label4->text(), QString()) << "only success changes the balance text";
}

TEST_F(SendWindows, RepliesTheServiceDoesNotGive) {
  struct Case {
    std::string reply;
    QString message;  // empty: the window closes without a message
    QString balance;
  } cases[] = {
      {"3|120", U("余额120"), QString()},
      {"8|", U("发送失败\r您发送的号码数超过三万个"), QString()},
      {"7", U("恭喜\r短信内容已成功发送到服务器"), U("剩余短信条")},
      {"", QString(), QString()},
      {"42|x", QString(), QString()},
  };
  SmsList({"13800138000"});
  w_->Memo1->setPlainText(QStringLiteral("hi"));
  for (const Case& c : cases) {
    // The hook captures the case by reference, and the next iteration replaces it, so it never
    // outlives its case.
    TForm15::SmsRequest = [&c](const std::string&, const std::string&, const std::string&,
                               const std::string&) { return c.reply; };
    w_->Label4->clear();
    msgs_.Clear();
    w_->Button15Click();
    Tick(Form15->Timer1);
    // For an empty reply and for the unknown code 42, no box is shown and LastText stays empty;
    // "7" with no second field leaves the count in the text empty.
    EXPECT_EQ(msgs_.LastText(), c.message) << c.reply;
    EXPECT_EQ(w_->Label4->text(), c.balance) << c.reply;
  }
}

TEST_F(SendWindows, RecipientLimitAndEmptiedList) {
  // 30001 numbers is one over the limit; both tabs refuse before the sending window opens.
  std::vector<std::string> many(30001, "13800138000");
  SmsList(many);
  MmsList(many);
  w_->Memo1->setPlainText(QStringLiteral("hi"));
  w_->Button15Click();
  EXPECT_EQ(msgs_.LastText(), U("发送条数不能超过3万个"));
  EXPECT_FALSE(Form15->isVisible());
  const std::string card = File("card.qxm", 100);
  Choose(card);
  w_->Memo3->setPlainText(QStringLiteral("t"));
  w_->Button35Click();
  // The MMS limit message differs slightly from the SMS one.
  EXPECT_EQ(msgs_.LastText(), U("发送条数不能超过3万"));
  EXPECT_FALSE(Form15->isVisible());

  many.pop_back();
  SmsList(many);
  // This hook answers success without the network, so 30000 numbers don't reach the service.
  TForm15::SmsRequest = [this](const std::string&, const std::string&, const std::string& n,
                               const std::string& c) {
    sms_.push_back({"", "", n, c});
    return std::string("7|1");
  };
  msgs_.Clear();
  w_->Button15Click();
  Tick(Form15->Timer1);
  ASSERT_EQ(sms_.size(), 1u) << "30000 numbers go in one request";
  // Each number is followed by one '|', so 30000 numbers give 30000 bars.
  EXPECT_EQ(std::count(sms_[0].numbers.begin(), sms_[0].numbers.end(), '|'), 30000);

  // Emptied between the press and the tick: nothing is sent.
  w_->Button15Click();
  w_->SmsControls().Model->Clear();
  Tick(Form15->Timer1);
  EXPECT_EQ(sms_.size(), 1u);
  EXPECT_EQ(msgs_.LastText(), U("要发送的号码为空，请添加发送号码"));
}

TEST_F(SendWindows, SmsChecksOnTheTab) {
  struct Case {
    const char* what;
    bool verify;
    QString verifyText;
    int count;
    QString text;
    QString message;
    bool verifyCleared;
  } cases[] = {
      {"empty verification", true, QStringLiteral(" "), 1, U("hi"), U("验证号码为空，请输入验证号码！"), false},
      {"bad verification", true, QStringLiteral("12x"), 1, U("hi"), U("请输入正确的验证号码！"), true},
      {"empty list", false, QString(), 0, U("hi"), U("发送对象数目为0请添加发送对象"), false},
      {"empty text", false, QString(), 1, U("\n\n"), U("要发送的短信内容不能为空"), false},
      {"text GBK cannot hold", false, QString(), 1, U("hi 😀"), U("短信内容含有无法发送的字符，请修改后再发送"), false},
  };
  for (const Case& c : cases) {
    SmsList(std::vector<std::string>(c.count, "13800138000"));
    w_->CheckBox1->setChecked(c.verify);
    w_->Edit1->setText(c.verifyText);
    w_->Memo1->setPlainText(c.text);
    w_->Label30->setText(QStringLiteral("status"));
    msgs_.Clear();
    w_->Button15Click();
    EXPECT_EQ(msgs_.LastText(), c.message) << c.what;
    // A wrong verification number is cleared, but a blank one (a single space) is left as typed;
    // cases with no verification text end empty anyway.
    EXPECT_EQ(w_->Edit1->text().isEmpty(), c.verifyCleared || c.verifyText.isEmpty()) << c.what;
    // Every refusal also clears the tab's status label.
    EXPECT_TRUE(w_->Label30->text().isEmpty()) << c.what;
    EXPECT_FALSE(Form15->Timer1->Enabled()) << c.what;
  }
  EXPECT_TRUE(sms_.empty());
}

TEST_F(SendWindows, MmsCodesThroughTheService) {
  const std::string card = File("card.qxm", 2000);
  // At 47104 bytes this file is under the window's own limit but over the service's 45K, so the
  // refusal comes from the service.
  const std::string over45k = File("big45.qxm", 46 * 1024);
  const std::string empty = File("blank.qxm", 0);
  const std::string exe = File("tool.exe", 100);
  struct Case {
    const char* what;
    std::string user, pass, file;
    std::vector<std::string> numbers;
    QString message;
  } cases[] = {
      {"sent", "demo", "demo123", card, {"12345", "13800138000"}, U("恭喜\r彩信内容已成功发送到服务器")},
      {"bad password", "demo", "x", card, {"13800138000"}, U("发送失败\r用户名或者密码错误")},
      {"disabled", "stopped", "stop123", card, {"13800138000"}, U("发送失败\r该帐户被停用")},
      {"balance", "poor", "poor123", card, {"13800138000"}, U("发送失败\r您的短信余额不足")},
      {"bad number", "demo", "demo123", card, {"138"}, U("发送失败\r您发送的号码错误")},
      {"empty file", "demo", "demo123", empty, {"13800138000"}, U("发送失败\r彩信文件错误，无法访问或者上传失败")},
      {"file type", "demo", "demo123", exe, {"13800138000"},
       U("发送失败\r您上传的彩信文件系统不支持，目前支持txt,jpg,gif,bmp,png,amr,mp3,mid,mmf,aac,mfm,adp,3gp,jar,"
         "jad,sis,qxm类型")},
      {"over 45K", "demo", "demo123", over45k, {"13800138000"}, U("发送失败\r您上传的彩信文件超过45K请修改后再上传")},
  };
  w_->CheckBox2->setChecked(true);
  w_->Edit8->setText(QStringLiteral("12345"));
  w_->Memo3->setPlainText(U("新年\n贺卡"));
  // The verification number and title set above stay the same for every case; only the account,
  // list and file change.
  for (const Case& c : cases) {
    session_.user = c.user;
    session_.pass = c.pass;
    MmsList(c.numbers);
    Choose(c.file);
    msgs_.Clear();
    w_->Button35Click();
    Tick(Form15->Timer2);
    EXPECT_EQ(msgs_.LastText(), c.message) << c.what;
  }
  ASSERT_FALSE(mms_.empty());
  // Only the first case succeeds; its record comes first, because the hook records every call in
  // order.
  EXPECT_EQ(mms_[0].numbers, "12345*13800138000|");
  EXPECT_EQ(mms_[0].title, G(U("新年贺卡")));
  EXPECT_EQ(mms_[0].data, std::string(2000, 'q'));
  // Two numbers at 5 each take 10 from 10000.
  EXPECT_EQ(w_->Label4->text(), U("剩余短信9990条"));
  // The last case left another account in the session, so the demo account is restored before the
  // balance is queried.
  session_.user = "demo";
  session_.pass = "demo123";
  EXPECT_EQ(Balance(), "9990");
}

TEST_F(SendWindows, MmsFileLimit) {
  // 51200 bytes is the most the window accepts; one byte more is refused when the file is chosen.
  const std::string fits = File("fits.qxm", 51200), big = File("big.qxm", 51201);
  MmsList({"13800138000"});
  w_->Memo3->setPlainText(QStringLiteral("card"));

  Choose(big);
  EXPECT_EQ(msgs_.LastText(), U("彩信文件文件过大！"));
  EXPECT_TRUE(w_->Edit9->text().isEmpty());
  msgs_.Clear();
  w_->Button35Click();
  // After refusing the large file, pressing send repeats the size message instead of the one for
  // an empty path.
  EXPECT_EQ(msgs_.LastText(), U("彩信文件文件过大！")) << "the size, not the missing path";
  EXPECT_FALSE(Form15->isVisible());

  msgs_.Clear();
  Choose(fits);
  EXPECT_TRUE(msgs_.Shown().empty());
  EXPECT_EQ(w_->Edit9->text().toStdString(), fits);
  w_->Button35Click();
  Tick(Form15->Timer2);
  ASSERT_EQ(mms_.size(), 1u) << "51200 bytes go up";
  EXPECT_EQ(mms_[0].data.size(), 51200u);
  // The window lets 51200 bytes through, but the service refuses anything over 45K.
  EXPECT_EQ(msgs_.LastText(), U("发送失败\r您上传的彩信文件超过45K请修改后再上传"));

  // Grown or gone between the press and the tick: refused, nothing sent.
  w_->Button35Click();
  // The file grows after the press, and the tick checks the size again before sending.
  ASSERT_TRUE(safefile::WriteFile(fits, std::string(51201, 'q')));
  Tick(Form15->Timer2);
  EXPECT_EQ(msgs_.LastText(), U("彩信文件文件过大！"));
  ASSERT_TRUE(safefile::WriteFile(fits, std::string(10, 'q')));
  w_->Button35Click();
  // The file is removed after the press, so the tick reports a bad path and sends nothing.
  ASSERT_EQ(std::remove(fits.c_str()), 0);
  Tick(Form15->Timer2);
  EXPECT_EQ(msgs_.LastText(), U("彩信文件路径地址不正确"));
  EXPECT_EQ(mms_.size(), 1u);
}

TEST_F(SendWindows, MmsChecksOnTheTab) {
  const std::string card = File("card.qxm", 10);
  struct Case {
    const char* what;
    int count;
    QString title;
    bool choose;
    QString message;
  } cases[] = {
      {"empty list", 0, U("t"), true, U("发送条数为0请添加发送对象")},
      {"empty title", 1, U("\n"), true, U("彩信标题内容不能为空")},
      {"title GBK cannot hold", 1, U("贺卡😀"), true, U("彩信标题含有无法发送的字符，请修改后再发送")},
      {"no file chosen", 1, U("t"), false, U("彩信内容路径为空，请选择彩信文件")},
  };
  for (const Case& c : cases) {
    MmsList(std::vector<std::string>(c.count, "13800138000"));
    // Edit9 is cleared, so the case without a chosen file has no path left from an earlier case.
    w_->Edit9->clear();
    if (c.choose) Choose(card);
    w_->Memo3->setPlainText(c.title);
    w_->Label32->setText(QStringLiteral("status"));
    msgs_.Clear();
    w_->Button35Click();
    EXPECT_EQ(msgs_.LastText(), c.message) << c.what;
    EXPECT_TRUE(w_->Label32->text().isEmpty()) << c.what;
    EXPECT_FALSE(Form15->Timer2->Enabled()) << c.what;
  }
  // Emptied between the press and the tick.
  MmsList({"13800138000"});
  Choose(card);
  w_->Memo3->setPlainText(U("t"));
  w_->Button35Click();
  w_->MmsControls().Model->Clear();
  Tick(Form15->Timer2);
  EXPECT_EQ(msgs_.LastText(), U("要发送彩信的号码为空，请添加发送号码"));
  EXPECT_TRUE(mms_.empty());
}

TEST_F(SendWindows, TitleCutToThirty) {
  // 32 characters are two over the limit.
  const QString title = Chars(28) + U("贺卡新年");
  w_->Memo3->setPlainText(title);
  ASSERT_EQ(msgs_.Shown().size(), 1u) << "shown once";
  EXPECT_EQ(msgs_.Shown()[0].text, U("彩信标题超过30字，系统将保留前30个文字信息"));
  EXPECT_EQ(w_->Memo3->toPlainText(), title.left(30));
  EXPECT_EQ(w_->Label31->text(), U("当前长度为30字"));

  msgs_.Clear();
  // Without the break there are exactly 30 characters, so no box is shown.
  w_->Memo3->setPlainText(Chars(10) + QLatin1Char('\n') + Chars(20));
  EXPECT_TRUE(msgs_.Shown().empty()) << "line breaks do not count";
  // The break counts as CR and LF, so 30 characters plus 2 gives 32.
  EXPECT_EQ(w_->Label31->text(), U("当前长度为32字")) << "the hint counts CR and LF";
  w_->Memo3->moveCursor(QTextCursor::End);
  // One more character makes 31; the box is shown and the text goes back to what it was, not to a
  // cut at 30.
  w_->Memo3->insertPlainText(U("多"));
  EXPECT_EQ(msgs_.Shown().size(), 1u);
  EXPECT_EQ(w_->Memo3->toPlainText(), Chars(10) + QLatin1Char('\n') + Chars(20));
}

TEST_F(SendWindows, ReplyWindow) {
  w_->Button28Click();
  EXPECT_EQ(msgs_.LastText(), U("当前收到短信记录为空，请先查询"));
  EXPECT_EQ(msgs_.Shown().back().caption, U("提醒"));

  testsupport::PutRows(w_->ListView7Rows, records::kReceivedColumns,
                       {{"2026-12-01 09:15:00", "13800138000", G(U("张三")), G(U("收到，谢谢"))}});
  w_->ListView7->clearSelection();
  w_->Button28Click();
  EXPECT_EQ(msgs_.LastText(), U("请选择要回复的短信"));
  testsupport::SelectRow(w_->ListView7, 0);

  // 70 characters with two line breaks; the hint counts each break as CR and LF, giving 74.
  const QString seventy = Chars(30) + QLatin1Char('\n') + Chars(40) + QLatin1Char('\n');
  Form13->Memo2->setPlainText(QStringLiteral("earlier"));
  msgs_.Clear();
  bool ran = false;
  // The queued lambda runs inside the modal loop that Button28Click enters, so it can type and
  // press send while the reply window is open.
  QTimer::singleShot(0, [&] {
    ran = true;
    EXPECT_EQ(Form13->Memo1->toPlainText(), U("收到，谢谢"));
    EXPECT_EQ(Form13->Label4->text(), QStringLiteral("13800138000"));
    EXPECT_TRUE(Form13->Memo2->toPlainText().isEmpty()) << "回复短信 clears the reply";
    // One character more makes 71, which the reply window refuses without arming Timer3.
    Form13->Memo2->setPlainText(seventy + U("多"));
    Form13->Button1Click();
    EXPECT_EQ(msgs_.LastText(), U("要发送的短信内容长度超过70个字！"));
    EXPECT_FALSE(Form15->Timer3->Enabled());
    Form13->Memo2->setPlainText(seventy);
    EXPECT_EQ(Form13->Label5->text(), U("当前长度为74字"));
    Form13->Button1Click();
    Tick(Form15->Timer3);
  });
  // Button28Click returns only after the send hides the reply window.
  w_->Button28Click();  // modal until the send closes it
  ASSERT_TRUE(ran);
  EXPECT_FALSE(Form13->isVisible());
  ASSERT_EQ(sms_.size(), 1u);
  EXPECT_EQ(sms_[0].numbers, "13800138000");
  // The reply goes to a single number without a trailing '|', and each line break is sent as CR
  // LF.
  EXPECT_EQ(sms_[0].content, G(Chars(30) + U("\r\n") + Chars(40) + U("\r\n")));
  EXPECT_EQ(msgs_.LastText(), U("恭喜\r短信内容已成功发送到服务器"));
  EXPECT_EQ(w_->Label4->text(), U("剩余短信9999条"));

  // A double click keeps what was typed.
  Form13->Memo2->setPlainText(QStringLiteral("draft"));
  QTimer::singleShot(0, [] {
    EXPECT_EQ(Form13->Memo2->toPlainText(), QStringLiteral("draft"));
    Form13->Button2Click();
  });
  // The double click opens the reply window again; Button2Click closes it without a send, as the
  // unchanged count shows.
  w_->ListView7DblClick();
  EXPECT_EQ(sms_.size(), 1u);
}

TEST_F(SendWindows, Composer) {
  w_->Button37Click();
  // Without the program in the install folder, pressing the button shows a message and starts
  // nothing.
  EXPECT_EQ(msgs_.LastText(), U("Vexmora制作软件未安装，安装后可以制作彩信"));

  ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("Vexmora")));
  const QString marker = dir_.filePath(QStringLiteral("started"));
  // Written whole, then renamed: once the marker is there, it is complete.
  const std::string script = "#!/bin/sh\necho \"$#\" > '" + marker.toStdString() + ".part' && /bin/mv '" +
                             marker.toStdString() + ".part' '" + marker.toStdString() + "'\n";
  const std::string prog = dir_.filePath(QStringLiteral("Vexmora/Vexorin")).toStdString();
  ASSERT_TRUE(safefile::WriteFile(prog, script));
  // Without the execute bit the program could not be started.
  ASSERT_EQ(chmod(prog.c_str(), 0700), 0);
  msgs_.Clear();
  w_->Button37Click();
  EXPECT_TRUE(msgs_.Shown().empty());
  // SpinUntil keeps polling for up to 30000 ms, so the program started by the button gets time to
  // run.
  EXPECT_TRUE(testsupport::SpinUntil([&] { return QFile::exists(marker); }, 30000));
  QFile f(marker);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().trimmed(), QByteArray("0")) << "started without arguments";
}

// ---- one request at a time ----

// What happened, in order: requests starting and ending (worker threads) and outcomes
// shown (the user-interface thread), marked when a request was in flight at a box.
class Journal {
 public:
  // Worker threads and the user-interface thread both add entries, so every access holds the
  // mutex.
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(what);
  }
  // This returns a copy taken under the lock, so callers can read it while requests go on adding
  // entries.
  std::vector<std::string> Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  // This is read without the lock by the message handler, so it is atomic.
  std::atomic<int> inFlight{0};

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

// Every request takes 600 ms: long enough for a second timer to tick meanwhile.
class SlowService : public SendWindows {
 protected:
  // Every request waits 600 ms in the service, so a 200 ms timer can tick while the first request
  // is still running.
  QStringList StandinOptions() const override { return {QStringLiteral("--delay"), QStringLiteral("600")}; }
  void SetUp() override {
    SendWindows::SetUp();
    // Requests are wrapped to mark their start and end in the journal; the MMS hook wraps the
    // saved original, so mms_ records nothing here.
    TForm15::SmsRequest = [this](const std::string& u, const std::string& p, const std::string& n,
                                 const std::string& c) {
      return Traced("sms", [&] { return requests::SendMessage(u, p, n, c); });
    };
    TForm15::MmsRequest = [this](const std::string& u, const std::string& p, const std::string& n,
                                 const std::string& t, const std::string& path, const std::string& data) {
      return Traced("mms", [&] { return savedMms_(u, p, n, t, path, data); });
    };
    // The handler answers every box with OK, notes whether a request was running, and then calls
    // onBox if one is set.
    previous_ = ui::SetMessageHandler([this](const ui::MsgRecord& r) {
      journal_.Add("box " + r.text.toStdString() + (journal_.inFlight ? " (request in flight)" : ""));
      if (onBox) onBox();
      return ui::kIdOk;
    });
  }
  void TearDown() override {
    // The previous handler is restored before the base TearDown deletes the windows.
    ui::SetMessageHandler(previous_);
    SendWindows::TearDown();
  }
  // inFlight rises before the start entry and falls after the end entry, so a box shown between
  // them is marked.
  template <typename F>
  std::string Traced(const std::string& name, F send) {
    ++journal_.inFlight;
    journal_.Add(name + " start");
    std::string reply = send();
    journal_.Add(name + " end");
    --journal_.inFlight;
    return reply;
  }
  // The wait result is not checked here; the comparisons that follow catch a journal that is too
  // short.
  void SpinUntilEvents(size_t n) {
    testsupport::SpinUntil([&] { return journal_.Events().size() >= n; }, 15000);
  }
  static std::string Box(const char* utf8) { return "box " + std::string(utf8); }

  Journal journal_;
  ui::MsgHandler previous_;
  std::function<void()> onBox;
};

TEST_F(SlowService, SmsAndMmsArmedTogetherRunOneAfterTheOther) {
  SmsList({"13800138000"});
  w_->Memo1->setPlainText(QStringLiteral("hi"));
  MmsList({"13800138000"});
  Choose(File("card.qxm", 100));
  w_->Memo3->setPlainText(QStringLiteral("card"));

  // Both pressed within the timers' wait: the MMS timer ticks while the SMS request runs.
  Form15->Timer1->SetInterval(50);
  Form15->Timer2->SetInterval(200);
  w_->Button15Click();
  w_->Button35Click();
  ASSERT_TRUE(Form15->Timer1->Enabled() && Form15->Timer2->Enabled());
  SpinUntilEvents(6);

  const std::vector<std::string> expected = {
      "sms start", "sms end", Box("恭喜\r短信内容已成功发送到服务器"),
      "mms start", "mms end", Box("恭喜\r彩信内容已成功发送到服务器"),
  };
  // The MMS request starts only after the SMS box, and neither box is marked as shown during a
  // request.
  EXPECT_EQ(journal_.Events(), expected);
  EXPECT_FALSE(Form15->Timer1->Enabled());
  EXPECT_FALSE(Form15->Timer2->Enabled());
  EXPECT_FALSE(Form15->isVisible()) << "the window closes after the last outcome";
  // The balance shown is the service's after both sends: one SMS and one MMS of 5.
  EXPECT_EQ(Balance(), "9994");
  EXPECT_EQ(w_->Label4->text(), U("剩余短信9994条"));
}

TEST_F(SlowService, SendingWindowStaysWhileAnotherJobIsArmed) {
  SmsList({"13800138000"});
  w_->Memo1->setPlainText(QStringLiteral("one"));
  Form15->Timer1->SetInterval(50);
  Form15->Timer3->SetInterval(100);
  w_->Button15Click();
  // The reply job is armed by hand with its number and content, so it waits behind the SMS send.
  Form15->PendingReplyNumber = "13800138000";
  Form15->PendingReplyContent = "two";
  Form15->Timer3->SetEnabled(true);
  std::vector<bool> shown;
  onBox = [&] { shown.push_back(Form15->isVisible()); };
  SpinUntilEvents(6);
  ASSERT_EQ(journal_.Events().size(), 6u);
  // At the first box the window still shows because the reply is armed; by the second box it is
  // hidden.
  EXPECT_EQ(shown, (std::vector<bool>{true, false})) << "the reply still waits behind the window after the first";
  // Two single-part SMS sends take 2 from 10000.
  EXPECT_EQ(w_->Label4->text(), U("剩余短信9998条"));
}

// One connection on 127.0.0.1: the request's bytes, answered with a fixed reply.
class Capture {
 public:
  // Binding port 0 on loopback lets the system pick a free port, which getsockname then reads
  // back; one connection is accepted on the serving thread.
  Capture() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 1);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Capture() {
    // shutdown wakes an accept that is still waiting, so the join can return even if no request
    // came.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int Port() const { return port_; }
  // Joining makes sure request_ is complete; an empty thread takes its place so the destructor
  // still has a thread to join.
  std::string Request() {
    thread_.join();
    thread_ = std::thread([] {});
    return request_;
  }

 private:
  // Reading stops once the whole request is in: the end of the headers, plus 4, plus the
  // Content-Length; for example, headers ending at 200 with length 300 give 504.
  void Serve() {
    int c = accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    char buf[65536];
    size_t want = std::string::npos;
    while (true) {
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      request_.append(buf, static_cast<size_t>(n));
      size_t end = request_.find("\r\n\r\n");
      if (end != std::string::npos && want == std::string::npos) {
        size_t at = request_.find("Content-Length: ");
        // The at < end check takes Content-Length only from the headers; without one the request
        // ends at the blank line.
        want = end + 4 + (at < end ? std::stoul(request_.substr(at + 16)) : 0);
      }
      if (want != std::string::npos && request_.size() >= want) break;
    }
    // The reply's second field, 4321, is what the balance label shows afterwards; the length of 6
    // matches "7|4321".
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\n7|4321";
    // MSG_NOSIGNAL keeps a closed client from raising SIGPIPE.
    send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
    close(c);
  }
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string request_;
};

// The expected header lines in the exact order the client sends them; Referer is added only when
// one is given, and a blank line ends the block.
std::string Headers(const std::string& path, const std::string& boundary, size_t length, int port,
                    const std::string& referer) {
  std::string h = "POST " + path + " HTTP/1.1\r\n";
  h += "Connection: keep-alive\r\n";
  h += "Content-Type: multipart/form-data; boundary=" + boundary + "\r\n";
  h += "Content-Length: " + std::to_string(length) + "\r\n";
  h += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  h += "Accept: image/gif, image/jpeg, image/pjpeg, image/pjpeg,application/x-shockwave-flash, "
       "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, "
       "application/x-ms-application, application/x-ms-xbap, application/vnd.ms-xpsdocument, "
       "application/xaml+xml, application/QVOD, application/QVOD, */*\r\n";
  h += "Accept-Charset: gb2312;q=0.7,*;q=0.7\r\n";
  h += "Accept-Encoding: gzip,deflate\r\n";
  if (!referer.empty()) h += "Referer: " + referer + "\r\n";
  h += "User-Agent: User-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.2; SV1; .NET CLR 1.1.4322; "
       ".NET CLR 2.0.50727)\r\n";
  return h + "\r\n";
}

// One multipart text field: boundary line, disposition, blank line, value, CRLF.
std::string Field(const std::string& boundary, const std::string& name, const std::string& value) {
  return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

TEST_F(SendWindows, WireBytesOfOneSmsPartAndOneMms) {
  // A fixed clock makes the boundary, which the request derives from the clock, the same on every
  // run.
  requests::SetRequestClock([] {
    requests::LocalStamp s;
    s.year = 2026, s.month = 12, s.day = 15, s.hour = 8, s.minute = 30, s.second = 5, s.millisecond = 7;
    return s;
  });
  const std::string boundary = "--------121526083005007";
  // The original hooks are restored, so the requests below go over the network unchanged.
  TForm15::SmsRequest = savedSms_;
  TForm15::MmsRequest = savedMms_;

  {
    Capture cap;
    const std::string base = "http://127.0.0.1:" + std::to_string(cap.Port()) + "/";
    WriteHosts(base);
    SmsList({"12345", "13800138000"});
    w_->CheckBox1->setChecked(true);
    w_->Edit1->setText(QStringLiteral("12345"));
    // 71 characters make two parts; only the first one reaches the capture socket.
    const QString text = Chars(71);
    w_->Memo1->setPlainText(text);
    TForm15::SmsRequest = [this, &text](const std::string& u, const std::string& p, const std::string& n,
                                        const std::string& c) {
      // Only the first part goes to the capture; the second is answered here.
      if (!sms_.empty()) return std::string("7|1");
      sms_.push_back({u, p, n, c});
      return requests::SendMessage(u, p, n, c);
    };
    w_->Button15Click();
    Tick(Form15->Timer1);
    // The fields come in this order; the numbers carry the verification prefix, and the content is
    // the GBK of the part prefix plus the first 65 characters.
    const std::string body = Field(boundary, "username", "demo") + Field(boundary, "password", "demo123") +
                             Field(boundary, "smsnumber", "12345*13800138000|") +
                             Field(boundary, "smscontent", G(U("（1/2）") + text.left(65))) + "--" + boundary +
                             "--\r\n";
    // The SMS request sends the service base as its Referer.
    EXPECT_EQ(cap.Request(), Headers("/softweb/send1.asp", boundary, body.size(), cap.Port(), base) + body);
  }
  {
    Capture cap;
    const std::string base = "http://127.0.0.1:" + std::to_string(cap.Port()) + "/";
    WriteHosts(base);
    TForm15::MmsRequest = savedMms_;
    MmsList({"13800138000"});
    // All 256 byte values, including NUL, CR and LF, must reach the socket unchanged inside the
    // file part.
    std::string bytes = "QXM";
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    const std::string path = dir_.filePath(QStringLiteral("card.qxm")).toStdString();
    ASSERT_TRUE(safefile::WriteFile(path, bytes));
    Choose(path);
    w_->Memo3->setPlainText(U("贺卡"));
    w_->Button35Click();
    Tick(Form15->Timer2);
    const std::string body = Field(boundary, "username", "demo") + Field(boundary, "password", "demo123") +
                             Field(boundary, "mms_num", "13800138000|") + Field(boundary, "mmstitle", G(U("贺卡"))) +
                             "--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"mmsfile\"; filename=\"card.qxm\"\r\n"
                             "Content-Type: Content-Type: application/octet-stream\r\n"
                             "Content-Transfer-Encoding: binary\r\n\r\n" +
                             bytes + "\r\n--" + boundary + "--\r\n";
    // The MMS request has no Referer.
    EXPECT_EQ(cap.Request(), Headers("/softweb/mms_send.asp", boundary, body.size(), cap.Port(), "") + body);
    EXPECT_EQ(msgs_.LastText(), U("恭喜\r彩信内容已成功发送到服务器"));
    EXPECT_EQ(w_->Label4->text(), U("剩余短信4321条"));
  }
  // Clearing the clock hook keeps the fixed time from leaking into later tests.
  requests::SetRequestClock({});
}

TEST_F(SendWindows, Grabs) {
  // The connection labels are set by hand, since these screenshots need no login.
  w_->Label6->setText(QStringLiteral("3"));
  w_->Label3->setText(U("已连接服务器"));
  w_->Label5->setText(U("用户：demo"));
  w_->Label4->setText(U("剩余短信10000条"));
  std::vector<std::string> numbers;
  for (int i = 0; i < 23; ++i) numbers.push_back("138001380" + std::to_string(10 + i));
  SmsList(numbers);
  MmsList(numbers);
  // The models were filled directly, so counts and send buttons are refreshed by hand before the
  // grab.
  w_->UpdateCount(w_->SmsControls());
  w_->UpdateCount(w_->MmsControls());
  w_->UpdateSendButton(w_->SmsControls());
  w_->UpdateSendButton(w_->MmsControls());
  w_->Memo1->setPlainText(U("尊敬的客户：本周六全场八折，欢迎光临！"));
  w_->Memo3->setPlainText(U("新年贺卡"));
  const std::string card = File("card.qxm", 1000);
  Choose(card);
  w_->show();
  w_->PageControl1->setCurrentWidget(w_->TabSheet3);
  QApplication::processEvents();
  EXPECT_TRUE(w_->grab().save(testsupport::GrabPath(QStringLiteral("sending_sms_tab.png"))));
  w_->PageControl1->setCurrentWidget(w_->TabSheet9);
  QApplication::processEvents();
  EXPECT_TRUE(w_->grab().save(testsupport::GrabPath(QStringLiteral("sending_mms_tab.png"))));
  Form15->ShowSending(w_);
  // Three steps move the animation off its first frame before the grab.
  for (int i = 0; i < 3; ++i) Form15->Animate1->Step();
  QApplication::processEvents();
  EXPECT_TRUE(Form15->Animate1->IsOpen()) << "picture/SendSer.avi plays";
  EXPECT_TRUE(Form15->grab().save(testsupport::GrabPath(QStringLiteral("sending_window.png"))));
  // The sending window is closed again, so later grabs and TearDown find it hidden.
  Form15->CloseSending(nullptr);
  Form13->Memo1->setPlainText(U("收到，谢谢"));
  Form13->Label4->setText(QStringLiteral("13800138000"));
  Form13->Memo2->setPlainText(U("不客气。"));
  EXPECT_TRUE(Form13->grab().save(testsupport::GrabPath(QStringLiteral("sending_reply.png"))));
  // The received tab needs one row to show in its grab.
  testsupport::PutRows(w_->ListView7Rows, records::kReceivedColumns,
                       {{"2026-12-01 09:15:00", "13800138000", G(U("张三")), G(U("收到，谢谢"))}});
  w_->PageControl1->setCurrentWidget(w_->TabSheet8);
  QApplication::processEvents();
  EXPECT_TRUE(w_->grab().save(testsupport::GrabPath(QStringLiteral("sending_received_tab.png"))));
  w_->hide();
}

}  // namespace
