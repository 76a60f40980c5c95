// The editor under a window manager with real input: clicks and keys given while a slow
// converter runs do nothing afterwards, a close during the wait ends the converter and then
// closes, the recording dialog's conversion is not cancelled by input, and the sound menu
// and a title drag go by where the window really is.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "background_input.h"
#include "editor_fixture.h"
#include "input_drop.h"
#include "record_dlg.h"
#include "riff.h"
#include "sound_fixtures.h"
#include "window_font.h"
#include "x_session.h"

// Points read as x,y in failures.
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << p.x() << "," << p.y(); }

namespace {

using testsupport::BackgroundInput;
using testsupport::XSession;

// The X session comes before the application object.
class XEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    XSession::Get(true);
    static int argc = 1;
    static char arg0[] = "editor_input_test";
    static char* argv[] = {arg0, nullptr};
    if (!QApplication::instance()) {
      new QApplication(argc, argv);
      ui::UseChineseWindowFont();
    }
  }
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new XEnvironment);

std::string Num(int v) { return std::to_string(v); }

// Where the window system shows a window's top left, as xdotool reads it.
QPoint RealOrigin(QWidget* w) {
  std::string out;
  if (!XSession::Get(true).XDo({"getwindowgeometry", "--shell", Num(static_cast<int>(w->winId()))}, &out))
    return QPoint(-1, -1);
  int x = -1, y = -1;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
    if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
  }
  return QPoint(x, y);
}

// A click, as xdotool commands, at the centre of a control (or at a point of the window).
std::vector<std::vector<std::string>> ClickAt(QPoint screen) {
  return {{"mousemove", Num(screen.x()), Num(screen.y())}, {"click", "1"}};
}
QPoint Centre(QWidget* window, QWidget* control) {
  return RealOrigin(window) + control->mapTo(window, control->rect().center());
}

bool Alive(const std::string& pidFile) {
  const std::string pid = ReadAll(pidFile);
  return !pid.empty() && ::kill(std::stoi(pid), 0) == 0;
}

class EditorInputTest : public EditorTest {
 protected:
  void SetUp() override {
    if (!XSession::Get(true).Ready()) GTEST_SKIP() << XSession::Get(true).Why();
    EditorTest::SetUp();
    ASSERT_TRUE(XSession::Get(true).Activate(dlg.get())) << "the window manager gave it the focus";
    testsupport::SpinFor(300);
  }
  void Converter(const std::string& script) {
    WriteAll(app / "wta", "#!/bin/sh\n" + script + "\n");
    ::chmod((app / "wta").c_str(), 0755);
  }
  // A converter's first line: it waits until GoOnceArrived lets it go (a minute at most).
  std::string WaitForGo() const {
    return "i=0; while [ ! -e '" + (files / "go") + "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done";
  }
  // Lets the converter go once all of input has reached the editor, from the timer returned,
  // which runs inside the wait (keep it while input lives); arrivedInTheWait tells whether it did.
  std::unique_ptr<QTimer> GoOnceArrived(BackgroundInput& input) {
    ::unlink((files / "go").c_str());
    arrivedInTheWait = false;
    auto go = std::make_unique<QTimer>();
    QObject::connect(go.get(), &QTimer::timeout, [this, &input, timer = go.get()] {
      if (!input.Arrived()) return;
      arrivedInTheWait = true;
      WriteAll(files / "go", "");
      timer->stop();
    });
    go->start(20);
    return go;
  }
  bool arrivedInTheWait = false;
  // Gives commands through input once the editor waits, from the timer returned (keep it
  // while input lives): however long the editor takes to get there, the input comes inside.
  std::unique_ptr<QTimer> StartInTheWait(BackgroundInput& input, const std::vector<std::vector<std::string>>& commands) {
    auto start = std::make_unique<QTimer>();
    QObject::connect(start.get(), &QTimer::timeout, [&input, commands, timer = start.get()] {
      if (!ui::DroppingUserInput()) return;
      timer->stop();
      EXPECT_TRUE(input.Start(commands, 100));
    });
    start->start(20);
    return start;
  }
  // Runs the voice-file command with voice.amr while the input is given.
  void ChooseVoice() {
    WriteAll(files / "voice.amr", "#!AMR\n" + std::string(300, 'v'));
    answers = {files / "voice.amr"};
    dlg->OnChooseVoiceFile();
  }
};

TEST_F(EditorInputTest, ClicksAndKeysDuringASlowConverterDoNothingAfterwards) {
  const std::string copy = files / "copy.wav";
  WriteAll(copy, soundfix::Wav(2000));
  Converter(WaitForGo() + "\ncat '" + copy + "' > \"$3\"");
  ASSERT_EQ(Doc().SetPicture(0, Picture("p.png", 40, 30, "PNG"), 1), 1);
  dlg->RefreshPage();
  const std::string picture = Doc().Page(0).Name(PageRecord::kPicture);
  ASSERT_FALSE(picture.empty());
  boxes.Clear();

  std::vector<std::vector<std::string>> input;
  for (QWidget* control : std::vector<QWidget*>{&dlg->m_btnDelPicture, dlg->m_btnPage[3], &dlg->m_btnExit}) {
    const auto click = ClickAt(Centre(dlg.get(), control));
    input.insert(input.end(), click.begin(), click.end());
  }
  input.push_back({"key", "Escape", "Return", "space"});
  BackgroundInput user;
  const auto start = StartInTheWait(user, input);
  const auto go = GoOnceArrived(user);
  ChooseVoice();
  EXPECT_TRUE(arrivedInTheWait) << "all input reached the editor while it waited for the converter";
  testsupport::SpinFor(800);

  EXPECT_EQ(Doc().Page(0).Name(PageRecord::kPicture), picture) << "the greyed 删除图片 did nothing";
  EXPECT_EQ(dlg->m_nCurPage, 0) << "第四页 did nothing";
  EXPECT_TRUE(dlg->isVisible()) << "退出 did nothing";
  EXPECT_TRUE(boxes.Shown().empty());
  EXPECT_EQ(Doc().Page(0).Name(PageRecord::kSound), "00.amr");
  EXPECT_EQ(ReadAll(Doc().WorkFile("00.wav")), ReadAll(copy));
  EXPECT_TRUE(dlg->m_btnDelPicture.isEnabled());

  // Afterwards the same click works.
  BackgroundInput later;
  ASSERT_TRUE(later.Start(ClickAt(Centre(dlg.get(), dlg->m_btnPage[3])), 0));
  EXPECT_TRUE(testsupport::SpinUntil([&] { return dlg->m_nCurPage == 3; }));
}

TEST_F(EditorInputTest, ClosingDuringTheWaitEndsTheConverterAndThenCloses) {
  const struct {
    const char* how;
    bool closeSpot;  // the title's close spot, else the window manager's close (Alt+F4)
  } kCases[] = {{"close spot", true}, {"window manager", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.how);
    if (!dlg->isVisible()) {
      dlg = std::make_unique<CComposerDlg>();
      dlg->show();
      ASSERT_TRUE(XSession::Get(true).Activate(dlg.get()));
      testsupport::SpinFor(300);
    }
    Converter("echo $$ > '" + (files / "wta.pid") + "'\nexec sleep 60");
    ::unlink((files / "wta.pid").c_str());
    boxes.Clear();
    boxes.Answer(kIdCancel);  // "是否保存已经修改的彩信文件？": leave without saving
    const QPoint spot = RealOrigin(dlg.get()) + QPoint(dlg->width() - 14, 14);
    BackgroundInput user;
    const auto start =
        StartInTheWait(user, c.closeSpot ? ClickAt(spot) : std::vector<std::vector<std::string>>{{"key", "alt+F4"}});
    QElapsedTimer t;
    t.start();
    ChooseVoice();
    EXPECT_LT(t.elapsed(), 20000) << "the wait ended with the close, not at the converter's end";
    EXPECT_FALSE(Alive(files / "wta.pid")) << "the converter was ended";
    EXPECT_FALSE(Exists(Doc().WorkFile("00.wav")));
    EXPECT_TRUE(testsupport::SpinUntil([&] { return !dlg->isVisible(); })) << "the editor closes once the wait is over";
    ASSERT_EQ(boxes.Shown().size(), 1u) << "only the save question, no word of a failed copy";
    EXPECT_EQ(boxes.Shown()[0].text, QStringLiteral("是否保存已经修改的彩信文件？"));
  }
}

class RecordInputTest : public EditorInputTest {
 protected:
  void SetUp() override {
    EditorInputTest::SetUp();
    if (IsSkipped()) return;
    WriteAll(app / "wh.dat", ReadAll(SUITE_SOURCE_DIR "/composer/data/wh.dat"));
    WriteAll(app / "Temp.wd", riff::Header46(riff::kVoiceFormat, 32000) + std::string(32000, '\1'));
    rec = std::make_unique<CRecordDlg>();
    rec->show();
    ASSERT_TRUE(XSession::Get(true).Activate(rec.get()));
    testsupport::SpinFor(300);
    rec->m_nRecordedSeconds = 2;
    for (CSkinButton* b : {&rec->m_btnOK, &rec->m_btnPlay, &rec->m_btnExport}) b->setEnabled(true);
  }
  // The real converter, after a pause: of seconds, or until GoOnceArrived lets it go.
  void SlowConverter(int seconds) { SlowConverter("sleep " + Num(seconds)); }
  void SlowConverter(const std::string& pause) {
    Converter("echo $$ > '" + (files / "wta.pid") + "'\n" + pause + "\nexec '" WTA_BINARY "' \"$@\"");
  }
  std::unique_ptr<CRecordDlg> rec;
};

TEST_F(RecordInputTest, InputDuringTheConversionDoesNotCancelIt) {
  SlowConverter(WaitForGo());
  BackgroundInput user;
  auto input = ClickAt(Centre(rec.get(), &rec->m_btnCancel));
  input.push_back({"key", "Escape"});
  const auto start = StartInTheWait(user, input);
  const auto go = GoOnceArrived(user);
  rec->OnOK();
  EXPECT_TRUE(arrivedInTheWait);
  testsupport::SpinFor(600);
  EXPECT_EQ(rec->result(), kIdOk);
  EXPECT_FALSE(rec->isVisible());
  EXPECT_GT(ReadAll(app / "CurR.amr").size(), 6u);
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(RecordInputTest, ClosingDuringTheConversionEndsItWithCancel) {
  SlowConverter(30);
  BackgroundInput user;
  const auto start = StartInTheWait(user, ClickAt(RealOrigin(rec.get()) + QPoint(rec->width() - 14, 14)));
  QElapsedTimer t;
  t.start();
  rec->OnOK();
  EXPECT_LT(t.elapsed(), 20000) << "the converter was not waited for";
  EXPECT_FALSE(Alive(files / "wta.pid"));
  EXPECT_EQ(rec->result(), kIdCancel);
  EXPECT_FALSE(rec->isVisible());
  EXPECT_FALSE(Exists(app / "CurR.amr"));
  EXPECT_TRUE(boxes.Shown().empty());
}

// Qt can believe a window it has just shown is at 0,0 while the window manager shows it
// elsewhere; a few fresh editors make that likely.
TEST_F(EditorInputTest, SoundMenuAndTitleDragGoByWhereTheWindowIs) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("editor " + Num(round));
    if (round > 0) {
      dlg = std::make_unique<CComposerDlg>();
      dlg->show();
      ASSERT_TRUE(XSession::Get(true).Activate(dlg.get()));
      testsupport::SpinFor(200);
    }
    const QPoint origin = RealOrigin(dlg.get());
    // The menu runs its own loop: it is read and closed from there.
    QPoint menuAt(-1, -1);
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
      if (!dlg->m_menuSound.isVisible() || menuAt.x() >= 0) return;
      testsupport::SpinFor(200);
      menuAt = RealOrigin(&dlg->m_menuSound);
      dlg->m_menuSound.close();
    });
    probe.start(50);
    BackgroundInput menuClick;
    ASSERT_TRUE(menuClick.Start(ClickAt(origin + dlg->m_btnSound.mapTo(dlg.get(), QPoint(20, 10))), 0));
    EXPECT_TRUE(testsupport::SpinUntil([&] { return menuAt.x() >= 0 && !dlg->m_menuSound.isVisible(); }, 10000));
    probe.stop();
    EXPECT_EQ(menuAt, origin + dlg->m_btnSound.mapTo(dlg.get(), QPoint(0, dlg->m_btnSound.height())))
        << "the menu opens under its button";
    testsupport::SpinFor(200);

    const QPoint grip = origin + QPoint(100, 12);
    BackgroundInput drag;
    ASSERT_TRUE(drag.Start({{"mousemove", Num(grip.x()), Num(grip.y())},
                            {"mousedown", "1"},
                            {"sleep", "0.2"},
                            {"mousemove", Num(grip.x() + 20), Num(grip.y() + 10)},
                            {"sleep", "0.2"},
                            {"mousemove", Num(grip.x() + 40), Num(grip.y() + 20)},
                            {"sleep", "0.3"},
                            {"mouseup", "1"}},
                           0));
    ASSERT_TRUE(testsupport::SpinUntil([&] { return drag.Done(); }));
    // The window manager, which takes the drag, moves the window a while after the release.
    testsupport::SpinUntil([&] { return RealOrigin(dlg.get()) == origin + QPoint(40, 20); });
    EXPECT_EQ(RealOrigin(dlg.get()), origin + QPoint(40, 20)) << "the title drag moves it by the drag";
  }
}

}  // namespace
