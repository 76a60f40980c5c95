// Keys typed into the login window while its request waits for a slow service are
// dropped: once the reply is in, the user field holds what it held before the request.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <string>

#include "TForm1.h"
#include "TForm2.h"
#include "TForm3.h"
#include "background_input.h"
#include "forms.h"
#include "login_forms.h"
#include "msgbox.h"
#include "safe_file.h"
#include "standin_process.h"
#include "test_support.h"
#include "x_session.h"

namespace {

using testsupport::XSession;

TEST(LoginWait, KeysTypedDuringASlowRequestAreDropped) {
  XSession& x = XSession::Get(true);
  if (!x.Ready()) GTEST_SKIP() << x.Why();
  testsupport::App();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.path();
  QDir().mkpath(folder + "/picture");
  ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_SOURCE_DIR "/data/picture/books.avi"), folder + "/picture/books.avi"));
  qputenv("XDG_CONFIG_HOME", (folder + "/cfg").toUtf8());
  const QString seed = folder + "/seed.ini";
  ASSERT_TRUE(safefile::WriteFile(seed.toStdString(), "[Accounts]\r\ndemo=demo123|1|10000\r\n"));
  testsupport::Standin standin;
  if (!standin.Start(seed, {QStringLiteral("--delay"), QStringLiteral("2500")}))
    GTEST_SKIP() << "the stand-in service is not built";
  ASSERT_TRUE(safefile::WriteFile((folder + "/Company_Info.ini").toStdString(),
                                  "[Create_Line]\r\nline_index=0\r\n[Service_Host]\r\nLine1=" + standin.Base() +
                                      "\r\nLine2=" + standin.Base() + "\r\n"));
  TForm1::SetInstallFolder(folder);
  ui::ScriptedMessages messages;
  Form2 = new TForm2();
  Form3 = new TForm3();
  Form1->Timer1->SetEnabled(false);
  ASSERT_TRUE(x.Activate(Form1)) << "the login window has the focus";
  Form1->ComboBox1->setCurrentIndex(0);
  Form1->Edit1->setText(QStringLiteral("demo"));
  Form1->Edit2->setText(QStringLiteral("wrong"));  // the login window stays afterwards
  Form1->Edit1->setFocus();
  Form1->Edit1->end(false);

  testsupport::BackgroundInput input;
  // The request asks the service once the keys have reached the program, however late.
  const auto request = TForm3::LoginRequest;
  TForm3::LoginRequest = [&](const std::string& user, const std::string& password) {
    QElapsedTimer t;
    t.start();
    while (!input.Arrived() && t.elapsed() < 60000) QThread::msleep(20);
    return request(user, password);
  };
  ASSERT_TRUE(input.Start({{"type", "--delay", "30", "xyz"}, {"key", "BackSpace", "BackSpace"}}, 500));
  Form3->Timer1->Fire();  // the request, waiting for the reply
  TForm3::LoginRequest = request;
  EXPECT_TRUE(input.Arrived()) << "the keys were typed during the wait";
  testsupport::SpinFor(600);
  EXPECT_EQ(Form1->Edit1->text(), QStringLiteral("demo"));
  EXPECT_EQ(messages.LastText(), QStringLiteral("您输入的用户名或者密码错误，请重新输入"));

  // Typed now, they arrive.
  ASSERT_TRUE(x.Activate(Form1));
  Form1->Edit1->setFocus();
  ASSERT_TRUE(x.Type("1"));
  EXPECT_TRUE(testsupport::SpinUntil([] { return Form1->Edit1->text() == QStringLiteral("demo1"); }));

  clienttest::DestroyLoginForms();
  TForm1::SetInstallFolder(QString());
}

}  // namespace
