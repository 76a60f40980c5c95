// The login window's remembered login with a real keyring: gnome-keyring on a private
// session bus, first without a default collection, then with an unlocked one, then with
// that one locked. The window never waits for the keyring and nothing ever prompts; where
// the keyring cannot take the password the sealed file does, and the user is told.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <string>

#include "TForm1.h"
#include "TForm2.h"
#include "TForm3.h"
#include "forms.h"
#include "login_forms.h"
#include "login_store.h"
#include "msgbox.h"
#include "private_keyring.h"
#include "safe_file.h"
#include "test_support.h"

namespace {

// The longest the window thread may go without handling events while the keyring answers:
// far above the pauses of a busy machine, far below the 25 s the bus waits for a service
// that does not answer, which a window that waited for the keyring would show.
constexpr qint64 kStallMs = 3000;

// Handles events for ms (or until pred holds) and says the longest the window thread
// went without handling them.
template <typename Pred>
qint64 Spin(int ms, Pred pred) {
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0, longest = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest = std::max(longest, clock.elapsed() - last);
    last = clock.elapsed();
  });
  tick.start(10);
  while (clock.elapsed() < ms && !pred()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return std::max(longest, clock.elapsed() - last);
}

TEST(LoginKeyring, WindowNeverWaitsAndNothingPrompts) {
  testsupport::PrivateKeyring keyring;
  if (!keyring.Ready()) GTEST_SKIP() << "no dbus-daemon or dbus-monitor here";
  if (!keyring.StartKeyring()) GTEST_SKIP() << "no gnome-keyring-daemon here";
  testsupport::App();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir().mkpath(dir.path() + "/picture");
  QFile::copy(QStringLiteral(SUITE_SOURCE_DIR "/data/picture/books.avi"), dir.path() + "/picture/books.avi");
  qputenv("XDG_CONFIG_HOME", (dir.path() + "/cfg").toUtf8());
  TForm1::SetInstallFolder(dir.path());
  const secret::LoginStore store((dir.path() + "/cfg/smsdesk").toStdString());
  ui::ScriptedMessages msgs;
  // A start of the client's login (the missing number database's box is left out).
  auto start = [&] {
    delete Form3;
    delete Form1;
    delete Form2;
    Form2 = new TForm2();
    Form1->Timer1->SetEnabled(false);
    Form3 = new TForm3();
    msgs.Clear();
  };
  auto place = [&] {
    secret::LoginRecord r;
    secret::PasswordPlace p = secret::PasswordPlace::kNone;
    store.Read(&r, &p);
    return p;
  };
  // The user ticks the box: the click returns at once, and the window keeps turning while
  // the keyring answers.
  auto tick = [&](const char* user, const char* pass) {
    Form1->Edit1->setText(QString::fromUtf8(user));
    Form1->Edit2->setText(QString::fromUtf8(pass));
    QElapsedTimer t;
    t.start();
    Form1->CheckBox1->click();
    EXPECT_LT(t.elapsed(), kStallMs) << "the click waited";
  };
  start();

  {
    SCOPED_TRACE("no default collection");
    tick("alice", "S3cr3t");
    EXPECT_LT(Spin(30000, [&] { return !msgs.Shown().empty(); }), kStallMs);
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.LastText(), QStringLiteral("系统密钥环中没有默认的密钥环，密码改为加密保存在本机的配置文件中。"));
    EXPECT_EQ(place(), secret::PasswordPlace::kSealed);
    EXPECT_EQ(keyring.KeyringFiles(), "") << "no collection was made";
    // Ticked again in the same run: kept the same way, told once.
    Form1->CheckBox1->click();
    tick("alice", "S3cr3t");
    Spin(1000, [] { return false; });
    EXPECT_EQ(msgs.Shown().size(), 1u);
    // The next start fills both fields from the file and stores nothing.
    const std::string before = testsupport::ReadBytes(store.RecordPath());
    start();
    EXPECT_EQ(Form1->Edit2->text(), QStringLiteral("S3cr3t"));
    EXPECT_TRUE(Form1->CheckBox1->isChecked());
    Spin(500, [] { return false; });
    EXPECT_EQ(testsupport::ReadBytes(store.RecordPath()), before);
  }

  {
    SCOPED_TRACE("an unlocked default collection");
    ASSERT_TRUE(keyring.StartKeyring("pw"));
    msgs.Clear();
    Form1->CheckBox1->click();
    tick("bob", "pa55");
    EXPECT_LT(Spin(30000, [&] { return place() == secret::PasswordPlace::kService; }), kStallMs);
    EXPECT_EQ(place(), secret::PasswordPlace::kService);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(store.KeyPath()))) << "no sealed copy is left";
    EXPECT_TRUE(msgs.Shown().empty());
    start();
    EXPECT_EQ(Form1->Edit1->text(), QStringLiteral("bob")) << "the name at once";
    EXPECT_LT(Spin(30000, [] { return !Form1->Edit2->text().isEmpty(); }), kStallMs);
    EXPECT_EQ(Form1->Edit2->text(), QStringLiteral("pa55")) << "the password from the keyring";
  }

  {
    SCOPED_TRACE("the collection locked at the next session");
    ASSERT_TRUE(keyring.StartKeyring());
    msgs.Clear();
    start();
    EXPECT_EQ(Form1->Edit1->text(), QStringLiteral("bob"));
    EXPECT_LT(Spin(30000, [] { return !Form1->Edit2->placeholderText().isEmpty(); }), kStallMs);
    EXPECT_EQ(Form1->Edit2->text(), QString());
    EXPECT_EQ(Form1->Edit2->placeholderText(), QStringLiteral("密钥环已锁定，请输入密码"));
    // Forgetting cannot reach the copy in the locked keyring: told.
    Form1->CheckBox1->click();
    EXPECT_LT(Spin(30000, [&] { return !msgs.Shown().empty(); }), kStallMs);
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.LastText(), QStringLiteral("记住的密码保存在系统密钥环中，密钥环已锁定，未能删除。请解锁密钥环后再取消一次“是否记住用户名和密码”。"));
    EXPECT_EQ(place(), secret::PasswordPlace::kNone);
    // Remembering again: the sealed file takes it.
    msgs.Clear();
    tick("bob", "new");
    EXPECT_LT(Spin(30000, [&] { return !msgs.Shown().empty(); }), kStallMs);
    EXPECT_EQ(msgs.LastText(), QStringLiteral("系统密钥环已锁定，密码改为加密保存在本机的配置文件中。"));
    EXPECT_EQ(place(), secret::PasswordPlace::kSealed);
  }
  EXPECT_NE(keyring.Calls({"member=SearchItems"}), "");
  EXPECT_EQ(keyring.PromptCalls(), "") << "something asked the keyring to prompt";

  clienttest::DestroyLoginForms();
  TForm1::SetInstallFolder(QString());
}

}  // namespace
