// "从剪切板提取" under X, chosen with real clicks: the clipboard is read off the window thread,
// so the window goes on painting while an owner is slow or never answers; a silent owner is
// told in Chinese after the wait, and a large text from another program arrives whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TForm1.h"
#include "TForm2.h"
#include "forms.h"
#include "msgbox.h"
#include "recipient_model.h"
#include "suite_app.h"
#include "event_spin.h"
#include "test_support.h"
#include "x_session.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

testsupport::XSession& X() {
  static testsupport::XSession& x = testsupport::XSession::Get(true);
  static int argc = 1;
  static char name[] = "clipboard_x_test";
  static char* argv[] = {name, nullptr};
  static ui::SuiteApplication* app = x.Ready() ? new ui::SuiteApplication(argc, argv) : nullptr;
  (void)app;
  return x;
}

// A connection of the test's own to the display.
struct Conn {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ~Conn() { xcb_disconnect(c); }
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
  }
  xcb_window_t Owner() {
    xcb_get_selection_owner_reply_t* r =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, Atom("CLIPBOARD")), nullptr);
    const xcb_window_t w = r ? r->owner : 0;
    std::free(r);
    return w;
  }
};

// Counts the paint events a widget gets.
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget* w) : w_(w) { w->installEventFilter(this); }
  ~PaintCount() override { w_->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count;
    return false;
  }
  int count = 0;

 private:
  QWidget* w_;
};

class ClipboardX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!X().Ready()) GTEST_SKIP() << X().Why();
    {
      ui::ScriptedMessages startup;  // the number database is missing here
      Form2 = new TForm2();
    }
    if (Form1 && Form1->Timer1) Form1->Timer1->SetEnabled(false);
    w = Form2;
    w->TerminateStep = [] {};
    w->KillStep = [](const std::string&) {};
    w->ClipboardWaitMs = 60000;  // an owner that answers is read however busy the machine
    w->show();
    w->raise();
    w->activateWindow();
    w->PageControl1->setCurrentWidget(w->TabSheet3);
    ASSERT_TRUE(X().Activate(w));
    dir = fs::temp_directory_path() / ("clipboard_x_test." + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    if (owner > 0) {
      kill(owner, SIGTERM);
      waitpid(owner, nullptr, 0);
    }
    delete Form1;
    Form1 = nullptr;
    delete w;
    Form2 = nullptr;
    fs::remove_all(dir);
  }

  // "添加接收者", then "从剪切板提取" in its menu, clicked as a user does.
  void ChooseClipboard() {
    testsupport::XSession& x = X();
    ASSERT_TRUE(x.Click(w->Button9));
    ASSERT_TRUE(testsupport::SpinUntil([&] { return w->PopupMenu1->isVisible(); }));
    testsupport::SpinFor(100);
    const QRect item = w->PopupMenu1->actionGeometry(w->N6);
    ASSERT_TRUE(x.ClickAt(w->PopupMenu1->mapToGlobal(item.center())));
    // Started: running, or (a quick read) already done and its texts set.
    ASSERT_TRUE(testsupport::SpinUntil([&] { return w->ImportRunning() || !w->Label30->text().isEmpty(); }));
  }
  // Waits for the import's end, noting whether the progress bar was painted meanwhile.
  int PaintsUntilDone(int ms) {
    PaintCount paints(w->ProgressBar1);
    EXPECT_TRUE(testsupport::SpinUntil([&] { return !w->ImportRunning(); }, ms));
    return paints.count;
  }

  TForm2* w = nullptr;
  fs::path dir;
  pid_t owner = 0;
};

TEST_F(ClipboardX, AnOwnerThatNeverAnswersIsToldAfterTheWaitWhileTheWindowPaints) {
  Conn silent;
  ASSERT_FALSE(xcb_connection_has_error(silent.c));
  const xcb_window_t win = xcb_generate_id(silent.c);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(silent.c)).data;
  xcb_create_window(silent.c, XCB_COPY_FROM_PARENT, win, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_set_selection_owner(silent.c, win, silent.Atom("CLIPBOARD"), XCB_CURRENT_TIME);
  ASSERT_EQ(silent.Owner(), win);  // it owns the clipboard, and reads none of its events
  w->ClipboardWaitMs = 3000;

  ui::ScriptedMessages msgs;
  w->SmsControls().Model->Add("13000000000");
  ChooseClipboard();
  EXPECT_GT(PaintsUntilDone(20000), 3) << "the window went on painting while it waited";
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("剪切板没有响应，无法读取剪切板内容，请稍后再试！"));
  EXPECT_EQ(w->Label30->text(), QStringLiteral("导入号码失败"));
  EXPECT_EQ(w->SmsControls().Model->List().Entries(), std::vector<std::string>{"13000000000"});
  EXPECT_TRUE(w->isEnabled());
}

TEST_F(ClipboardX, TwelveMegabytesFromAnotherProgramArriveWhole) {
  // About 12 MB: 1,000,000 lines of a number and a word, 20000 distinct numbers.
  const std::string file = (dir / "numbers.txt").string();
  {
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 1000000; ++i) std::fprintf(f, "%lld x\n", 13900000000LL + i % 20000);
    std::fclose(f);
  }
  Conn conn;
  const xcb_window_t before = conn.Owner();
  std::vector<std::string> argv{"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i", file};
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&owner, "xclip", &quiet, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  ASSERT_EQ(spawned, 0) << "xclip is not installed";
  ASSERT_TRUE(testsupport::SpinUntil([&] { return conn.Owner() != before && conn.Owner() != 0; }, 10000));

  ui::ScriptedMessages msgs;
  ChooseClipboard();
  PaintsUntilDone(120000);
  EXPECT_TRUE(msgs.Shown().empty()) << msgs.LastText().toStdString();
  const RecipientList& list = w->SmsControls().Model->List();
  ASSERT_EQ(list.Count(), 20000u);
  EXPECT_EQ(list.At(0), "13900000000");
  EXPECT_EQ(list.At(19999), "13900019999");
  EXPECT_EQ(w->Label30->text(), QStringLiteral("导入号码完毕"));
}

TEST_F(ClipboardX, TextThisProgramCopiedIsReadThroughTheDisplayToo) {
  QApplication::clipboard()->setText(QStringLiteral("张三 13912345678，李四 15012345678"));
  ui::ScriptedMessages msgs;
  ChooseClipboard();
  PaintsUntilDone(90000);
  EXPECT_TRUE(msgs.Shown().empty()) << msgs.LastText().toStdString();
  EXPECT_EQ(w->SmsControls().Model->List().Entries(), (std::vector<std::string>{"13912345678", "15012345678"}));
}

}  // namespace
