// Login window and connecting window: creation, show steps, remember box, line choice,
// the login button and the reply decoder as the user sees it, closing, links.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QValidator>
#include <QWindow>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TForm1.h"
#include "TForm2.h"
#include "TForm3.h"
#include "company_ini.h"
#include "forms.h"
#include "login_forms.h"
#include "gbk.h"
#include "login_store.h"
#include "msgbox.h"
#include "safe_file.h"
#include "session.h"
#include "window_util.h"
#include "event_spin.h"
#include "test_support.h"

namespace {

using testsupport::App;

// Test text becomes GBK bytes here before it goes into the settings file or a fake reply, so byte
// searches in ReadIni and the record compare like with like.
std::string G(const QString& text) { return gbk::FromUnicodeOrEmpty(text); }

// The two line-choice entries as the combo lists them; the "no line name" case expects kItem1 as
// the shown text, and a saved choice of 1 writes kItem1's GBK bytes as line_name.
const QString kItem0 = QStringLiteral("电信用户===>请选择");
const QString kItem1 = QStringLiteral("网通用户===>请选择");

struct IniParts {
  QString caption = QStringLiteral("[Create_Form_Caption]\nCaption=测试品牌\n");
  QString contact = QStringLiteral("[Contact]\nLine1=电话一\nLine2=电话二\n");
  QString url = QStringLiteral("[Contact_Url]\nUrl=http://www.example.com/\n");
  QString skin = QStringLiteral("[Create_Skin]\nSkin_index=-1\nSkin_name=\n");
  QString line = QStringLiteral("[Create_Line]\nline_index=-1\nline_name=电信用户===>请选择\n");
  QString hosts = QStringLiteral("[Service_Host]\nLine1=http://127.0.0.1:1/\nLine2=http://127.0.0.1:1/\n");
  // Joins the sections in a fixed order; a field set to an empty string drops its whole section
  // from the file.
  QString Text() const { return caption + contact + url + skin + line + hosts; }
};

// Gives each test a temporary install folder with the clip and settings file, and a private
// XDG_CONFIG_HOME for the login record. It also swaps the request, skin and opener hooks for
// recorders, and TearDown undoes every change.
class LoginWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(dir_.isValid());
    folder_ = dir_.path();
    QDir().mkpath(folder_ + "/picture");
    // The login button looks for picture/books.avi and refuses to send without it, as
    // MissingClipGivesTheMessageAndNoRequest shows, so every test starts with the clip in place.
    ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_SOURCE_DIR "/data/picture/books.avi"),
                            folder_ + "/picture/books.avi"));
    // qgetenv gives a null array when the variable was unset, which lets TearDown tell unsetting
    // apart from restoring an empty value.
    oldXdg_ = qgetenv("XDG_CONFIG_HOME");
    // The login record lives under cfg/smsdesk in this folder (see Store), so no test touches the
    // user's real record.
    qputenv("XDG_CONFIG_HOME", (folder_ + "/cfg").toUtf8());
    TForm1::SetInstallFolder(folder_);
    WriteIni(IniParts().Text());
    // Kept so tests that need the real request or opener can put them back, and so TearDown
    // restores them.
    savedRequest_ = TForm3::LoginRequest;
    savedOpen_ = TForm1::OpenUrlHook;
    // Logs each request as "user/password" and answers with reply_, which a test sets before
    // firing the wait timer; an unset reply_ is empty, which the decoder treats as not understood.
    TForm3::LoginRequest = [this](const std::string& u, const std::string& p) {
      requests_.push_back(u + "/" + p);
      return reply_;
    };
    TForm3::CityTreeStep = nullptr;
    TForm1::LoadSkinHook = [this](int n) { skins_.push_back(n); };
    // When openResult_ is true, this reports an opener that ended with code 0 at once. When it is
    // false, it returns false without calling ended, which the about page reports as "无法打开关于文档".
    TForm1::OpenUrlHook = [this](const QUrl& u, std::function<void(int)> ended) {
      opened_.push_back(u);
      if (openResult_) ended(0);
      return openResult_;
    };
  }

  void TearDown() override {
    // The windows go first, while the hooks and install folder they were built with are still in
    // place.
    DestroyForms();
    TForm3::LoginRequest = savedRequest_;
    TForm3::CityTreeStep = nullptr;
    TForm1::LoadSkinHook = nullptr;
    TForm1::OpenUrlHook = savedOpen_;
    TForm1::SetInstallFolder(QString());
    ui::SetApplicationTitle(QString());
    if (oldXdg_.isNull()) qunsetenv("XDG_CONFIG_HOME"); else qputenv("XDG_CONFIG_HOME", oldXdg_);
  }

  // Settings files use CRLF line ends, so every "\n" in the test text becomes "\r\n" before the
  // GBK bytes are written whole.
  void WriteIni(const QString& text) {
    QString crlf = text;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    ASSERT_TRUE(safefile::WriteFile((folder_ + "/Company_Info.ini").toStdString(), G(crlf)));
  }
  // Returns the raw bytes, or an empty string if the read fails, because the result of ReadFile is
  // ignored; callers search for keys ending in "\r\n".
  std::string ReadIni() {
    std::string data;
    safefile::ReadFile((folder_ + "/Company_Info.ini").toStdString(), &data);
    return data;
  }
  // A new store on each call, so every read sees what is on disk now rather than a cached record.
  secret::LoginStore Store() { return secret::LoginStore((folder_ + "/cfg/smsdesk").toStdString()); }

  // The login window on its own, shown as at start.
  void CreateLogin() {
    Form1 = new TForm1();
    Form1->Timer1->SetEnabled(false);
    Form1->show();
  }
  // The main window (which creates and shows the login window) and the connecting window.
  void CreateAll() {
    Form2 = new TForm2();
    Form3 = new TForm3();
    Form1->Timer1->SetEnabled(false);
    // Boxes shown while the windows start are dropped, so a test counts only the boxes its own
    // steps cause.
    messages_.Clear();
  }
  void DestroyForms() { clienttest::DestroyLoginForms(); }
  // Acts like a program restart: the new windows read the settings file and the login record from
  // disk again.
  void Restart() {
    DestroyForms();
    CreateAll();
  }
  // Presses the login button directly; the request itself is sent only when the connecting
  // window's Timer1 fires.
  void Login(const QString& user, const QString& pass) {
    Form1->Edit1->setText(user);
    Form1->Edit2->setText(pass);
    Form1->Button2Click();
  }

  // Records boxes instead of showing them; Shown lists them in order and LastText gives the text
  // of the latest.
  ui::ScriptedMessages messages_;
  QTemporaryDir dir_;
  QString folder_;
  QByteArray oldXdg_;
  std::string reply_;
  std::vector<std::string> requests_;
  std::vector<int> skins_;
  std::vector<QUrl> opened_;
  bool openResult_ = true;
  std::function<std::string(const std::string&, const std::string&)> savedRequest_;
  std::function<bool(const QUrl&, std::function<void(int)>)> savedOpen_;
};

// Each contact line adds to the memo: the first adds 15 pixels and each further one 30, since a
// blank line separates the values, up to 120. The window shrinks by whatever the memo does not
// use.
TEST_F(LoginWindowTest, ContactLinesSetTheHeights) {
  const int memo[] = {0, 15, 45, 75, 105, 120, 120};
  for (int n = 0; n <= 6; ++n) {
    SCOPED_TRACE(n);
    IniParts parts;
    // The keys are L1..Ln rather than the default Line1, Line2, and the expected text still lists
    // every value in order.
    parts.contact = QStringLiteral("[Contact]\n");
    QStringList want;
    for (int i = 1; i <= n; ++i) {
      parts.contact += QStringLiteral("L%1=联系%1\n").arg(i);
      if (i > 1) want << QString();
      want << QStringLiteral("联系%1").arg(i);
    }
    WriteIni(parts.Text());
    CreateLogin();
    // For example, with n=2 the memo is 45, shrink is 75 and the window height is 330-22-75=233;
    // the 22 is the line-choice row, which is hidden at start.
    const int shrink = 120 - memo[n];
    EXPECT_EQ(Form1->Memo1->height(), memo[n]);
    EXPECT_EQ(Form1->height(), 330 - 22 - shrink);  // line choice hidden at start
    EXPECT_EQ(Form1->Label8->y(), 310 - 22 - shrink);
    EXPECT_EQ(Form1->Label9->y(), 310 - 22 - shrink);
    EXPECT_EQ(Form1->Memo1->y(), 188 - 22);
    EXPECT_EQ(Form1->Memo1->toPlainText(), want.join('\n'));
    DestroyForms();
  }
}

// Button1 toggles the line choice: showing it grows the window and panel by 22 and moves the memo
// and both labels down, and a second press puts every height and position back.
TEST_F(LoginWindowTest, LineChoiceShownAndHidden) {
  CreateLogin();
  const int h = Form1->height(), memoY = Form1->Memo1->y(), labelY = Form1->Label9->y();
  EXPECT_FALSE(Form1->LineComboShown);
  EXPECT_TRUE(Form1->ComboBox1->isHidden());
  Form1->Button1Click();
  EXPECT_TRUE(Form1->LineComboShown);
  EXPECT_FALSE(Form1->ComboBox1->isHidden());
  EXPECT_EQ(Form1->height(), h + 22);
  EXPECT_EQ(Form1->Panel1->height(), h + 22);
  EXPECT_EQ(Form1->Memo1->y(), memoY + 22);
  EXPECT_EQ(Form1->Label8->y(), labelY + 22);
  EXPECT_EQ(Form1->Label9->y(), labelY + 22);
  // A screenshot is saved only when LOGIN_GRAB_DIR names a folder; otherwise the test only checks
  // geometry.
  if (qEnvironmentVariableIsSet("LOGIN_GRAB_DIR"))
    Form1->grab().save(qEnvironmentVariable("LOGIN_GRAB_DIR") + "/login_line_shown.png");
  Form1->Button1Click();
  EXPECT_FALSE(Form1->LineComboShown);
  EXPECT_TRUE(Form1->ComboBox1->isHidden());
  EXPECT_EQ(Form1->height(), h);
  EXPECT_EQ(Form1->Label9->y(), labelY);
  if (qEnvironmentVariableIsSet("LOGIN_GRAB_DIR"))
    Form1->grab().save(qEnvironmentVariable("LOGIN_GRAB_DIR") + "/login_line_hidden.png");
}

// The brand caption titles the login window, the main window and the application, and the login
// window is the current session source.
TEST_F(LoginWindowTest, CaptionsFromTheBrand) {
  CreateAll();
  EXPECT_EQ(Form1->windowTitle(), QStringLiteral("测试品牌"));
  EXPECT_EQ(Form2->windowTitle(), QStringLiteral("测试品牌"));
  EXPECT_EQ(ui::ApplicationTitle(), QStringLiteral("测试品牌"));
  EXPECT_EQ(CurrentSession(), static_cast<SessionSource*>(Form1));

  // The application title is cleared first so the restarted windows cannot inherit the title from
  // the first run.
  ui::SetApplicationTitle(QString());
  IniParts parts;
  parts.caption.clear();
  WriteIni(parts.Text());
  Restart();
  EXPECT_EQ(Form1->windowTitle(), QString());
  // With no caption section the login window has no title, while the main window falls back to its
  // own fixed title.
  EXPECT_EQ(Form2->windowTitle(), QStringLiteral("Zelqua企业短信群发专家"));
}

// Each settings step (link, skin, line) is read on its own, so a bad value in one leaves the
// others as they would be.
TEST_F(LoginWindowTest, SettingsStepsRunIndependently) {
  struct Case {
    const char* what;
    QString url, skin, line;
    std::vector<int> skins;
    int index;
    QString text;
    bool label8;
    QString label9;
  };
  const QString noLine;
  // Traced from the cases: skin -1 loads skin 0, while -2, 25 and "abc" load none. line_index -1
  // selects entry 0, 5 gives index -1 but still shows line_name, and "x" gives -1 with empty text.
  // A missing line_name shows the entry's own text, and the link label appears only for a
  // non-blank Url.
  const Case cases[] = {
      {"as shipped", "[Contact_Url]\nUrl=http://www.example.com/\n",
       "[Create_Skin]\nSkin_index=-1\n", "[Create_Line]\nline_index=-1\nline_name=甲\n",
       {0}, 0, "甲", true, "http://www.example.com/"},
      {"chosen", "", "[Create_Skin]\nSkin_index=5\n",
       "[Create_Line]\nline_index=1\nline_name=乙\n", {5}, 1, "乙", false, ""},
      {"line out of range", "", "[Create_Skin]\nSkin_index=0\n",
       "[Create_Line]\nline_index=5\nline_name=丙\n", {0}, -1, "丙", false, ""},
      {"sections missing", "", "", "", {}, -1, "", false, ""},
      {"damaged skin keeps the line", "[Contact_Url]\nUrl= \n", "[Create_Skin]\nSkin_index=abc\n",
       "[Create_Line]\nline_index=1\nline_name=乙\n", {}, 1, "乙", false, ""},
      {"skin past the store, line not a number", "", "[Create_Skin]\nSkin_index=25\n",
       "[Create_Line]\nline_index=x\nline_name=乙\n", {}, -1, "", false, ""},
      {"no line name", "", "[Create_Skin]\nSkin_index=-2\n", "[Create_Line]\nline_index=1\n",
       {}, 1, kItem1, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IniParts parts;
    parts.url = c.url;
    parts.skin = c.skin;
    parts.line = c.line;
    WriteIni(parts.Text());
    skins_.clear();
    CreateLogin();
    // skins_ holds the argument of each LoadSkinHook call, so an empty list means no skin was
    // loaded.
    EXPECT_EQ(skins_, c.skins);
    EXPECT_EQ(Form1->ComboBox1->currentIndex(), c.index);
    EXPECT_EQ(Form1->ComboBox1->currentText(), c.text);
    EXPECT_EQ(Form1->LineIndex(), c.index);
    EXPECT_EQ(!Form1->Label8->isHidden(), c.label8);
    EXPECT_EQ(Form1->Label9->text(), c.label9);
    DestroyForms();
  }
}

// Choosing a line writes its index and GBK entry text into Create_Line, leaves other sections
// alone, and a new window selects it again.
TEST_F(LoginWindowTest, LineChoiceIsSavedAndRestored) {
  CreateLogin();
  Form1->ComboBox1->setCurrentIndex(1);
  Form1->ComboBox1Select();
  EXPECT_EQ(Form1->LineIndex(), 1);  // the next request reads it at once
  const std::string ini = ReadIni();
  EXPECT_NE(ini.find("line_index=1\r\n"), std::string::npos);
  EXPECT_NE(ini.find("line_name=" + G(kItem1) + "\r\n"), std::string::npos);
  EXPECT_NE(ini.find("[Service_Host]"), std::string::npos);  // other sections kept
  DestroyForms();
  CreateLogin();
  EXPECT_EQ(Form1->ComboBox1->currentIndex(), 1);
  EXPECT_EQ(Form1->ComboBox1->currentText(), kItem1);
}

// Company_Info.ini is a FIFO: the window comes up at once, says once that its settings
// cannot be read, and the line choice saves nothing over the file.
TEST_F(LoginWindowTest, UnreadableSettingsFileIsToldOnceAndNeverSavedOver) {
  // The regular file is removed first, because MakeFifo needs the path free.
  const std::string path = (folder_ + "/Company_Info.ini").toStdString();
  ASSERT_TRUE(QFile::remove(folder_ + "/Company_Info.ini"));
  ASSERT_TRUE(testsupport::MakeFifo(path));
  CreateLogin();
  ASSERT_EQ(messages_.Shown().size(), 1u);
  EXPECT_EQ(messages_.Shown()[0].text, QStringLiteral("无法读取Company_Info.ini，本次运行的设置不会保存。"));
  Form1->ComboBox1->setCurrentIndex(1);
  Form1->ComboBox1Select();
  // Hiding and showing runs the show steps again; the box count must stay at one, and IsFifo
  // proves no regular file replaced the FIFO.
  Form1->hide();
  Form1->show();
  EXPECT_EQ(messages_.Shown().size(), 1u);
  EXPECT_TRUE(testsupport::IsFifo(path));
}

// Both the skin written through CurrentCompanyIni and the later line choice end up in the file,
// and the next show loads skin 7. The line save therefore did not write over the skin with an
// older copy of the settings.
TEST_F(LoginWindowTest, ShowingAgainReadsTheSharedStore) {
  CreateLogin();
  ASSERT_NE(CurrentCompanyIni(), nullptr);
  // The skin menu saves a skin through the one store; the line choice saves after it.
  ASSERT_TRUE(CurrentCompanyIni()->WriteValues("Create_Skin", {{"Skin_index", "7"}, {"Skin_name", "x"}}));
  Form1->ComboBox1->setCurrentIndex(1);
  Form1->ComboBox1Select();
  skins_.clear();
  Form1->hide();
  Form1->show();
  EXPECT_EQ(skins_, (std::vector<int>{7}));
  EXPECT_EQ(Form1->ComboBox1->currentIndex(), 1);
  const std::string ini = ReadIni();
  EXPECT_NE(ini.find("Skin_index=7\r\n"), std::string::npos);
  EXPECT_NE(ini.find("line_index=1\r\n"), std::string::npos);
}

// Ticking the box saves the GBK user name and the password, the password is not stored as plain
// text, and unticking stores "no" with both fields empty.
TEST_F(LoginWindowTest, RememberBoxAndRestart) {
  CreateAll();
  EXPECT_FALSE(Store().Exists());
  Form1->Edit1->setText(QStringLiteral("张三"));
  Form1->Edit2->setText(QStringLiteral("pw secret"));
  Form1->CheckBox1->click();  // the user's click runs CheckBox1Click
  secret::LoginRecord rec;
  ASSERT_TRUE(Store().Read(&rec));
  EXPECT_EQ(rec.remember, "yes");
  EXPECT_EQ(rec.userName, G(QStringLiteral("张三")));
  EXPECT_EQ(rec.password, "pw secret");
  std::string onDisk;
  safefile::ReadFile(Store().RecordPath(), &onDisk);
  EXPECT_EQ(onDisk.find("pw secret"), std::string::npos);

  // The box the window ticks itself at start stores nothing: the record stays as it was.
  const std::string before = testsupport::ReadBytes(Store().RecordPath());
  Restart();
  EXPECT_EQ(Form1->Edit1->text(), QStringLiteral("张三"));
  EXPECT_EQ(Form1->Edit2->text(), QStringLiteral("pw secret"));
  EXPECT_TRUE(Form1->CheckBox1->isChecked());
  EXPECT_EQ(Form1->UserName(), G(QStringLiteral("张三")));
  EXPECT_EQ(Form1->Password(), "pw secret");
  EXPECT_EQ(testsupport::ReadBytes(Store().RecordPath()), before);
  EXPECT_TRUE(messages_.Shown().empty());

  Form1->CheckBox1->click();  // forgets at once
  ASSERT_TRUE(Store().Read(&rec));
  EXPECT_EQ(rec.remember, "no");
  EXPECT_EQ(rec.userName, "");
  EXPECT_EQ(rec.password, "");

  // With "no" stored, showing the window again empties what was typed.
  Form1->Edit1->setText("typed");
  Form1->Edit2->setText("typed");
  Form1->hide();
  Form1->show();
  EXPECT_EQ(Form1->Edit1->text(), QString());
  EXPECT_EQ(Form1->Edit2->text(), QString());
  Restart();
  EXPECT_EQ(Form1->Edit1->text(), QString());
  EXPECT_FALSE(Form1->CheckBox1->isChecked());
}

// "Forget me" on a full disk: the user is told, and the password cannot be read back.
TEST_F(LoginWindowTest, ForgetThatCannotBeSavedIsTold) {
  CreateAll();
  Form1->Edit1->setText(QStringLiteral("user"));
  Form1->Edit2->setText(QStringLiteral("pw secret"));
  Form1->CheckBox1->click();
  messages_.Clear();
  // A file size limit of one byte makes the record write fail as a full disk would; the lambda's
  // return value only satisfies the helper.
  testsupport::WithFileSizeLimit(1, [] {
    Form1->CheckBox1->click();
    return 0;
  });
  ASSERT_EQ(messages_.Shown().size(), 1u);
  EXPECT_EQ(messages_.Shown()[0].text,
            QStringLiteral("无法保存“不记住用户名和密码”的设置，请检查磁盘空间后重试。"));
  Restart();
  EXPECT_EQ(Form1->Edit2->text(), QString()) << "the password stayed readable";
}

// A FIFO in place of the record: the tick returns at once, and the user is told that
// nothing was remembered.
TEST_F(LoginWindowTest, RememberThatCannotBeSavedIsToldAtOnce) {
  CreateAll();
  ASSERT_TRUE(QDir().mkpath(folder_ + "/cfg/smsdesk"));
  ASSERT_TRUE(testsupport::MakeFifo(Store().RecordPath()));
  Form1->Edit1->setText(QStringLiteral("user"));
  Form1->Edit2->setText(QStringLiteral("pw"));
  messages_.Clear();
  // A writer stuck on the FIFO would be let go after a few seconds, so the test ends.
  std::atomic<bool> done{false};
  // For the first 3 s (300 × 10 ms) this thread only waits; after that it keeps opening the FIFO
  // for reading, so a writer blocked waiting for a reader is released and the test cannot hang.
  std::thread release([&] {
    for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (!done) {
      // O_NONBLOCK lets a read-only open of a FIFO succeed even with no writer, so this thread
      // never blocks itself.
      int fd = ::open(Store().RecordPath().c_str(), O_RDONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  QElapsedTimer t;
  t.start();
  Form1->CheckBox1->click();
  done = true;
  release.join();
  EXPECT_LT(t.elapsed(), 1000);
  EXPECT_TRUE(Form1->CheckBox1->isChecked());
  ASSERT_EQ(messages_.Shown().size(), 1u);
  EXPECT_EQ(messages_.LastText(), QStringLiteral("无法保存登录信息，下次启动时需要重新输入用户名和密码。"));
  EXPECT_TRUE(testsupport::IsFifo(Store().RecordPath()));
}

// With no record on disk, showing again keeps the typed text. With a damaged password, the user
// name still loads and the box stays ticked, but the password field stays empty.
TEST_F(LoginWindowTest, NothingStoredLeavesTheFieldsAndTamperedPasswordIsEmpty) {
  CreateAll();
  Form1->Edit1->setText("typed");
  Form1->hide();
  Form1->show();
  EXPECT_EQ(Form1->Edit1->text(), QStringLiteral("typed"));
  EXPECT_FALSE(Store().Exists());

  ASSERT_TRUE(Store().Write({"bob", "the password", "yes"}));
  std::string data;
  ASSERT_TRUE(safefile::ReadFile(Store().RecordPath(), &data));
  // The ten-character key plus 2 lands on the second byte of the stored value; swapping Q and R
  // always changes that byte, whatever it was.
  size_t at = data.find("User_Pass=") + 12;
  data[at] = data[at] == 'Q' ? 'R' : 'Q';
  ASSERT_TRUE(safefile::WriteFile(Store().RecordPath(), data));
  Restart();
  EXPECT_EQ(Form1->Edit1->text(), QStringLiteral("bob"));
  EXPECT_EQ(Form1->Edit2->text(), QString());
  EXPECT_TRUE(Form1->CheckBox1->isChecked());
}

// An empty user name, an empty password or both give the same single box, start no wait and send
// no request.
TEST_F(LoginWindowTest, EmptyFieldsSendNothing) {
  CreateAll();
  const QString fields[][2] = {{"", ""}, {"user", ""}, {"", "pass"}};
  for (const auto& f : fields) {
    SCOPED_TRACE((f[0] + "/" + f[1]).toStdString());
    messages_.Clear();
    Login(f[0], f[1]);
    ASSERT_EQ(messages_.Shown().size(), 1u);
    EXPECT_EQ(messages_.LastText(), QStringLiteral("密码不能为空！"));
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_FALSE(Form3->Timer1->Enabled());
  }
  EXPECT_TRUE(requests_.empty());
}

// Both fields refuse a character outside the Basic Multilingual Plane while accepting Chinese and
// Latin text; pos is only the position argument that validate requires.
TEST_F(LoginWindowTest, FieldsRefuseTextTheServiceCannotHold) {
  CreateLogin();
  for (QLineEdit* e : {Form1->Edit1, Form1->Edit2}) {
    ASSERT_NE(e->validator(), nullptr);
    int pos = 0;
    QString ok = QStringLiteral("张三abc"), bad = QStringLiteral("ab\U0001F600");
    EXPECT_EQ(e->validator()->validate(ok, pos), QValidator::Acceptable);
    EXPECT_EQ(e->validator()->validate(bad, pos), QValidator::Invalid);
  }
}

TEST_F(LoginWindowTest, MissingClipGivesTheMessageAndNoRequest) {
  CreateAll();
  QFile::remove(folder_ + "/picture/books.avi");
  Login("demo", "demo123");
  EXPECT_EQ(messages_.LastText(), QStringLiteral("系统文件丢失，请重新安装"));
  EXPECT_FALSE(Form3->isVisible());
  EXPECT_FALSE(Form3->Timer1->Enabled());
  EXPECT_TRUE(requests_.empty());
}

// Since "no" is stored, a new show would empty the fields, so Edit1 still holding "demo" proves
// the login window was not shown again. Two presses still send just one request, because requests
// go out only when the 2500 ms timer fires.
TEST_F(LoginWindowTest, LoginButtonStartsOneWaitAndKeepsTheFields) {
  CreateAll();
  ASSERT_TRUE(Store().Write({"", "", "no"}));
  // Never stays on top, which would cover the boxes of other windows; the connecting
  // window stands over it instead.
  EXPECT_FALSE(Form1->windowFlags() & Qt::WindowStaysOnTopHint);
  Login("demo", "demo123");
  EXPECT_FALSE(Form1->windowFlags() & Qt::WindowStaysOnTopHint);
  ASSERT_NE(Form3->windowHandle(), nullptr);
  EXPECT_EQ(Form3->windowHandle()->transientParent(), Form1->windowHandle());
  EXPECT_TRUE(Form1->isVisible());
  EXPECT_EQ(Form1->Edit1->text(), QStringLiteral("demo"));  // not a new show
  EXPECT_TRUE(Form3->isVisible());
  EXPECT_TRUE(Form3->Animate1->Active());
  EXPECT_TRUE(Form3->Timer1->Enabled());
  EXPECT_EQ(Form3->Timer1->Interval(), 2500);
  Form1->Button2Click();  // a second press restarts the same wait
  EXPECT_TRUE(Form3->Timer1->Enabled());
  reply_ = "1|";
  Form3->Timer1->Fire();
  EXPECT_FALSE(Form3->Timer1->Enabled());
  EXPECT_EQ(requests_, (std::vector<std::string>{"demo/demo123"}));
}

// One expected result per reply: the box text, whether the login window comes back, and the main
// window's state (Label6) and labels; an empty state means the main window stays hidden.
struct Outcome {
  const char* reply;          // UTF-8, sent as GBK
  const char* message;        // "" for none
  bool loginShown;
  const char* state;          // Label6
  const char* label3, *label4, *label5;
};

// Any box must be a "提醒" question with one OK button over a visible window, and over the login
// window whenever that window is shown again. After that come the shared checks: connecting window
// hidden, animation stopped and rewound.
void Expect(const Outcome& o, const std::vector<ui::MsgRecord>& shown) {
  if (o.message[0]) {
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QString::fromUtf8(o.message));
    EXPECT_EQ(shown[0].caption, QStringLiteral("提醒"));
    EXPECT_EQ(shown[0].icon, ui::MsgIcon::Question);
    EXPECT_EQ(shown[0].buttons, ui::MsgButtons::Ok);
    // Over a shown window, never over the connecting window just hidden.
    ASSERT_NE(shown[0].parent, nullptr);
    EXPECT_NE(shown[0].parent, static_cast<QWidget*>(Form3));
    if (o.loginShown) { EXPECT_EQ(shown[0].parent, static_cast<QWidget*>(Form1)); }
  } else {
    EXPECT_TRUE(shown.empty());
  }
  EXPECT_EQ(Form1->isVisible(), o.loginShown);
  EXPECT_FALSE(Form3->isVisible());
  EXPECT_FALSE(Form3->Animate1->Active());
  EXPECT_EQ(Form3->Animate1->FrameIndex(), 0);
  EXPECT_EQ(Form2->Label6->text(), QString::fromUtf8(o.state));
  EXPECT_EQ(Form2->Label3->text(), QString::fromUtf8(o.label3));
  EXPECT_EQ(Form2->Label4->text(), QString::fromUtf8(o.label4));
  EXPECT_EQ(Form2->Label5->text(), QString::fromUtf8(o.label5));
  // The main window is visible exactly when a state is set, with state "3" showing picture 0 and
  // state "0" picture 1.
  EXPECT_EQ(Form2->isVisible(), std::string(o.state) != "");
  if (std::string(o.state) == "3") {
    EXPECT_EQ(Form2->Image1->pixmap().toImage(), Form2->ImageList1[0].toImage());
  }
  if (std::string(o.state) == "0") {
    EXPECT_EQ(Form2->Image1->pixmap().toImage(), Form2->ImageList1[1].toImage());
  }
}

const char kTimeout[] = "连接服务器超时，请检查网络！";
const char kNotUnderstood[] = "无法识别服务器的应答，请稍后再试！";

// "3|n" connects and shows the balance n, and "3" alone leaves the count empty. "1|" and "2|"
// return to the login window with their boxes, "error|text" shows the text and an offline main
// window, and anything else is not understood.
TEST_F(LoginWindowTest, ReplyDecoderAsTheUserSeesIt) {
  const Outcome cases[] = {
      {"3|1234", "", false, "3", "已连接服务器", "剩余短信1234条", "用户：演示"},
      {"3", "", false, "3", "已连接服务器", "剩余短信条", "用户：演示"},
      {"1|", "您输入的用户名或者密码错误，请重新输入", true, "", "", "", ""},
      {"2|", "该帐户被停用", true, "", "", "", ""},
      {"error|连接服务器超时，请检查网络！", kTimeout, false, "0", "未连接服务器", "", ""},
      {"error|服务器维护", "服务器维护", false, "0", "未连接服务器", "", ""},
      // An empty or unreadable reply is no time-out: the answer was not understood.
      {"", kNotUnderstood, true, "", "", "", ""},
      {"9|暂停服务", kNotUnderstood, true, "", "", "", ""},
      {"<html>busy</html>", kNotUnderstood, true, "", "", "", ""},
  };
  CreateAll();
  for (const Outcome& o : cases) {
    SCOPED_TRACE(o.reply);
    // Each case starts from fresh windows, and Label3 is cleared so the check only passes if this
    // reply set it.
    Restart();
    Form2->Label3->setText(QString());
    reply_ = G(QString::fromUtf8(o.reply));
    Login(QStringLiteral("演示"), "pw");
    ASSERT_TRUE(Form3->Timer1->Enabled());
    // Cleared after Login so only the box caused by the reply is counted.
    messages_.Clear();
    Form3->Timer1->Fire();
    Expect(o, messages_.Shown());
  }
}

TEST_F(LoginWindowTest, ClosedBoxLeavesTheConnectingWindowHidden) {
  CreateAll();
  reply_ = "1|";
  Login("u", "p");
  ASSERT_TRUE(Form3->isVisible());
  // An empty handler shows a real box; the earlier handler is returned so it can be put back after
  // Fire.
  const ui::MsgHandler script = ui::SetMessageHandler({});  // a real box, closed by the user
  QWidget* boxParent = nullptr;
  bool closed = false;
  // The box is modal and runs inside Fire, so its own event loop runs these timers; the closer
  // tries again every 20 ms until a modal widget exists.
  std::function<void()> closeBox = [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      boxParent = box->parentWidget();
      box->close();
      closed = true;
    } else {
      QTimer::singleShot(20, closeBox);
    }
  };
  QTimer::singleShot(20, closeBox);
  Form3->Timer1->Fire();
  ui::SetMessageHandler(script);
  ASSERT_TRUE(closed);
  EXPECT_EQ(boxParent, static_cast<QWidget*>(Form1));
  QApplication::processEvents();
  EXPECT_FALSE(Form3->isVisible()) << "the stopped connecting window stays hidden";
  EXPECT_TRUE(Form1->isVisible());
}

// Service text is shown as plain text, so markup appears literally. A long balance is cut so the
// four-character prefix and the digits fill ui::kShownChars, and a two-character ellipsis follows.
TEST_F(LoginWindowTest, ServiceTextIsShownPlainAndCapped) {
  struct Case {
    std::string balance;
    QString user, label4, label5;
  } cases[] = {
      {"<b>1</b>", QStringLiteral("<i>u</i>"), QStringLiteral("剩余短信<b>1</b>条"), QStringLiteral("用户：<i>u</i>")},
      {std::string(60000, '9'), QStringLiteral("u"),
       QStringLiteral("剩余短信") + QString(ui::kShownChars - 4, QLatin1Char('9')) + QStringLiteral("……"),
       QStringLiteral("用户：u")},
  };
  CreateAll();
  for (const Case& c : cases) {
    Restart();
    reply_ = "3|" + c.balance;
    Login(c.user, "pw");
    Form3->Timer1->Fire();
    EXPECT_EQ(Form2->Label4->text(), c.label4);
    EXPECT_EQ(Form2->Label5->text(), c.label5);
    for (QLabel* l : {Form2->Label4, Form2->Label5}) EXPECT_EQ(l->textFormat(), Qt::PlainText);
  }
}

// CityTreeStep returning false gives the "程序文件丢失" box. Inside the step the main window already
// shows state 3 and the connecting window is hidden, and the balance label survives the failure.
TEST_F(LoginWindowTest, ConnectedStateComesBeforeTheCityTree) {
  CreateAll();
  TForm3::CityTreeStep = [] {
    // The window state is already that of a connection when the tree is built.
    EXPECT_EQ(Form2->Label6->text(), QStringLiteral("3"));
    EXPECT_FALSE(Form3->isVisible());
    return false;
  };
  reply_ = "3|7";
  Login("u", "p");
  Form3->Timer1->Fire();
  EXPECT_EQ(messages_.LastText(), QStringLiteral("程序文件丢失，请重新安装"));
  EXPECT_EQ(Form2->Label4->text(), QStringLiteral("剩余短信7条"));
}

// The request sleeps 900 ms; the check at 600 ms can only run if Fire keeps handling events during
// the request, and by then the animation must have moved on by at least two frames.
TEST_F(LoginWindowTest, AnimationMovesWhileTheRequestRuns) {
  CreateAll();
  TForm3::LoginRequest = [](const std::string&, const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    return std::string("1|");
  };
  Login("u", "p");
  int frameDuring = -1;
  bool shownDuring = false;
  QTimer::singleShot(600, [&] {
    frameDuring = Form3->Animate1->FrameIndex();
    shownDuring = Form3->isVisible();
    if (qEnvironmentVariableIsSet("LOGIN_GRAB_DIR"))
      Form3->grab().save(qEnvironmentVariable("LOGIN_GRAB_DIR") + "/connecting.png");
  });
  Form3->Timer1->Fire();
  EXPECT_TRUE(shownDuring);
  EXPECT_GE(frameDuring, 2);
  EXPECT_EQ(messages_.LastText(), QStringLiteral("您输入的用户名或者密码错误，请重新输入"));
}

// Closing the login window without logging in shows the main window offline: state "0", "未连接服务器"
// and picture 1.
TEST_F(LoginWindowTest, ClosingGivesTheOfflineMainWindow) {
  CreateAll();
  EXPECT_FALSE(Form2->isVisible());
  EXPECT_EQ(Form2->Label6->text(), QString());
  Form1->close();
  EXPECT_FALSE(Form1->isVisible());
  EXPECT_TRUE(Form2->isVisible());
  EXPECT_EQ(Form2->Label3->text(), QStringLiteral("未连接服务器"));
  EXPECT_EQ(Form2->Label4->text(), QString());
  EXPECT_EQ(Form2->Label5->text(), QString());
  EXPECT_EQ(Form2->Label6->text(), QStringLiteral("0"));
  EXPECT_EQ(Form2->Image1->pixmap().toImage(), Form2->ImageList1[1].toImage());
}

TEST_F(LoginWindowTest, LinkAndAboutPage) {
  CreateLogin();
  EXPECT_EQ(Form1->Label9->Colour(), QColor(0, 0, 128));
  Form1->Label9MouseEnter();
  EXPECT_EQ(Form1->Label9->Colour(), QColor(Qt::red));
  Form1->Label9MouseLeave();
  EXPECT_EQ(Form1->Label9->Colour(), QColor(Qt::blue));

  struct Case {
    const char* text;
    const char* opened;  // "" for nothing
  };
  const Case links[] = {
      {"http://www.example.com/", "http://www.example.com/"},
      {"www.example.com", "http://www.example.com"},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
  };
  for (const Case& c : links) {
    SCOPED_TRACE(c.text);
    opened_.clear();
    Form1->Label9->setText(c.text);
    Form1->Label9Click();
    if (c.opened[0]) {
      ASSERT_EQ(opened_.size(), 1u);
      EXPECT_EQ(opened_[0].toString(), c.opened);
    } else {
      EXPECT_TRUE(opened_.empty());
    }
  }

  opened_.clear();
  // The about page is index.html in the install folder; when it is missing there is a box and no
  // open, and an opener that does not start gives its own box.
  Form1->Button3Click();  // no page beside the program
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(messages_.LastText(), QStringLiteral("关于文档文件丢失"));
  messages_.Clear();
  ASSERT_TRUE(safefile::WriteFile((folder_ + "/index.html").toStdString(), "<html></html>"));
  Form1->Button3Click();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], QUrl::fromLocalFile(folder_ + "/index.html"));
  EXPECT_TRUE(messages_.Shown().empty());
  openResult_ = false;  // the opener did not start
  Form1->Button3Click();
  EXPECT_EQ(messages_.LastText(), QStringLiteral("无法打开关于文档"));
}

// PATH holds only the test's bin folder, so the opener found is the script below or none at all.
// Exit code 3 means no browser, and any other failure code gives the plain "无法打开关于文档".
TEST_F(LoginWindowTest, AboutPageTellsAMissingOpenerFromAMissingPage) {
  CreateLogin();
  TForm1::OpenUrlHook = savedOpen_;  // the real opener, found in PATH
  const QByteArray oldPath = qgetenv("PATH");
  const QString bin = folder_ + "/bin";
  ASSERT_TRUE(QDir().mkpath(bin));
  qputenv("PATH", bin.toUtf8());
  struct Case {
    const char* what;
    bool page, opener;
    int exitCode;         // the opener's
    const char* message;  // "" when the page opens
  } cases[] = {
      {"no page, no opener", false, false, 0, "关于文档文件丢失"},
      {"page, no opener", true, false, 0, "找不到打开关于文档的程序xdg-open，请安装xdg-utils"},
      {"no page, opener", false, true, 0, "关于文档文件丢失"},
      {"page and opener", true, true, 0, ""},
      // The opener is there, but no browser: it ends with 3 and prints only to a terminal.
      {"opener without a browser", true, true, 3, "没有找到可以打开关于文档的网页浏览器，请安装浏览器后重试。"},
      {"opener that fails", true, true, 4, "无法打开关于文档"},
  };
  const QString page = folder_ + "/index.html";
  const QString marker = folder_ + "/opened";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(page);
    QFile::remove(bin + "/xdg-open");
    QFile::remove(marker);
    if (c.page) { ASSERT_TRUE(safefile::WriteFile(page.toStdString(), "<html></html>")); }
    if (c.opener) {
      // Written whole, then renamed: once the marker is there, it is complete.
      const std::string script = "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker.toStdString() + ".part'\n/bin/mv '" +
                                 marker.toStdString() + ".part' '" + marker.toStdString() + "'\nexit " +
                                 std::to_string(c.exitCode) + "\n";
      ASSERT_TRUE(safefile::WriteFile((bin + "/xdg-open").toStdString(), script));
      ASSERT_TRUE(QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::ExeOwner));
    }
    messages_.Clear();
    Form1->Button3Click();
    if (c.opener && c.page) {
      // Told once the opener has ended; an opener that succeeds says nothing.
      testsupport::SpinUntil([&] { return !messages_.Shown().empty(); }, c.message[0] ? 30000 : 500);
    }
    EXPECT_EQ(messages_.LastText(), QString::fromUtf8(c.message));
    EXPECT_LE(messages_.Shown().size(), 1u);
    if (c.opener && c.page) {
      // The opener runs on its own; its file is there once complete.
      EXPECT_TRUE(testsupport::SpinUntil([&] { return QFile::exists(marker); }, 30000));
      std::string opened;
      safefile::ReadFile(marker.toStdString(), &opened);
      EXPECT_EQ(opened, page.toStdString());
    }
  }
  qputenv("PATH", oldPath);
}

// The opener may take seconds to find no browser: the window goes on meanwhile, showing
// the busy cursor, and tells the outcome once the opener has ended.
TEST_F(LoginWindowTest, OpenerThatTakesItsTimeNeverHoldsTheWindow) {
  CreateLogin();
  TForm1::OpenUrlHook = savedOpen_;
  const QByteArray oldPath = qgetenv("PATH");
  const QString bin = folder_ + "/bin";
  ASSERT_TRUE(QDir().mkpath(bin));
  ASSERT_TRUE(safefile::WriteFile((folder_ + "/index.html").toStdString(), "<html></html>"));
  // Ends (finding no browser) only once the test lets it.
  const QString go = folder_ + "/go";
  const std::string script = "#!/bin/sh\nwhile [ ! -e '" + go.toStdString() + "' ]; do sleep 0.02; done\nexit 3\n";
  ASSERT_TRUE(safefile::WriteFile((bin + "/xdg-open").toStdString(), script));
  ASSERT_TRUE(QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::ExeOwner));
  // The test bin folder comes first in PATH, so its xdg-open is found while the rest of PATH stays
  // usable.
  qputenv("PATH", (bin + ":" + QString::fromUtf8(oldPath)).toUtf8());
  Form1->Label9->setText(QStringLiteral("www.example.com"));
  struct Case {
    const char* what;
    void (TForm1::*click)();
    const char* message;
  } cases[] = {
      {"about", &TForm1::Button3Click, "没有找到可以打开关于文档的网页浏览器，请安装浏览器后重试。"},
      {"link", &TForm1::Label9Click, "没有找到可以打开网址的网页浏览器，请安装浏览器后重试。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(go);
    messages_.Clear();
    (Form1->*c.click)();  // returns while the opener still runs
    EXPECT_EQ(Form1->cursor().shape(), Qt::BusyCursor);
    bool ticked = false;
    // This 50 ms single-shot can only fire if the window thread is still handling events while the
    // opener runs.
    QTimer::singleShot(50, [&] { ticked = true; });
    EXPECT_TRUE(testsupport::SpinUntil([&] { return ticked; }, 10000)) << "the window thread goes on";
    EXPECT_TRUE(messages_.Shown().empty()) << "nothing told before the opener has ended";
    EXPECT_EQ(Form1->cursor().shape(), Qt::BusyCursor);
    ASSERT_TRUE(safefile::WriteFile(go.toStdString(), ""));
    testsupport::SpinUntil([&] { return !messages_.Shown().empty(); }, 20000);
    EXPECT_EQ(messages_.LastText(), QString::fromUtf8(c.message));
    EXPECT_EQ(Form1->cursor().shape(), Qt::ArrowCursor) << "busy no more";
  }
  qputenv("PATH", oldPath);
}

// The notice timer is enabled at construction with a 1000 ms interval and turns itself off after
// one firing.
TEST_F(LoginWindowTest, NoticeTimerRunsOnceAfterStart) {
  Form1 = new TForm1();
  EXPECT_TRUE(Form1->Timer1->Enabled());
  EXPECT_EQ(Form1->Timer1->Interval(), 1000);
  Form1->Timer1->SetEnabled(false);
  Form1->Timer1->SetEnabled(true);
  Form1->Timer1->Fire();
  EXPECT_FALSE(Form1->Timer1->Enabled());
}

// The stand-in service, started as its own program on a free loopback port.
class StandinProcess {
 public:
  explicit StandinProcess(const QString& seed) {
    const QString bin = QStringLiteral(SUITE_BINARY_DIR "/tools/standin/standin");
    if (!QFile::exists(bin)) return;
    proc_.start(bin, {"--port", "0", "--seed", seed});
    QElapsedTimer t;
    t.start();
    QByteArray line;
    // Stops at the first full line, after 10 s, or when nothing is ready and the process has
    // ended.
    while (t.elapsed() < 10000 && !line.endsWith('\n')) {
      if (!proc_.waitForReadyRead(200) && proc_.state() != QProcess::Running) break;
      line += proc_.readLine();
    }
    // "port " is five characters, so mid(5) is the number, and a line with any other form leaves
    // the port at 0.
    if (line.startsWith("port ")) port_ = line.mid(5).trimmed().toInt();
  }
  // A polite terminate first, then kill if the process has not ended within 3 s.
  ~StandinProcess() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.terminate();
      if (!proc_.waitForFinished(3000)) proc_.kill();
      proc_.waitForFinished(3000);
    }
  }
  int Port() const { return port_; }

 private:
  QProcess proc_;
  int port_ = 0;
};

TEST_F(LoginWindowTest, ThroughTheStandinService) {
  const QString seed = folder_ + "/seed.ini";
  ASSERT_TRUE(safefile::WriteFile(seed.toStdString(),
                                  "[Accounts]\r\ndemo=demo123|1|10000\r\nstopped=stop123|0|500\r\n"));
  StandinProcess standin(seed);
  if (standin.Port() <= 0) GTEST_SKIP() << "the stand-in service is not built";
  TForm3::LoginRequest = savedRequest_;  // the real request
  IniParts parts;
  // Line 2 leads nowhere: the request fails as a transport failure does.
  parts.hosts = QStringLiteral("[Service_Host]\nLine1=http://127.0.0.1:%1/\nLine2=http://127.0.0.1:1/\n")
                    .arg(standin.Port());
  WriteIni(parts.Text());
  struct Case {
    const char* user;
    const char* pass;
    int line;
    Outcome outcome;
  };
  const Case cases[] = {
      {"demo", "demo123", 0, {"", "", false, "3", "已连接服务器", "剩余短信10000条", "用户：demo"}},
      {"demo", "wrong", 0,
       {"", "您输入的用户名或者密码错误，请重新输入", true, "", "", "", ""}},
      {"stopped", "stop123", 0, {"", "该帐户被停用", true, "", "", "", ""}},
      {"demo", "demo123", 1, {"", kTimeout, false, "0", "未连接服务器", "", ""}},
  };
  CreateAll();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.pass + " line " + std::to_string(c.line));
    Restart();
    Form2->Label3->setText(QString());
    Form1->ComboBox1->setCurrentIndex(c.line);
    Login(c.user, c.pass);
    messages_.Clear();
    Form3->Timer1->Fire();
    Expect(c.outcome, messages_.Shown());
  }
}

}  // namespace
