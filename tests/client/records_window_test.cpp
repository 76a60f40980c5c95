// The account records through the main window against the stand-in service (its own
// process on 127.0.0.1): received replies and their export, the consumption log, the
// numbers and text of a send, the MMS download, the reply codes and the query lock.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../platform/http_capture_server.h"
#include "TForm1.h"
#include "TForm18.h"
#include "TForm2.h"
#include "TForm20.h"
#include "TForm21.h"
#include "company_ini.h"
#include "forms.h"
#include "gbk.h"
#include "msgbox.h"
#include "records.h"
#include "requests.h"
#include "safe_file.h"
#include "session.h"
#include "client_window_support.h"
#include "standin_process.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testhttp::Answer;
using testhttp::CaptureServer;
using testsupport::App;
using testsupport::FixedSession;
using testsupport::G;
using testsupport::PutRows;
using testsupport::ReadBytes;
using testsupport::RowsShown;
using testsupport::Shown;
using testsupport::Standin;
using testsupport::U;

const char kSeed[] =
    "[Accounts]\r\ndemo=demo123|1|10000\r\nstopped=stop123|0|500\r\nempty=empty123|1|0\r\n"
    "[Received]\r\n"
    "demo=13800138000|2026-12-01 09:15:00|收到，谢谢\r\n"
    "demo=13912345678|2026-12-10 18:30:12|明天十点开会吗\r\n";

class RecordsWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("picture")));
    // The waiting window plays this animation, and Tick checks that it is active. The copy's
    // result is not asserted.
    QFile::copy(QStringLiteral(SUITE_SOURCE_DIR "/data/picture/cxz.avi"), dir_.filePath(QStringLiteral("picture/cxz.avi")));
    TForm1::SetInstallFolder(dir_.path());
    ASSERT_TRUE(safefile::WriteFile(Path("seed.ini"), G(U(kSeed))));
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("mms")));
    ASSERT_TRUE(standin_.Start(QString::fromStdString(Path("seed.ini")),
                               {QStringLiteral("--mms-dir"), QString::fromStdString(Path("mms"))}))
        << "the stand-in service is built with the suite (target standin)";

    // The window code reaches the secondary windows through these globals, so they must be set
    // before any press. Form18 shows a send's numbers, Form20 shows a send's text and Form21 is
    // the waiting window.
    w_ = new TForm2();
    Form2 = w_;
    Form18 = new TForm18();
    Form20 = new TForm20();
    Form21 = new TForm21();
    WriteHosts(standin_.Base(), standin_.Base());
    SetCurrentSession(&session_);
    w_->DateTimePicker1->setDate(QDate(2026, 12, 1));
    w_->DateTimePicker2->setDate(QDate(2026, 12, 31));
    // Drops any message shown while the windows were being built, so each test counts its messages
    // from zero.
    msgs_.Clear();
  }

  void TearDown() override {
    // Puts back the clock that the lock test replaces, because RecordsClock is shared by every
    // window.
    TForm2::RecordsClock = savedClock_;
    SetCurrentSession(nullptr);
    SetCurrentCompanyIni(nullptr);
    for (QWidget* w : std::initializer_list<QWidget*>{Form18, Form20, Form21}) delete w;
    Form18 = nullptr;
    Form20 = nullptr;
    Form21 = nullptr;
    w_->KillStep = [](const std::string&) {};
    w_->TerminateStep = [] {};
    Form2 = nullptr;
  }

  std::string Path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)).toStdString(); }
  // Rewrites hosts.ini and installs a new CompanyIni as the current one. Line1 and Line2 take
  // LINE, and Download takes DOWNLOAD. A failed ASSERT here only leaves this helper, not the
  // calling test.
  void WriteHosts(const std::string& line, const std::string& download) {
    const std::string path = Path("hosts.ini");
    ASSERT_TRUE(safefile::WriteFile(path, "[Service_Host]\r\nLine1=" + line + "\r\nLine2=" + line +
                                              "\r\nDownload=" + download + "\r\n"));
    ini_ = std::make_unique<CompanyIni>(path);
    SetCurrentCompanyIni(ini_.get());
  }
  // The save dialog answers with NAME in the test folder.
  void SaveAs(recordfiles::SaveDialog* dialog, const char* name, QString* filter = nullptr) {
    *dialog = [this, name, filter](const QString& f, QString* chosen) {
      // Lets a test check the filter the window offered.
      if (filter) *filter = f;
      *chosen = QString::fromStdString(Path(name));
      // Returning true stands for an accepted dialog. The name may lack an extension: "replies" is
      // saved as replies.txt, while "replies.txt" is not doubled.
      return true;
    };
  }
  // The press armed TIMER and showed the waiting window; the tick runs at once.
  void Tick(ui::VclTimer* timer) {
    ASSERT_TRUE(timer->Enabled());
    ASSERT_TRUE(Form21->isVisible());
    EXPECT_TRUE(Form21->Animate1->Active()) << "picture/cxz.avi plays";
    // Fire runs the tick synchronously, so the request and its outcome are done when it returns.
    // That is why the timer and waiting window must be off afterwards.
    timer->Fire();
    EXPECT_FALSE(timer->Enabled());
    EXPECT_FALSE(Form21->isVisible());
    EXPECT_FALSE(Form21->Animate1->Active());
  }
  // Runs FN once DIALOG is up (a modal window that opens after a request has run).
  static void WhenShown(QWidget* dialog, std::function<void()> fn) {
    // The poll has no parent and deletes itself once FN has run. Because the dialog is modal, the
    // tick that opened it returns only after FN closes it; each FN here therefore ends by pressing
    // a closing button.
    auto* poll = new QTimer();
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, dialog, fn] {
      if (!dialog->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      fn();
    });
    poll->start();
  }
  // Reads the text shown in the send-log list (ListView8).
  QString Log(int row, int column) { return testsupport::Shown(w_->ListView8, row, column); }
  void Select(QTableView* list, int i) { testsupport::SelectRow(list, i); }
  void Grab(QWidget* w, const char* name) {
    EXPECT_TRUE(w->grab().save(testsupport::GrabPath(QLatin1String(name))));
  }
  // Sends an SMS and an MMS through the client's own requests; returns the MMS bytes.
  std::string SendBoth() {
    // A reply starting with "7|" is the success code of a send. The number list ends with a '|'
    // after the last number.
    EXPECT_EQ(requests::SendMessage("demo", "demo123", "13800138000|13912345678|", G(U("周末促销，全场八折")))
                  .substr(0, 2),
              "7|");
    // The header holds a NUL byte, so the length is given explicitly; a plain literal would stop
    // at the NUL.
    const std::string card = std::string("QXM\0\x01", 5) + std::string(3000, '\xfe');
    // Sends to three numbers. The log later shows the count 3, and the numbers window lists them
    // in this order.
    EXPECT_EQ(requests::SendMmsData("demo", "demo123", "13800138000|15011112222|13912345678|", G(U("新年贺卡")),
                                    Path("card.qxm"), card)
                  .substr(0, 2),
              "7|");
    return card;
  }

  QTemporaryDir dir_;
  Standin standin_;
  TForm2* w_ = nullptr;
  FixedSession session_;
  std::unique_ptr<CompanyIni> ini_;
  ui::ScriptedMessages msgs_;
  // Captured when the fixture is constructed, before any test replaces the clock.
  std::function<std::int64_t()> savedClock_ = TForm2::RecordsClock;
};


TEST_F(RecordsWindows, ReceivedRepliesListAndExport) {
  // Exporting before any query is refused with a reminder, and the count label still reads zero.
  w_->Button29Click();
  EXPECT_EQ(msgs_.LastText(), U("当前收到短信记录为空，请查询后再导出记录！"));
  EXPECT_EQ(msgs_.Shown().back().caption, U("提醒"));
  EXPECT_EQ(w_->Label33->text(), U("共有0条回复记录"));

  w_->Button26Click();
  w_->Button26Click();  // a second press before the tick starts no second query
  // The query has run, so both seeded replies are listed oldest first: row 0 is the Dec 1 reply.
  Tick(w_->Timer2);
  ASSERT_EQ(RowsShown(w_->ListView7), 2);
  EXPECT_EQ(w_->Label33->text(), U("共有2条回复记录"));
  EXPECT_EQ(Shown(w_->ListView7, 0, 0), QStringLiteral("2026-12-01 09:15:00"));
  EXPECT_EQ(Shown(w_->ListView7, 0, 1), QStringLiteral("13800138000"));
  EXPECT_EQ(Shown(w_->ListView7, 0, 2), QStringLiteral("demo")) << "the account's user name on every row";
  EXPECT_EQ(Shown(w_->ListView7, 0, 3), U("收到，谢谢"));
  EXPECT_EQ(Shown(w_->ListView7, 1, 2), QStringLiteral("demo"));
  // Only the earlier empty-export reminder was shown; the query itself added no message.
  EXPECT_TRUE(msgs_.Shown().size() == 1u) << msgs_.LastText().toStdString();
  w_->PageControl1->setCurrentWidget(w_->TabSheet8);
  w_->show();
  Grab(w_, "records_received.png");

  QString filter;
  // The chosen name has no extension, and the saved file is replies.txt.
  SaveAs(&w_->SaveDialog1Execute, "replies", &filter);
  w_->Button29Click();
  EXPECT_EQ(filter, U("文本文件(*.txt) (*.txt)"));
  // A title line comes first. Each row then gives its four columns, each followed by two spaces,
  // and every line ends in CRLF.
  const std::string golden = G(U("收到短信记录\r\n"
                                 "2026-12-01 09:15:00  13800138000  demo  收到，谢谢  \r\n"
                                 "2026-12-10 18:30:12  13912345678  demo  明天十点开会吗  \r\n"));
  EXPECT_EQ(ReadBytes(Path("replies.txt")), golden);

  // The same name again: asked before the file is replaced.
  ASSERT_TRUE(safefile::WriteFile(Path("replies.txt"), "keep"));
  msgs_.Clear();
  // The next message is scripted to answer Cancel, so the replace question keeps the old file.
  msgs_.Answer(ui::kIdCancel);
  SaveAs(&w_->SaveDialog1Execute, "replies.txt");
  w_->Button29Click();
  ASSERT_EQ(msgs_.Shown().size(), 1u);
  EXPECT_TRUE(msgs_.LastText().contains(U("已存在，是否替换？")));
  EXPECT_EQ(ReadBytes(Path("replies.txt")), "keep");
  EXPECT_FALSE(fs::exists(Path("replies.txt.txt")));
  // This time OK is the answer, and the file is replaced with the same export.
  msgs_.Answer(ui::kIdOk);
  w_->Button29Click();
  EXPECT_EQ(ReadBytes(Path("replies.txt")), golden);

  // A write that fails is reported and leaves nothing behind.
  SaveAs(&w_->SaveDialog1Execute, "no-such-folder/x");
  msgs_.Clear();
  w_->Button29Click();
  ASSERT_EQ(msgs_.Shown().size(), 1u);
  EXPECT_EQ(msgs_.Shown().back().icon, ui::MsgIcon::Error);

  // A narrower range.
  w_->DateTimePicker1->setDate(QDate(2026, 12, 5));
  w_->Button26Click();
  Tick(w_->Timer2);
  EXPECT_EQ(RowsShown(w_->ListView7), 1);
  EXPECT_EQ(w_->Label33->text(), U("共有1条回复记录"));
}

TEST_F(RecordsWindows, DatesGoAsYearMonthDayWhateverTheLocale) {
  // The capture server answers "4|" with no rows to every request and keeps the raw request for
  // inspection.
  CaptureServer capture(Answer("200 OK", "4|"));
  WriteHosts(capture.base(), capture.base());
  const QLocale saved;
  for (const QLocale& l : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
                           QLocale(QLocale::Chinese, QLocale::China)}) {
    // Both the default locale and the picker's locale change, so any locale-dependent formatting
    // would show in the request.
    QLocale::setDefault(l);
    w_->DateTimePicker1->setLocale(l);
    w_->DateTimePicker1->setDate(QDate(2026, 1, 5));
    w_->DateTimePicker2->setDate(QDate(2026, 12, 15));
    w_->Button26Click();
    Tick(w_->Timer2);
    const std::string req = capture.last();
    // The body comes after the blank line that ends the headers. Month and day are sent without
    // leading zeros (2026-1-5), and the parameter name is startime as it stands.
    EXPECT_EQ(req.substr(req.find("\r\n\r\n") + 4),
              "username=demo&password=demo123&startime=2026-1-5&endtime=2026-12-15")
        << l.name().toStdString();
  }
  // EXPECT failures do not abort the test, so the default locale is restored even when a locale
  // fails.
  QLocale::setDefault(saved);
}

TEST_F(RecordsWindows, EveryCodeOfTheTable) {
  // A record for the numbers query to select.
  auto selectRecord = [&] {
    PutRows(w_->ListView8Rows, records::kSendColumns, {{"1001"}});
    Select(w_->ListView8, 0);
  };
  struct Query {
    const char* what;
    ui::VclTimer* timer;
    std::function<void()> press;
    // Refusals in the numbers query carry the question icon, while the other two queries use the
    // information icon.
    bool infoForRefusals;
  } queries[] = {
      {"received", w_->Timer2, [&] { w_->Button26Click(); }, true},
      {"log", w_->Timer3, [&] { w_->Button30Click(); }, true},
      {"numbers", w_->Timer4, [&] {
         selectRecord();
         w_->Button31Click();
       }, false},
  };
  struct Account {
    const char* user;
    const char* pass;
    const char* message;  // "" for the rows
  } accounts[] = {
      {"demo", "demo123", ""},
      {"demo", "wrong", "用户名或者密码错误"},
      {"stopped", "stop123", "帐户被停用"},
      {"empty", "empty123", "余额不足，当前余额为：0"},
  };
  for (const Query& q : queries) {
    for (const Account& a : accounts) {
      session_.user = a.user;
      session_.pass = a.pass;
      msgs_.Clear();
      // A sentinel that shows whether a query reset the reply count or left the label untouched.
      w_->Label33->setText(QStringLiteral("stale"));
      bool shown18 = false;
      // Only a successful numbers query opens the modal numbers window. The poll must be armed
      // before the press, since the tick blocks inside that window.
      if (!*a.message && q.timer == w_->Timer4)
        WhenShown(Form18, [&] {
          shown18 = true;
          Form18->Button2Click();
        });
      q.press();
      Tick(q.timer);
      const std::string where = std::string(q.what) + " as " + a.user + "/" + a.pass;
      // The good account shows no message for any of the three queries.
      if (!*a.message) {
        EXPECT_TRUE(msgs_.Shown().empty()) << where << ": " << msgs_.LastText().toStdString();
        if (q.timer == w_->Timer4) {
          EXPECT_TRUE(shown18) << where;
        }
        continue;
      }
      ASSERT_EQ(msgs_.Shown().size(), 1u) << where;
      EXPECT_EQ(msgs_.LastText(), U(a.message)) << where;
      EXPECT_EQ(msgs_.Shown().back().caption, U("提示")) << where;
      EXPECT_EQ(msgs_.Shown().back().icon, q.infoForRefusals ? ui::MsgIcon::Information : ui::MsgIcon::Question)
          << where;
      // A refused received-replies query resets the count label to zero.
      if (q.timer == w_->Timer2) {
        EXPECT_EQ(w_->Label33->text(), U("共有0条回复记录")) << where;
      }
    }
  }

  // A code outside the table closes the waiting window and shows nothing.
  Standin odd;
  ASSERT_TRUE(safefile::WriteFile(Path("odd.ini"), "[Service]\r\nRecordsCode=7\r\n[Accounts]\r\ndemo=demo123|1|10\r\n"));
  ASSERT_TRUE(odd.Start(QString::fromStdString(Path("odd.ini"))));
  WriteHosts(odd.Base(), odd.Base());
  session_.user = "demo";
  session_.pass = "demo123";
  for (const Query& q : queries) {
    msgs_.Clear();
    w_->Label33->setText(QStringLiteral("stale"));
    q.press();
    Tick(q.timer);
    // An unhandled code shows nothing, and the count label keeps its sentinel.
    EXPECT_TRUE(msgs_.Shown().empty()) << q.what;
    if (q.timer == w_->Timer2) {
      EXPECT_EQ(w_->Label33->text(), QStringLiteral("stale"));
    }
  }

  // A service that cannot be reached: the failure message with the question mark.
  odd.Stop();
  for (const Query& q : queries) {
    msgs_.Clear();
    q.press();
    Tick(q.timer);
    ASSERT_EQ(msgs_.Shown().size(), 1u) << q.what;
    EXPECT_EQ(msgs_.LastText(), U("连接服务器超时，请检查网络！")) << q.what;
    EXPECT_EQ(msgs_.Shown().back().icon, ui::MsgIcon::Question) << q.what;
    EXPECT_EQ(msgs_.Shown().back().caption, U("提示")) << q.what;
    if (q.timer == w_->Timer2) {
      EXPECT_EQ(w_->Label33->text(), U("共有0条回复记录"));
    }
  }
}

TEST_F(RecordsWindows, PastSendsTheirNumbersTextAndMmsDownload) {
  // Sends go straight through the request functions, so the log query has two entries to list.
  const std::string card = SendBoth();
  w_->Button30Click();
  // The log button is disabled as soon as it is pressed; the lock test covers how it is
  // re-enabled.
  EXPECT_FALSE(w_->Button30->isEnabled());
  Tick(w_->Timer3);
  ASSERT_EQ(RowsShown(w_->ListView8), 2) << msgs_.LastText().toStdString();
  EXPECT_EQ(w_->ListView8->columnWidth(0), 0) << "the ID column is hidden";
  const int mms = 0, sms = 1;  // newest first
  // Column 2 holds the number count (three for the MMS), and column 5 holds the file name the
  // service gave.
  EXPECT_EQ(Log(mms, 2), QStringLiteral("3"));
  EXPECT_EQ(Log(mms, 3), U("发送成功"));
  EXPECT_EQ(Log(mms, 4), U("彩信"));
  EXPECT_TRUE(Log(mms, 5).endsWith(QStringLiteral(".qxm")));
  EXPECT_EQ(Log(mms, 6), U("新年贺卡"));
  EXPECT_EQ(Log(sms, 4), U("短信"));
  EXPECT_EQ(Log(sms, 5), QString());
  EXPECT_EQ(Log(sms, 6), U("周末促销，全场八折"));
  // The send time in column 1 is parsed back from its text and must fall on today.
  EXPECT_EQ(QDateTime::fromString(Log(sms, 1), QStringLiteral("yyyy-MM-dd HH:mm:ss")).date(), QDate::currentDate());
  w_->PageControl1->setCurrentWidget(w_->TabSheet6);
  w_->show();
  Select(w_->ListView8, 0);
  Grab(w_, "records_sent.png");
  // The selection is cleared so the next double-click sees no selected row.
  Select(w_->ListView8, -1);

  // The text of a send.
  w_->ListView8DblClick();  // nothing selected: nothing happens
  Select(w_->ListView8, 1);
  bool ran = false;
  // The double-click opens the text window modally, so this zero-delay shot runs inside its loop
  // and closes it. ran proves the window was shown.
  QTimer::singleShot(0, [&] {
    ran = true;
    EXPECT_EQ(Form20->Memo1->toPlainText(), U("周末促销，全场八折"));
    EXPECT_TRUE(Form20->Memo1->isReadOnly());
    Grab(Form20, "records_text.png");
    Form20->Button1Click();
  });
  w_->ListView8DblClick();
  EXPECT_TRUE(ran);

  // The right button opens the context menu; the left one does not.
  w_->ListView8MouseDown(Qt::LeftButton, QPoint(300, 300));
  EXPECT_FALSE(w_->PopupMenu6->isVisible());
  w_->ListView8MouseDown(Qt::RightButton, QPoint(300, 300));
  EXPECT_TRUE(w_->PopupMenu6->isVisible());
  w_->PopupMenu6->hide();

  // The numbers of a send, and their export.
  Select(w_->ListView8, -1);
  msgs_.Clear();
  w_->Button31Click();
  EXPECT_EQ(msgs_.LastText(), U("请选择要显示发送号码列表的项"));
  EXPECT_EQ(msgs_.Shown().back().caption, U("提醒"));
  EXPECT_FALSE(w_->Timer4->Enabled());
  Select(w_->ListView8, 0);
  // The ID comes from the hidden column 0 of the MMS row.
  const std::string id = G(Log(mms, 0));
  ran = false;
  // The numbers window shows the ID and the three numbers, exports them as "numbers" (saved as
  // numbers.txt) and then closes.
  WhenShown(Form18, [&] {
    ran = true;
    EXPECT_EQ(Form18->Label2->text(), QString::fromStdString(id));
    ASSERT_EQ(RowsShown(Form18->ListView1), 3);
    EXPECT_EQ(Shown(Form18->ListView1, 2, 0), QStringLiteral("13912345678"));
    Grab(Form18, "records_numbers.png");
    SaveAs(&Form18->SaveDialog1Execute, "numbers");
    Form18->Button1Click();
    Form18->Button2Click();
  });
  // The menu item arms the same numbers query as Button31.
  w_->N20Click();
  Tick(w_->Timer4);
  EXPECT_TRUE(ran);
  // The export is an ID line followed by one number per CRLF-ended line.
  EXPECT_EQ(ReadBytes(Path("numbers.txt")),
            G(U("ID号：")) + id + "\r\n13800138000\r\n15011112222\r\n13912345678\r\n");

  // Download: not for an SMS, and not without a selection.
  CaptureServer capture(Answer("200 OK", "never"));
  WriteHosts(standin_.Base(), capture.base());
  int dialogs = 0;
  w_->SaveDialog1Execute = [&](const QString& filter, QString* chosen) {
    ++dialogs;
    EXPECT_EQ(filter, U("程序文件(*.*) (*)"));
    *chosen = QString::fromStdString(Path("got_"));
    return true;
  };
  msgs_.Clear();
  Select(w_->ListView8, 1);
  w_->Button41Click();
  EXPECT_EQ(msgs_.LastText(), U("该信息为短信文字信息，不是彩信，无法下载！"));
  Select(w_->ListView8, -1);
  w_->Button41Click();
  EXPECT_EQ(msgs_.LastText(), U("请选择要下载彩信号码列表的条目"));
  EXPECT_EQ(msgs_.Shown().back().caption, U("提醒"));
  // The menu item refuses the same way as the button, but under a different caption.
  w_->N21Click();
  EXPECT_EQ(msgs_.LastText(), U("请选择要下载彩信号码列表的条目"));
  EXPECT_EQ(msgs_.Shown().back().caption, U("提示"));
  EXPECT_EQ(capture.connections(), 0u);
  EXPECT_EQ(dialogs, 0);

  // The MMS of the send downloads to the chosen name followed by its own.
  WriteHosts(standin_.Base(), standin_.Base());
  Select(w_->ListView8, 0);
  msgs_.Clear();
  w_->Button41Click();
  EXPECT_TRUE(msgs_.Shown().empty()) << msgs_.LastText().toStdString();
  const std::string saved = Path("got_") + Log(mms, 5).toStdString();
  EXPECT_EQ(ReadBytes(saved), card);
  // The save dialog was asked exactly once, for the successful download.
  EXPECT_EQ(dialogs, 1);
  // Again: asked first; Cancel keeps the file.
  ASSERT_TRUE(safefile::WriteFile(saved, "keep"));
  // Cancel on the replace question leaves the existing file as it was.
  msgs_.Answer(ui::kIdCancel);
  w_->N21Click();
  EXPECT_TRUE(msgs_.LastText().contains(U("已存在，是否替换？")));
  EXPECT_EQ(ReadBytes(saved), "keep");
}

TEST_F(RecordsWindows, HostileDownloads) {
  CaptureServer capture(Answer("200 OK", "QXM"));
  WriteHosts(standin_.Base(), capture.base());
  // A log row of an MMS with the file name the service gave.
  auto logRow = [&](const std::string& file) {
    PutRows(w_->ListView8Rows, records::kSendColumns, {{"1", "", "", "", G(U("彩信")), file}});
    Select(w_->ListView8, 0);
  };
  logRow("");
  int dialogs = 0;
  // The chosen folder is "in/", so an appended name lands inside it. That is where a path-escaping
  // name would show up.
  w_->SaveDialog1Execute = [&](const QString&, QString* chosen) {
    ++dialogs;
    *chosen = QString::fromStdString(Path("in/"));
    return true;
  };
  ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("in")));

  // Names that choose no file are refused before any request.
  for (const char* name : {"", "..", "a/..", "x\ny", "bad\x1b"}) {
    logRow(name);
    msgs_.Clear();
    w_->N21Click();
    EXPECT_EQ(msgs_.LastText(), U("彩信文件名错误，无法下载！")) << name;
  }
  EXPECT_EQ(capture.connections(), 0u);

  // A path takes its last component only, sent percent-encoded.
  logRow("../../up one.qxm");
  msgs_.Clear();
  w_->N21Click();
  EXPECT_TRUE(msgs_.Shown().empty()) << msgs_.LastText().toStdString();
  EXPECT_EQ(capture.last().substr(0, capture.last().find("\r\n")), "GET /up%20one.qxm HTTP/1.1");
  EXPECT_EQ(ReadBytes(Path("in/up one.qxm")), "QXM");
  EXPECT_FALSE(fs::exists(fs::path(Path("up one.qxm"))));

  // An empty answer, a redirect and one over the cap save nothing and ask nothing.
  logRow("m.qxm");
  const int before = dialogs;
  // An empty body, a redirect and a body one byte over kMaxDownloadBytes each count as a failed
  // download.
  for (const std::string& answer :
       {Answer("200 OK", ""), Answer("302 Found", "", "Location: http://elsewhere/\r\n"),
        Answer("200 OK", std::string(static_cast<size_t>(records::kMaxDownloadBytes) + 1, 'a'))}) {
    capture.set_response(answer);
    msgs_.Clear();
    w_->N21Click();
    EXPECT_EQ(msgs_.LastText(), U("连接服务器超时，请检查网络！")) << answer.substr(0, 20);
  }
  // The dialog is asked only after a good download, so its count does not move.
  EXPECT_EQ(dialogs, before);
  EXPECT_FALSE(fs::exists(fs::path(Path("in/m.qxm"))));
}

// The largest replies the cap admits are decoded off the window thread and reach the
// lists in slices: the window's own timer keeps ticking throughout, and every row arrives.
// A reply over the cap says it is too large.
TEST_F(RecordsWindows, LargestRepliesKeepTheWindowResponsive) {
  const size_t cap = requests::kRecordReplyCap;
  std::string received = "4|";
  // Each pass appends two rows: a full reply and a row holding only "x". The margin keeps the
  // reply within the cap.
  while (received.size() + 80 <= cap)
    received += "13800138000*2026-12-01 09:15:00^" + G(U("收到，谢谢")) + "[$$]" + "x[$$]";
  // Each row ends in "[$$]", which holds two '$', so half the '$' count is the row count.
  const int receivedRows = static_cast<int>(std::count(received.begin(), received.end(), '$') / 2);
  std::string log = "4|";
  while (log.size() + 32 <= cap) log += "1[**]2[**]3[**]4[**]5[**]6[**]7[$$]";
  // Each log row is seven one-digit fields joined by "[**]" and ended by "[$$]", 35 bytes in all.
  // The leading "4|" is excluded from the count.
  const int logRows = static_cast<int>((log.size() - 2) / 35);
  // Each '|' ends an empty number, so this reply is exactly cap bytes long.
  const std::string numbers = "4|" + std::string(cap - 2, '|');  // cap - 2 empty numbers

  // The longest the window thread went without its timer while a query ran.
  QTimer beat;
  beat.setInterval(10);
  auto last = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration longest{};
  int beats = 0;
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const auto now = std::chrono::steady_clock::now();
    longest = std::max(longest, now - last);
    last = now;
    ++beats;
  });
  // The beat starts after the press, and the measurement resets just before the tick. The tick
  // runs the request, and UntilComplete waits for the sliced rows to land. The numbers query
  // passes null because its rows are awaited inside the modal window.
  auto run = [&](const std::function<void()> press, ui::VclTimer* timer, const RecordTable* rows) {
    press();
    beat.start();
    last = std::chrono::steady_clock::now();
    longest = {};
    beats = 0;
    Tick(timer);
    if (rows) testsupport::UntilComplete(rows);
    beat.stop();
  };

  CaptureServer capture(Answer("200 OK", received));
  WriteHosts(capture.base(), capture.base());
  run([&] { w_->Button26Click(); }, w_->Timer2, w_->ListView7Rows);
  EXPECT_TRUE(msgs_.Shown().empty()) << msgs_.LastText().toStdString();
  EXPECT_EQ(RowsShown(w_->ListView7), receivedRows);
  EXPECT_EQ(w_->Label33->text(), QStringLiteral("共有%1条回复记录").arg(receivedRows));
  // The last row is an "x" row, so the last full reply is the one before it.
  EXPECT_EQ(Shown(w_->ListView7, receivedRows - 2, 3), U("收到，谢谢"));
  EXPECT_GT(beats, 0) << "the window ran while the reply was decoded";
  EXPECT_LT(longest, std::chrono::seconds(1));

  capture.set_response(Answer("200 OK", log));
  run([&] { w_->Button30Click(); }, w_->Timer3, w_->ListView8Rows);
  EXPECT_EQ(RowsShown(w_->ListView8), logRows);
  EXPECT_GT(beats, 0);
  EXPECT_LT(longest, std::chrono::seconds(1));

  capture.set_response(Answer("200 OK", numbers));
  Select(w_->ListView8, 0);
  int shownNumbers = -1;
  WhenShown(Form18, [&] {
    testsupport::UntilComplete(Form18->ListView1Rows);
    shownNumbers = RowsShown(Form18->ListView1);
    Form18->Button2Click();
  });
  run([&] { w_->Button31Click(); }, w_->Timer4, nullptr);
  EXPECT_EQ(shownNumbers, static_cast<int>(cap - 2));
  EXPECT_GT(beats, 0);
  EXPECT_LT(longest, std::chrono::seconds(1));

  // One byte more than the cap: said to be too large, for each query.
  const QString tooLarge = U("服务器返回的记录过大（超过4MB），无法显示！");
  // One extra '|' takes the reply one byte over the cap.
  capture.set_response(Answer("200 OK", numbers + "|"));
  msgs_.Clear();
  w_->Button31Click();
  Tick(w_->Timer4);
  ASSERT_EQ(msgs_.Shown().size(), 1u);
  EXPECT_EQ(msgs_.LastText(), tooLarge);
  capture.set_response(Answer("200 OK", std::string(cap + 1, '4')));
  // Pairs each query's timer with its button handler, so both record queries run through the same
  // check.
  for (auto query : {std::make_pair(w_->Timer2, &TForm2::Button26Click), std::make_pair(w_->Timer3, &TForm2::Button30Click)}) {
    msgs_.Clear();
    (w_->*query.second)();
    Tick(query.first);
    ASSERT_EQ(msgs_.Shown().size(), 1u);
    EXPECT_EQ(msgs_.LastText(), tooLarge);
    EXPECT_EQ(msgs_.Shown().back().caption, U("提示"));
  }
  // A too-large reply leaves the received list empty and the count at zero.
  EXPECT_EQ(RowsShown(w_->ListView7), 0);
  EXPECT_EQ(w_->Label33->text(), U("共有0条回复记录"));
}

TEST_F(RecordsWindows, LogQueryLockedForSixtySecondsOnTheClock) {
  std::int64_t now = 1000000;
  // The lock is measured on this fake millisecond clock, not on when Timer5 happens to fire.
  TForm2::RecordsClock = [&] { return now; };
  w_->Button30Click();
  Tick(w_->Timer3);
  EXPECT_FALSE(w_->Button30->isEnabled());
  ASSERT_TRUE(w_->Timer5->Enabled());
  EXPECT_EQ(w_->Timer5->Interval(), 60000);

  // A timer that fires early leaves the lock in place for the rest of the minute.
  now += 57000;
  w_->Timer5->Fire();
  EXPECT_FALSE(w_->Button30->isEnabled());
  EXPECT_TRUE(w_->Timer5->Enabled());
  EXPECT_EQ(w_->Timer5->Interval(), 3000);
  // At 60000 ms after the query the button is re-enabled and the lock timer stops.
  now += 3000;
  w_->Timer5->Fire();
  EXPECT_TRUE(w_->Button30->isEnabled());
  EXPECT_FALSE(w_->Timer5->Enabled());

  // Whatever the outcome: a query that fails locks the button too.
  WriteHosts("http://127.0.0.1:" + std::to_string(testhttp::RefusingPort()) + "/", standin_.Base());
  w_->Button30Click();
  Tick(w_->Timer3);
  EXPECT_EQ(msgs_.LastText(), U("连接服务器超时，请检查网络！"));
  EXPECT_FALSE(w_->Button30->isEnabled());
  // After 59999 ms, 1 ms remains, and the timer re-arms for just that.
  now += 59999;
  w_->Timer5->Fire();
  EXPECT_FALSE(w_->Button30->isEnabled());
  EXPECT_EQ(w_->Timer5->Interval(), 1);
  now += 1;
  w_->Timer5->Fire();
  EXPECT_TRUE(w_->Button30->isEnabled());
  EXPECT_EQ(w_->Timer5->Interval(), 60000) << "the next press waits the whole minute again";
}

}  // namespace
