// Message routine, window centring, the one-shot timer, the waiting loop and the
// general error message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <QFontMetrics>
#include <QDate>
#include <QEventLoop>
#include <QLocale>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>
#include <stdexcept>

#include "input_drop.h"
#include "msgbox.h"
#include "suite_app.h"
#include "test_support.h"
#include "vcl_timer.h"
#include "wait.h"
#include "window_font.h"
#include "window_util.h"
#include "event_spin.h"

namespace {

// Creates the one application object before any test runs and deletes it after all of them; every
// test here relies on it for fonts, screens, locale and message boxes.
class AppEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    // These are static because the application keeps referring to argc and argv after its
    // constructor returns, so they must outlive SetUp.
    static int argc = 1;
    static char name[] = "ui_test";
    static char* argv[] = {name, nullptr};
    // A system in no language of its own, as where the file dialogs read partly in English.
    setenv("LC_ALL", "C.UTF-8", 1);
    // These are set before the application is built so that it starts under C.UTF-8; a later test
    // checks that LC_ALL and LANGUAGE are still as set here.
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LANGUAGE");
    // A later test still expects QLocale::system() to be Chinese under this locale, so the Chinese
    // comes from the application itself, not from the environment.
    app_ = new ui::SuiteApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  ui::SuiteApplication* app_ = nullptr;
};
// Registering during static initialisation puts the environment in place before the tests run;
// Google Test owns it and calls its SetUp and TearDown.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new AppEnv);

using testsupport::SpinFor;
using testsupport::SpinUntil;

// The application's font is one face that has the Chinese characters (the project installs
// one); a window font keeps only the faces the desktop has, and then that face.
TEST(WindowFont, OneFaceForChineseTextAndNoMissingFaces) {
  const QString chinese = ui::ChineseFontFamily();
  ASSERT_FALSE(chinese.isEmpty());
  EXPECT_TRUE(QFontDatabase::writingSystems(chinese).contains(QFontDatabase::SimplifiedChinese));
  // The application font lists exactly one family, the Chinese face.
  EXPECT_EQ(QApplication::font().families(), QStringList{chinese});

  // This is a face the database lists, so it survives the filtering below.
  const QString known = QFontDatabase::families().value(0);
  // In the first case an unknown face is dropped and the Chinese face still ends the list. In the
  // second the Chinese face in capitals is matched without regard to case and kept as spelt. In
  // the third a known face stays first and the Chinese face follows, unless known is that face, in
  // which case it appears once.
  struct Case {
    QStringList wanted, families;
  } cases[] = {
      {{QStringLiteral("No Such Face")}, {chinese}},
      {{chinese.toUpper()}, {chinese.toUpper()}},
      {{QStringLiteral("No Such Face"), known}, known == chinese ? QStringList{known} : QStringList{known, chinese}},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::WindowFontFamilies(c.wanted), c.families) << c.wanted.join(u',').toStdString();
}

// HalfToEven halves and rounds an exact half to the even neighbour, the same way for negatives: 3
// gives 1.5, hence 2; 5 gives 2.5, hence 2; -3 gives -2. At the ends, INT_MAX halves to
// 1073741823.5 and rounds up to 1073741824, and INT_MIN + 1 lands on the same value as INT_MIN,
// without overflow.
TEST(HalfToEven, Table) {
  const std::pair<int, int> cases[] = {
      {0, 0},   {1, 0},   {2, 1},   {3, 2},    {5, 2},    {7, 4},           {10, 5},
      {-1, 0},  {-2, -1}, {-3, -2}, {-5, -2},  {-7, -4},  {INT_MAX, 1073741824},
      {INT_MIN, -1073741824},       {INT_MIN + 1, -1073741824},
  };
  for (const auto& [v, half] : cases) EXPECT_EQ(ui::HalfToEven(v), half) << v;
}

// CentreOnScreen places the window at the screen's top-left plus HalfToEven of the free width and
// height.
TEST(CentreOnScreen, HalfTheFreeSpaceRoundedToEven) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect g = screen->geometry();
  // The first expectation goes through HalfToEven because its free space may be odd; the second is
  // compared with plain integer division.
  const std::pair<QSize, QPoint> cases[] = {
      {QSize(301, 201), QPoint(ui::HalfToEven(g.width() - 301), ui::HalfToEven(g.height() - 201))},
      {QSize(300, 200), QPoint((g.width() - 300) / 2, (g.height() - 200) / 2)},
  };
  for (const auto& [size, at] : cases) {
    QWidget w;
    w.resize(size);
    ui::CentreOnScreen(&w);
    EXPECT_EQ(w.pos(), g.topLeft() + at) << size.width();
  }
  // Absolute numbers are known only for an 800 x 600 screen, so this exact check runs only there.
  if (g.size() == QSize(800, 600)) {
    QWidget w;
    w.resize(301, 203);  // free 499 x 397: halves 249.5 and 198.5
    ui::CentreOnScreen(&w);
    // 249.5 rounds up to the even 250 and 198.5 rounds down to the even 198, so the two halves
    // round in opposite directions.
    EXPECT_EQ(w.pos(), QPoint(250, 198));
  }
}

TEST(MessageRoutine, ScriptedAnswersAndRecords) {
  // While msgs is alive, message boxes are not shown: each call is recorded and answered from the
  // queue that Answer fills.
  ui::ScriptedMessages msgs;
  msgs.Answer(ui::kIdCancel);
  EXPECT_EQ(ui::MessageBox(nullptr, "q\rline", QString::fromUtf8("提示"), ui::MsgButtons::OkCancel), ui::kIdCancel);
  // The one queued answer went to the first box, so this box gets the default.
  EXPECT_EQ(ui::MessageBox(nullptr, "again", "c", ui::MsgButtons::OkCancel), ui::kIdOk) << "OK once answers run out";
  ui::ShowMessage("plain");
  ASSERT_EQ(msgs.Shown().size(), 3u);
  const ui::MsgRecord& first = msgs.Shown()[0];
  EXPECT_EQ(first.text, "q\rline");
  EXPECT_EQ(first.caption, QString::fromUtf8("提示"));
  EXPECT_EQ(first.buttons, ui::MsgButtons::OkCancel);
  // An OK/Cancel box given no icon is recorded with the question icon, while ShowMessage below
  // gets none.
  EXPECT_EQ(first.icon, ui::MsgIcon::Question);
  // ShowMessage passes no caption, so the application name is used.
  EXPECT_EQ(msgs.Shown()[2].caption, QCoreApplication::applicationName());
  EXPECT_EQ(msgs.Shown()[2].buttons, ui::MsgButtons::Ok);
  EXPECT_EQ(msgs.Shown()[2].icon, ui::MsgIcon::None);
  msgs.Answer(ui::kIdCancel);
  EXPECT_EQ(ui::MessageBox(nullptr, "info", "c"), ui::kIdOk) << "an OK-only box always answers OK";
}

// A short text under a long caption: the box is as wide as a title bar needs to show the
// caption whole, with its buttons, rather than cut down to "···".
TEST(MessageRoutine, BoxIsWideEnoughForItsCaption) {
  const QString caption = QString::fromUtf8("Zelqua短信彩信群发平台企业版");
  int width = 0;
  // MessageBox blocks in its own modal loop, so a zero-delay timer that runs inside that loop
  // inspects the box; closing the box is what lets the call below return.
  QTimer::singleShot(0, [&] {
    SpinUntil([] { return QApplication::activeModalWidget() != nullptr; });
    if (QWidget* box = QApplication::activeModalWidget()) {
      width = box->width();
      box->close();
    }
  });
  ui::MessageBox(nullptr, QString::fromUtf8("好"), caption);
  QFont bold = QApplication::font();
  bold.setBold(true);
  // The caption is measured in the bold application font, with 100 pixels to spare for the title
  // bar's buttons.
  EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(caption) + 100);

  // A caption from outside of any length: the box stays on the screen, its button whole.
  bool buttonWhole = false;
  QTimer::singleShot(0, [&] {
    SpinUntil([] { return QApplication::activeModalWidget() != nullptr; });
    if (QWidget* box = QApplication::activeModalWidget()) {
      width = box->width();
      for (QPushButton* b : box->findChildren<QPushButton*>())
        buttonWhole = b->geometry().right() < box->width() && b->width() >= b->sizeHint().width();
      box->close();
    }
  });
  // 3000 copies of one CJK character make a caption far wider than any screen.
  ui::MessageBox(nullptr, QString::fromUtf8("好"), QString(3000, QChar(0x6587)));
  EXPECT_LE(width, QGuiApplication::primaryScreen()->availableGeometry().width());
  EXPECT_TRUE(buttonWhole);
}

TEST(ShownText, CapsCharactersAndLines) {
  const QString many = QString(5000, QChar(0x4E2D));
  QString lines;
  for (int i = 0; i < 100; ++i) lines += QStringLiteral("line\r\n");
  // The letters fill kShownChars - 1 units and the emoji is a surrogate pair, kShownChars + 1
  // units in all; a cut at kShownChars would split the pair, so the cut falls before it.
  QString pair = QString(ui::kShownChars - 1, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600");
  const QString cut = QStringLiteral("……");
  // ShownText keeps at most kShownChars UTF-16 units and kShownLines lines and marks any cut with
  // the two-unit "……". Each "line\r\n" is six units, so 6 * kShownLines - 2 keeps kShownLines
  // lines and drops the last CR LF before the marker.
  struct Case {
    const char* what;
    QString text, shown;
  } cases[] = {
      {"short", QStringLiteral("余额120"), QStringLiteral("余额120")},
      {"at the cap", many.left(ui::kShownChars), many.left(ui::kShownChars)},
      {"long", many, many.left(ui::kShownChars) + cut},
      {"many lines", lines, lines.left(6 * ui::kShownLines - 2) + cut},
      {"CR LF is one break", QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb")},
      {"never half a pair", pair, pair.left(ui::kShownChars - 1) + cut},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::ShownText(c.text), c.shown) << c.what;

  // A fresh script, so LastText is this box's text after the cap.
  ui::ScriptedMessages msgs;
  ui::MessageBox(nullptr, QStringLiteral("发送失败\r") + many, QStringLiteral("提示"));
  EXPECT_EQ(msgs.LastText(), ui::ShownText(QStringLiteral("发送失败\r") + many)) << "a box shows the capped text";
}

TEST(ShownText, LabelsArePlainAndCapped) {
  QWidget w;
  auto* fixed = new QLabel(QStringLiteral("fixed"), &w);
  auto* deep = new QLabel(new QWidget(&w));
  // PlainTextLabels reaches labels at any depth, here one that sits inside a child widget.
  ui::PlainTextLabels(&w);
  EXPECT_EQ(fixed->textFormat(), Qt::PlainText);
  EXPECT_EQ(deep->textFormat(), Qt::PlainText);
  // This label is created after PlainTextLabels ran, so only SetShownText can make it plain.
  auto* outside = new QLabel(&w);
  ui::SetShownText(outside, QStringLiteral("剩余短信<b>1</b>条") + QString(3000, QLatin1Char('9')));
  EXPECT_EQ(outside->textFormat(), Qt::PlainText);
  EXPECT_TRUE(outside->text().startsWith(QStringLiteral("剩余短信<b>1</b>条")));
  // The text is over the cap, so its length is kShownChars units plus the two-unit marker; the
  // markup stays as literal characters.
  EXPECT_EQ(outside->text().size(), ui::kShownChars + 2);
}

TEST(MessageRoutine, InnerScriptGivesWayToTheOuterOne) {
  ui::ScriptedMessages outer;
  {
    // The newest live script takes every box until it is destroyed, and outer records none of
    // them.
    ui::ScriptedMessages inner;
    inner.Answer(ui::kIdCancel);
    EXPECT_EQ(ui::MessageBox(nullptr, "in", "c", ui::MsgButtons::OkCancel), ui::kIdCancel);
    EXPECT_EQ(inner.Shown().size(), 1u);
  }
  // With inner gone, answers and records go to outer again.
  outer.Answer(ui::kIdCancel);
  EXPECT_EQ(ui::MessageBox(nullptr, "out", "c", ui::MsgButtons::OkCancel), ui::kIdCancel);
  ASSERT_EQ(outer.Shown().size(), 1u);
  EXPECT_EQ(outer.LastText(), "out");
}

TEST(VclTimer, EnablingAnEnabledTimerDoesNotRestartIt) {
  ui::VclTimer t(nullptr, 300);
  QElapsedTimer clock;
  qint64 first = -1;
  // Disabling inside the handler limits the timer to one tick and leaves Enabled() false for the
  // check below.
  t.OnTimer = [&] {
    t.SetEnabled(false);
    first = clock.elapsed();
  };
  clock.start();
  t.SetEnabled(true);
  // Halfway through the 300 ms interval, enabling again must leave the running countdown alone.
  QTimer::singleShot(150, [&] { t.SetEnabled(true); });
  SpinUntil([&] { return first >= 0; });
  ASSERT_GE(first, 0);
  EXPECT_LT(first, 440) << "a restart at 150 ms would tick at 450 ms";
  EXPECT_FALSE(t.Enabled());
}

TEST(VclTimer, IntervalZeroNeverTicks) {
  ui::VclTimer t(nullptr, 0);
  int ticks = 0;
  t.OnTimer = [&] { ++ticks; };
  t.SetEnabled(true);
  // Enabled reports true even though a zero interval keeps the timer from ticking.
  EXPECT_TRUE(t.Enabled());
  SpinFor(60);
  EXPECT_EQ(ticks, 0);
  // Changing the interval of an enabled timer starts it ticking without another SetEnabled.
  t.SetInterval(5);
  SpinUntil([&] { return ticks > 0; });
  EXPECT_GT(ticks, 0) << "a real interval ticks";
}

TEST(VclTimer, TickDuringTheHandlerIsDropped) {
  ui::VclTimer t(nullptr, 5);
  int calls = 0, depth = 0, deepest = 0;
  t.OnTimer = [&] {
    ++calls;
    deepest = std::max(deepest, ++depth);
    QEventLoop wait;  // the handler waits, as a request does, while ticks arrive
    QTimer::singleShot(60, &wait, &QEventLoop::quit);
    wait.exec();
    --depth;
    // Two calls show that the timer goes on ticking after the ticks dropped during the wait.
    if (calls >= 2) t.SetEnabled(false);
  };
  t.SetEnabled(true);
  SpinUntil([&] { return !t.Enabled(); });
  EXPECT_GE(calls, 2);
  // A depth of one means no tick entered the handler while its nested loop ran.
  EXPECT_EQ(deepest, 1);
}

TEST(VclTimer, FailingHandlerPassesTheFailureOnAndRunsAgainLater) {
  ui::VclTimer t;
  int calls = 0;
  t.OnTimer = [&] {
    if (++calls == 1) throw std::runtime_error("first");
  };
  // Fire runs OnTimer at once and lets its exception out.
  EXPECT_THROW(t.Fire(), std::runtime_error);
  // A throw leaves no state behind that would stop the handler from running again.
  t.Fire();
  EXPECT_EQ(calls, 2);
}

// The guard runs no event loop as it goes, on a normal end or while a failure unwinds it: a
// call posted meanwhile runs later, outside it. End() is where the wait takes in and drops
// what was given during it, with the input still dropped.
TEST(DropUserInput, TheGuardGoesWithoutRunningPostedCalls) {
  std::vector<std::string> ran;
  // Each call is queued to the application object, so it runs only when the event loop next
  // processes events.
  auto post = [&](const char* name) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&ran, name] { ran.push_back(name); }, Qt::QueuedConnection);
  };
  {
    ui::DropUserInput drop;
    post("after the end");
  }
  EXPECT_TRUE(ran.empty()) << "ran inside the destructor";
  try {
    ui::DropUserInput drop;
    post("unwinding");
    throw std::runtime_error("the wait failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(ran.empty()) << "ran while the failure unwound the guard";
  EXPECT_FALSE(ui::DroppingUserInput());
  // Both calls run here, in the order they were posted.
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, (std::vector<std::string>{"after the end", "unwinding"}));

  ran.clear();
  bool dropping = false;
  {
    ui::DropUserInput drop;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { dropping = ui::DroppingUserInput(); }, Qt::QueuedConnection);
    // Dropping stops at End, before the guard leaves scope.
    drop.End();
    EXPECT_FALSE(ui::DroppingUserInput());
  }
  EXPECT_TRUE(dropping) << "what was pending at the end ran with the input dropped";
}

TEST(RunWhileRepainting, ReturnsAfterTheWorkAndKeepsEventsFlowing) {
  int ticks = 0;
  QTimer repaint;
  QObject::connect(&repaint, &QTimer::timeout, [&] { ++ticks; });
  repaint.start(5);
  bool done = false;
  // The work sleeps for 150 ms while a 5 ms timer on this thread keeps ticking, so the wait does
  // not block this thread's events.
  ui::RunWhileRepainting([&] {
    QThread::msleep(150);
    done = true;
  });
  // done is read straight after the call, so RunWhileRepainting returns only once the work has
  // finished.
  EXPECT_TRUE(done);
  EXPECT_GT(ticks, 0) << "the caller's thread kept handling events meanwhile";
}

TEST(RunWhileRepainting, RethrowsTheWorkersFailure) {
  try {
    // The work's exception reaches the caller with its type and message intact.
    ui::RunWhileRepainting([] { throw std::runtime_error("transfer failed"); });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "transfer failed");
  }
}

// The second timer ticks every 20 ms during the first timer's 200 ms request, yet its handler must
// not run until the first handler has ended.
TEST(RequestGate, TimerTickingDuringAnotherRequestFiresOnceAfterIt) {
  std::vector<std::string> events;
  ui::VclTimer first(nullptr, 10), second(nullptr, 20);
  int secondCalls = 0;
  QElapsedTimer clock;
  clock.start();
  std::vector<qint64> secondAt;
  first.OnTimer = [&] {
    first.SetEnabled(false);
    events.push_back("first start");
    ui::RunWhileRepainting([] { QThread::msleep(200); });  // the second ticks several times meanwhile
    events.push_back("first end");
    // RequestUnderWay stays true until the first handler returns, not only while the work runs.
    EXPECT_TRUE(ui::RequestUnderWay()) << "the outcome still belongs to the request";
  };
  second.OnTimer = [&] {
    // Only the first call records an event and schedules the disable, 30 ms later.
    if (++secondCalls == 1) {
      events.push_back(ui::RequestUnderWay() ? "second inside a request" : "second");
      // Left enabled a while: the ticks it missed come as one run, not as a burst.
      QTimer::singleShot(30, [&] { second.SetEnabled(false); });
    }
    secondAt.push_back(clock.elapsed());
  };
  first.SetEnabled(true);
  second.SetEnabled(true);
  // Waits for both timers to stop and for the request to end before reading the results.
  SpinUntil([&] { return !first.Enabled() && !second.Enabled() && !ui::RequestUnderWay(); });
  EXPECT_EQ(events, (std::vector<std::string>{"first start", "first end", "second"}));
  ASSERT_GE(secondAt.size(), 1u);
  // A second call, if any, must come at least 15 ms after the first, near the 20 ms interval, so
  // the ticks missed during the request were folded into one.
  if (secondAt.size() > 1) {
    EXPECT_GE(secondAt[1] - secondAt[0], 15) << "a burst of missed ticks";
  }
  // At most three calls fit in the time the second timer stays enabled.
  EXPECT_LE(secondCalls, 3);
  EXPECT_FALSE(ui::RequestUnderWay());
}

TEST(RequestGate, DisabledWhileWaitingDoesNotFireAndTransfersNeverOverlap) {
  ui::VclTimer waiting(nullptr, 5);
  int waitingCalls = 0;
  waiting.OnTimer = [&] { ++waitingCalls; };
  std::atomic<bool> outerOnWire{false};
  bool overlapped = false, innerRan = false;
  ui::RequestScope scope;  // a request and its outcome outside any timer
  waiting.SetEnabled(true);
  SpinFor(30);
  // The ticks so far were held by the scope, and disabling now must discard them.
  waiting.SetEnabled(false);
  // A plain timer starting a transfer inside another's wait: the two never overlap.
  QTimer::singleShot(20, [&] {
    // This fires inside the outer RunWhileRepainting's wait, and its work must start only once the
    // outer work is off the wire.
    ui::RunWhileRepainting([&] {
      overlapped = outerOnWire;
      innerRan = true;
    });
  });
  // outerOnWire is atomic because one work writes it and another reads it.
  ui::RunWhileRepainting([&] {
    outerOnWire = true;
    QThread::msleep(150);
    outerOnWire = false;
  });
  // The inner work may finish after the outer call returns, so this waits for it.
  SpinUntil([&] { return innerRan; });
  EXPECT_TRUE(innerRan);
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(waitingCalls, 0) << "ticks during the scope wait, and the timer was disabled meanwhile";
}

TEST(SuiteApplication, ReadsInChinese) {
  // True when the Chinese translation of Qt's own strings was loaded.
  EXPECT_TRUE(ui::LoadChineseTranslation()) << "qtbase_zh_CN.qm from qt6-translations-l10n";
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString::fromUtf8("查找范围："));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QString::fromUtf8("打开(&O)"));
  // The default locale is Chinese, so the long date below is formatted in Chinese.
  EXPECT_EQ(QLocale().language(), QLocale::Chinese);
  EXPECT_EQ(QLocale().toString(QDate(2026, 12, 15), QLocale::LongFormat), QString::fromUtf8("2026年12月15日星期二"));
}

// The file dialog as the programs make it, on a system whose locale is C.UTF-8: its
// captions, buttons, tips, column heads, sizes, types and dates read in Chinese, while
// the environment that the C library and started programs see is left as it was.
TEST(SuiteApplication, FileDialogReadsInChineseWhateverTheSystemLocale) {
  // The application has not changed what the C library and started programs see.
  EXPECT_STREQ(std::getenv("LC_ALL"), "C.UTF-8");
  EXPECT_EQ(std::getenv("LANGUAGE"), nullptr);
  // Qt's system locale is still Chinese under C.UTF-8.
  EXPECT_EQ(QLocale::system().language(), QLocale::Chinese);

  // A folder, a 900-byte file and a 1-byte file give three rows that cover the folder type and
  // both size texts.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromUtf8("子文件夹")));
  for (const auto& [name, bytes] : {std::pair<const char*, int>{"数据", 900}, {"记录.txt", 1}}) {
    QFile f(dir.filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'a'));
  }
  QFileDialog dialog(nullptr, QString::fromUtf8("打开"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QString::fromUtf8("所有文件 (*)"));
  dialog.setViewMode(QFileDialog::Detail);
  // Only Qt's widget dialog has a QFileSystemModel child, so a native dialog would leave this
  // null.
  auto* model = dialog.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr) << "Qt's own dialog, not the desktop's";
  bool loaded = false;
  // The model loads directories asynchronously; this notes when the temporary folder itself has
  // been read.
  QObject::connect(model, &QFileSystemModel::directoryLoaded, [&](const QString& p) { loaded |= p == dir.path(); });
  dialog.setDirectory(dir.path());
  dialog.show();
  const QModelIndex root = model->index(dir.path());
  // Waits, up to the longer limit given, until the folder is loaded, has three rows and the first
  // row's date column is filled.
  SpinUntil([&] { return loaded && model->rowCount(root) == 3 && !model->index(0, 3, root).data().toString().isEmpty(); },
            10000);
  ASSERT_EQ(model->rowCount(root), 3);

  QStringList texts;  // what the dialog shows apart from the names it lists
  for (int c = 0; c < model->columnCount(); ++c) texts << model->headerData(c, Qt::Horizontal).toString();
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  for (int r = 0; r < 3; ++r) {
    const QModelIndex name = model->index(r, 0, root);
    SCOPED_TRACE(name.data().toString().toStdString());
    // Columns 1 to 3 of QFileSystemModel hold the size, type and date texts, which must all be
    // translated.
    for (int c = 1; c < 4; ++c) texts << model->index(r, c, root).data().toString();
    // The date column must equal the Chinese short format of the file's modification time.
    EXPECT_EQ(model->index(r, 3, root).data().toString(),
              chinese.toString(model->lastModified(name), QLocale::ShortFormat));
  }
  EXPECT_TRUE(texts.contains(QString::fromUtf8("文件夹")));
  EXPECT_TRUE(texts.contains(QString::fromUtf8("900 字节")));
  EXPECT_TRUE(texts.contains(QString::fromUtf8("1 字节")));
  // Label texts, button texts and tool tips, and combo box entries join the header and cell texts
  // for the Latin check below.
  for (QLabel* l : dialog.findChildren<QLabel*>()) texts << l->text();
  for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) texts << b->text() << b->toolTip();
  for (QComboBox* box : dialog.findChildren<QComboBox*>())
    if (box->objectName() != QLatin1String("lookInCombo"))  // that one lists paths
      for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  // Two or more Latin letters in a row count as untranslated; a single letter passes, as in the
  // accelerator of "打开(&O)".
  const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
  for (const QString& t : texts) EXPECT_FALSE(latin.match(t).hasMatch()) << t.toStdString();
  // A picture of the dialog is saved under the path that GrabPath gives.
  dialog.grab().save(testsupport::GrabPath(QStringLiteral("file_dialog_chinese.png")));
}

// Thrower fails the delivery of a User event with std::runtime_error and of User + 1 with a plain
// int, so both kinds of exception are covered.
class Thrower : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error("boom");
    if (e->type() == QEvent::Type(QEvent::User + 1)) throw 42;
    return QObject::event(e);
  }
};

TEST(SuiteApplication, UncaughtFailureShowsTheGeneralErrorAndGoesOn) {
  ui::ScriptedMessages msgs;
  Thrower t;
  QEvent sent(QEvent::User);
  // The application catches the failure during delivery and shows the general error, and sendEvent
  // reports false instead of throwing.
  EXPECT_FALSE(QCoreApplication::sendEvent(&t, &sent));
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.Shown()[0].text, "boom");
  EXPECT_EQ(msgs.Shown()[0].caption, QCoreApplication::applicationName());

  // A posted event goes through the event loop, and processEvents delivers it here.
  QCoreApplication::postEvent(&t, new QEvent(QEvent::Type(QEvent::User + 1)));
  QCoreApplication::processEvents();
  ASSERT_EQ(msgs.Shown().size(), 2u) << "a posted event's failure too, of any kind";
  // An int carries no message, yet the box still has text.
  EXPECT_FALSE(msgs.Shown()[1].text.isEmpty());
}

}  // namespace
