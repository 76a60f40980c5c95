// The road of a user: log in against the stand-in service, fill the lists by a run of
// 100 numbers, send a long SMS in parts and an MMS file, and see the new balance.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <string>

#include "TForm1.h"
#include "TForm13.h"
#include "TForm15.h"
#include "TForm2.h"
#include "TForm3.h"
#include "TForm6.h"
#include "forms.h"
#include "gbk.h"
#include "msgbox.h"
#include "recipient_model.h"
#include "safe_file.h"
#include "window_font.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

TEST(SendRoad, LoginRunOfNumbersLongSmsAndMms) {
  // QApplication keeps references to argc and argv for as long as it lives, so both are static and
  // outlive the object.
  static int argc = 1;
  static char name[] = "send_road_test";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  // Modal windows open and close during the run; without this, closing the last one would quit the
  // application.
  app.setQuitOnLastWindowClosed(false);
  ui::UseChineseWindowFont();

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("picture")));
  // The clips go into the picture folder of the temporary install folder; a failed copy is not
  // checked here.
  for (const char* clip : {"books.avi", "SendSer.avi"})
    QFile::copy(QStringLiteral(SUITE_SOURCE_DIR "/data/picture/") + QLatin1String(clip),
                dir.filePath(QStringLiteral("picture/") + QLatin1String(clip)));

  QProcess standin;
  standin.setProgram(QStringLiteral(SUITE_BINARY_DIR "/tools/standin/standin"));
  standin.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed"),
                        QStringLiteral(SUITE_SOURCE_DIR "/tools/standin/seed.ini")});
  standin.start();
  ASSERT_TRUE(standin.waitForStarted(5000)) << "the stand-in service is built with the suite";
  while (!standin.canReadLine()) ASSERT_TRUE(standin.waitForReadyRead(5000));
  // With port 0 the service picks a free port and reports it on its first output line; the first
  // five bytes before the number are dropped.
  const QByteArray port = standin.readLine().trimmed().mid(5);
  const std::string base = "http://127.0.0.1:" + port.toStdString() + "/";
  // Both service lines point at the same local address, so whichever line the login uses reaches
  // this service.
  ASSERT_TRUE(safefile::WriteFile(dir.filePath(QStringLiteral("Company_Info.ini")).toStdString(),
                                  "[Create_Line]\r\nline_index=0\r\nline_name=x\r\n[Service_Host]\r\nLine1=" +
                                      base + "\r\nLine2=" + base + "\r\n"));
  // The install folder is set before any window is built, so the windows read the ini file and
  // pictures from the temporary folder.
  TForm1::SetInstallFolder(dir.path());

  ui::ScriptedMessages msgs;
  Form2 = new TForm2();
  Form1->Timer1->SetEnabled(false);  // no release-notice check here
  Form3 = new TForm3();
  Form6 = new TForm6();
  Form13 = new TForm13();
  Form15 = new TForm15();
  Form2->KillStep = [](const std::string&) {};
  Form2->TerminateStep = [] {};

  Form1->Edit1->setText(QStringLiteral("demo"));
  Form1->Edit2->setText(QStringLiteral("demo123"));
  Form1->ComboBox1->setCurrentIndex(0);
  Form1->Button2Click();
  // The login press only arms Form3's timer; firing it runs the login step at once instead of
  // waiting for the interval.
  ASSERT_TRUE(Form3->Timer1->Enabled());
  Form3->Timer1->Fire();
  ASSERT_EQ(Form2->Label6->text(), QStringLiteral("3")) << msgs.LastText().toStdString();
  EXPECT_EQ(Form2->Label4->text(), U("剩余短信10000条"));

  // The queued lambda runs from the event loop that N4Click enters, fills a start number and a
  // count of 100, and presses Button1 so the list is filled with 100 numbers.
  auto run = [](const char* start) {
    QTimer::singleShot(0, [start] {
      Form6->Edit1->setText(QString::fromLatin1(start));
      Form6->Edit2->setText(QStringLiteral("100"));
      Form6->Button1Click();
    });
    Form2->N4Click();
  };

  // SMS: 150 characters go in three parts to 100 numbers.
  Form2->Button2Click();
  run("13800138000");
  ASSERT_EQ(Form2->SmsControls().Model->Count(), 100);
  ASSERT_TRUE(Form2->Button15->isEnabled());
  QString text;
  // The four characters repeat in turn until there are 150 of them.
  for (int i = 0; i < 150; ++i) text += U("春夏秋冬").at(i % 4);
  Form2->Memo1->setPlainText(text);
  msgs.Clear();
  Form2->Button15Click();
  // At 65 characters a part, 150 characters need three parts: 65, 65 and 20.
  EXPECT_EQ(msgs.LastText(), U("要发送的短信内容长度超过70个字！将分3条发送,是否分条发送？"));
  ASSERT_TRUE(Form15->Timer1->Enabled());
  Form15->Timer1->Fire();
  EXPECT_EQ(msgs.LastText(), U("恭喜\r短信内容已成功发送到服务器"));
  // 100 numbers times 3 parts is 300, so 10000 becomes 9700.
  EXPECT_EQ(Form2->Label4->text(), U("剩余短信9700条"));

  // MMS: the sample card to 100 numbers, 5 SMS each.
  Form2->Button7Click();
  run("13900139000");
  ASSERT_EQ(Form2->MmsControls().Model->Count(), 100);
  Form2->OpenDialog2Execute = [](QString* chosen) {
    *chosen = QStringLiteral(SUITE_SOURCE_DIR "/tools/standin/demo_card.qxm");
    return true;
  };
  Form2->Button34Click();
  Form2->Memo3->setPlainText(U("新年贺卡"));
  msgs.Clear();
  Form2->Button35Click();
  ASSERT_TRUE(Form15->Timer2->Enabled()) << msgs.LastText().toStdString();
  Form15->Timer2->Fire();
  EXPECT_EQ(msgs.LastText(), U("恭喜\r彩信内容已成功发送到服务器"));
  // 100 numbers times 5 for each MMS is 500, so 9700 becomes 9200.
  EXPECT_EQ(Form2->Label4->text(), U("剩余短信9200条"));

  standin.terminate();
  standin.waitForFinished(3000);
}

}  // namespace
