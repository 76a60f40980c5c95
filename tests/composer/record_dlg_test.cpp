// The voice recording dialog on the fake sound device: its button states, the 60-second
// cap, OK and export through the converter, and the end-of-playback message.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include "app_paths.h"
#include "msgbox.h"
#include "msgbox_dlg.h"
#include "record_dlg.h"
#include "recorder.h"
#include "skin_test_app.h"
#include "sound_test_util.h"
#include "sound_ui.h"
#include "voice_files.h"

using composer_test::WhenModal;
using soundtest::FileSize;
using soundtest::ReadFile;
using soundtest::WaitFor;
using soundtest::WriteFile;
using sound::Direction;

namespace {

// Registers the Qt environment once for the whole binary.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new composer_test::QtEnvironment);

// Enable states in the order record, stop-recording, play, stop-playing, OK, export, Cancel.
std::string States(const CRecordDlg& d) {
  std::string s;
  // One character per button: "1000001" means only record and Cancel are enabled.
  for (const CSkinButton* b : {&d.m_btnRecord, &d.m_btnStopRecord, &d.m_btnPlay, &d.m_btnStopPlay, &d.m_btnOK,
                               &d.m_btnExport, &d.m_btnCancel})
    s += b->isEnabled() ? '1' : '0';
  return s;
}

// Five rounds of event processing, so posted events such as the end of playback are delivered
// before the checks.
void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class RecordDialog : public soundtest::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    // The app folder is the scratch folder, so Temp.wd, the wta converter and the CurR files are
    // all found through AppFile.
    g_strAppFolder = dir_;
    scope_ = std::make_unique<RecorderScope>();
    // The export chooser returns exportPath_; an empty string acts as a cancelled choice.
    CRecordDlg::ChooseExportPath = [this] { return QString::fromStdString(exportPath_); };
    CRecordDlg::s_nConverterLimitMs = 10000;
  }
  void TearDown() override {
    // The dialog is destroyed before the recorder scope it was opened under.
    dlg_.reset();
    scope_.reset();
    SoundTest::TearDown();
  }
  CRecordDlg& Open() {
    dlg_ = std::make_unique<CRecordDlg>();
    dlg_->show();
    return *dlg_;
  }
  // Records n blocks through the dialog's buttons and its 500 ms timer.
  void Record(int blocks) {
    CRecordDlg& d = *dlg_;
    d.OnRecord();
    FillBlocks(blocks);
    // Temp.wd has a 46-byte header and grows 4000 bytes a block, so 5 blocks give 20046. Waiting
    // for that size makes sure every block is written before recording stops; OnTimer(2) then
    // measures the length from the file.
    ASSERT_TRUE(WaitFor([&] { return FileSize(AppFile("Temp.wd")) == 46 + 4000 * blocks; }));
    d.OnStopRecord();
    d.OnTimer(2);
  }
  void Converter(const std::string& script) {
    // The dialog runs the converter named wta in the app folder. A script replaces it, and an
    // empty script leaves none, for the "missing" case.
    const std::string p = AppFile("wta");
    ::unlink(p.c_str());
    if (script.empty()) return;
    WriteFile(p, "#!/bin/sh\n" + script + "\n");
    ::chmod(p.c_str(), 0755);
  }
  void RealConverter() {
    ::unlink(AppFile("wta").c_str());
    // WTA_BINARY is the built converter, linked in under the name the dialog runs.
    ASSERT_EQ(::symlink(WTA_BINARY, AppFile("wta").c_str()), 0);
  }

  std::unique_ptr<RecorderScope> scope_;
  std::unique_ptr<CRecordDlg> dlg_;
  ScriptedMsgBoxes boxes_;
  std::string exportPath_;
};

}  // namespace

TEST_F(RecordDialog, ButtonStatesFollowTheTable) {
  // The wrapper sleeps 0.3 s before running the real converter, so the 100 ms timer in the "after
  // export" step fires while conversion is still under way.
  Converter(std::string("sleep 0.3\nexec \"") + WTA_BINARY + "\" \"$@\"");
  exportPath_ = AppFile("out.amr");
  CRecordDlg& d = Open();
  EXPECT_EQ(d.windowTitle(), QStringLiteral("设置语音信息"));
  EXPECT_EQ(g_Recorder->m_strFileName, AppFile("Temp.wd"));
  std::string converting;
  struct Step {
    const char* name;
    std::function<void()> act;
    const char* states;
  } steps[] = {
      {"opened", [] {}, "1000001"},
      {"recording", [&] { d.OnRecord(); }, "0100001"},
      {"finishing", [&] { FillBlocks(4); d.OnStopRecord(); }, "0000001"},
      {"recorded, 1 s",
       [&] {
         // Four blocks give 16000 data bytes, counted as 1 second. In the last step, two blocks
         // give 8000 bytes and count as 0 s, so play, OK and export are turned off again.
         ASSERT_TRUE(WaitFor([&] { return FileSize(AppFile("Temp.wd")) == 16046; }));
         d.OnTimer(2);
       },
       "1010111"},
      {"playing", [&] { d.OnPlay(); }, "0001111"},
      {"stopped playing", [&] { d.OnStopPlay(); }, "1010111"},
      {"playing again", [&] { d.OnPlay(); }, "0001111"},
      {"end of playback", [&] { d.OnPlaybackEnd(); }, "1010111"},
      {"after export",
       [&] {
         // Runs during OnExport; converting must end as "0000000", so every button is disabled
         // while the converter works.
         QTimer::singleShot(100, [&] { converting = States(d); });
         d.OnExport();
       },
       "0010111"},
      {"recorded, 0 s",
       [&] {
         d.OnRecord();
         FillBlocks(2);
         ASSERT_TRUE(WaitFor([&] { return FileSize(AppFile("Temp.wd")) == 8046; }));
         d.OnStopRecord();
         d.OnTimer(2);
       },
       "1000001"},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(States(d), s.states) << s.name;
  }
  EXPECT_EQ(converting, "0000000");
  EXPECT_EQ(d.m_lblLength.text(), QStringLiteral("当前声音长度：0秒。"));
  // Only the export shows a box in the whole sequence.
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(boxes_.Shown()[0].text, QStringLiteral("语音文件保存完毕！"));
}

// Without a device nothing records: every try says so and nothing counts; the device
// itself is told once.
TEST_F(RecordDialog, RecordingThatCannotStartIsToldAndNotShownRunning) {
  CRecordDlg& d = Open();
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Set before each attempt, so opening fails both times.
    fake_->openError = ENOENT;
    d.OnRecord();
    EXPECT_EQ(States(d), "1000001") << attempt;
    EXPECT_FALSE(d.TimerRunning(1)) << attempt;
    EXPECT_EQ(d.m_lblLength.text(), QStringLiteral("无法开始录音！")) << attempt;
    EXPECT_EQ(FileSize(AppFile("Temp.wd")), 46) << "an empty recording, closed";
  }
  // The device warning appears once, though opening failed twice.
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_NE(Warnings()[0].find("无法打开声音设备"), std::string::npos) << Warnings()[0];
  // With the device back, a recording runs as before.
  d.OnRecord();
  EXPECT_EQ(States(d), "0100001");
  EXPECT_TRUE(d.TimerRunning(1));
}

TEST_F(RecordDialog, SixtiethTickStopsTheRecording) {
  CRecordDlg& d = Open();
  d.OnRecord();
  EXPECT_TRUE(d.TimerRunning(1));
  // Fifty-nine ticks keep the recording running; the sixtieth is the cap.
  for (int i = 0; i < 59; ++i) d.OnTimer(1);
  EXPECT_EQ(d.m_lblLength.text(), QStringLiteral("当前声音长度：59秒。"));
  EXPECT_TRUE(d.TimerRunning(1));
  d.OnTimer(1);
  EXPECT_EQ(d.m_nRecordedSeconds, 60);
  EXPECT_EQ(d.m_lblLength.text(), QStringLiteral("处理中，请稍候……"));
  EXPECT_FALSE(d.TimerRunning(1));
  EXPECT_TRUE(d.TimerRunning(2));
  EXPECT_EQ(States(d), "0000001");
  d.OnTimer(2);  // measured from the file: nothing was filled
  EXPECT_EQ(d.m_nRecordedSeconds, 0);
  EXPECT_FALSE(d.TimerRunning(2));
}

TEST_F(RecordDialog, RecordStartsAFreshFileAndPlaySecondsCount) {
  // A 50000-byte leftover is replaced, not appended to: 5 blocks give 20046.
  WriteFile(AppFile("Temp.wd"), std::string(50000, 'x'));
  CRecordDlg& d = Open();
  Record(5);
  EXPECT_EQ(FileSize(AppFile("Temp.wd")), 20046);
  EXPECT_EQ(d.m_nRecordedSeconds, 1);
  EXPECT_EQ(d.m_lblLength.text(), QStringLiteral("当前声音长度：1秒。"));
  d.OnPlay();
  EXPECT_FALSE(d.m_lblPlaySecond.isHidden());
  // Each tick of timer 3 adds one played second.
  d.OnTimer(3);
  d.OnTimer(3);
  EXPECT_EQ(d.m_lblPlaySecond.text(), QStringLiteral("第2秒。"));
  d.OnStopPlay();
  EXPECT_TRUE(d.m_lblPlaySecond.isHidden());
  EXPECT_FALSE(d.TimerRunning(3));
}

TEST_F(RecordDialog, OkConvertsTheRecordingToCurrAmr) {
  RealConverter();
  WriteFile(AppFile("CurR.amr"), "stale");
  CRecordDlg& d = Open();
  Record(5);
  d.OnOK();
  EXPECT_EQ(d.result(), kIdOk);
  EXPECT_TRUE(boxes_.Shown().empty());
  const std::string wav = ReadFile(AppFile("CurR.dat"));
  ASSERT_EQ(wav.size(), 44u + 20000u);
  // The RIFF size at offset 4 is the file size minus 8, here 20036; the data size at offset 40 is
  // 20000, after a 44-byte header.
  EXPECT_EQ(riff::GetLe32(&wav[4]), wav.size() - 8);
  EXPECT_EQ(riff::GetLe32(&wav[40]), 20000u);
  const std::string amr = ReadFile(AppFile("CurR.amr"));
  // 10000 samples: 63 frames of 27 bytes, the last one padded.
  ASSERT_EQ(amr.size(), 6u + 63u * 27u);
  EXPECT_EQ(amr.substr(0, 6), "#!AMR\n");
}

TEST_F(RecordDialog, OkAndExportWithoutARecordingAskForOne) {
  CRecordDlg& d = Open();
  // Both paths show the same prompt while nothing has been recorded.
  d.OnOK();
  d.OnExport();
  ASSERT_EQ(boxes_.Shown().size(), 2u);
  for (const MsgBoxRecord& r : boxes_.Shown()) {
    EXPECT_EQ(r.text, QStringLiteral("请先录制要发送语音，然后再按确定！"));
    EXPECT_EQ(r.title, QStringLiteral("消息提示！"));
  }
  EXPECT_TRUE(d.isVisible());
}

TEST_F(RecordDialog, ConverterThatWritesNothingKeepsTheDialogOpen) {
  struct Case {
    const char* name;
    std::string script;  // empty: no converter at all
    const char* detail;
  } cases[] = {
      {"exit status", "echo 'wta: broken input' >&2\nexit 3", "wta: broken input"},
      {"no output", "exit 0", "没有生成声音文件"},
      {"too slow", "exec sleep 5", "1秒内没有完成，已被停止"},
      {"missing", "", "无法启动声音转换程序"},
  };
  // With a 300 ms limit, "exec sleep 5" is stopped. Each case runs through OK and then through
  // export.
  CRecordDlg::s_nConverterLimitMs = 300;
  CRecordDlg& d = Open();
  Record(4);
  exportPath_ = AppFile("kept.amr");
  for (const Case& c : cases) {
    for (bool viaExport : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (viaExport ? " export" : " OK"));
      Converter(c.script);
      // A failed conversion must leave this earlier content as it was.
      WriteFile(exportPath_, "earlier export");
      boxes_.Clear();
      viaExport ? d.OnExport() : d.OnOK();
      ASSERT_EQ(boxes_.Shown().size(), 1u);
      const QString text = boxes_.Shown()[0].text;
      EXPECT_TRUE(text.startsWith(QStringLiteral("语音压缩失败，没有生成声音文件！"))) << text.toStdString();
      EXPECT_TRUE(text.contains(QString::fromUtf8(c.detail))) << text.toStdString();
      EXPECT_TRUE(d.isVisible());
      // After a failure the dialog returns to the recorded state, keeping its 1-second length.
      EXPECT_EQ(States(d), "1010111");
      EXPECT_EQ(d.m_lblLength.text(), QStringLiteral("当前声音长度：1秒。"));
      EXPECT_EQ(ReadFile(exportPath_), "earlier export");
    }
  }
}

// The converter writes the export into a name of the dialog's own: a file of the user's
// beside the chosen one (such as "<chosen>.part") is never touched, and nothing is left.
TEST_F(RecordDialog, ExportTouchesNoOtherFileOfTheUser) {
  exportPath_ = AppFile("voice.amr");
  const std::string mine = exportPath_ + ".part";
  CRecordDlg& d = Open();
  Record(8);
  for (bool works : {true, false}) {
    SCOPED_TRACE(works ? "converted" : "failed");
    works ? RealConverter() : Converter("exit 3");
    WriteFile(mine, "the user's own");
    d.OnExport();
    EXPECT_EQ(ReadFile(mine), "the user's own");
    if (works) {
      EXPECT_EQ(ReadFile(exportPath_).substr(0, 6), "#!AMR\n");
    }
    // Counts leftovers whose names start with "voice.amr.tmp"; none may remain, whether conversion
    // worked or not.
    int temporary = 0;
    for (const auto& e : std::filesystem::directory_iterator(g_strAppFolder))
      temporary += e.path().filename().string().rfind("voice.amr.tmp", 0) == 0;
    EXPECT_EQ(temporary, 0);
  }
}

TEST_F(RecordDialog, ExportCancelledDoesNothing) {
  RealConverter();
  CRecordDlg& d = Open();
  Record(4);
  exportPath_.clear();
  // With no path chosen, nothing is converted: no box appears, and CurR.dat stays absent, so
  // FileSize gives -1.
  d.OnExport();
  EXPECT_TRUE(boxes_.Shown().empty());
  EXPECT_EQ(States(d), "1010111");
  EXPECT_EQ(FileSize(AppFile("CurR.dat")), -1);
}

TEST_F(RecordDialog, OkAndExportStopPlaybackFirst) {
  RealConverter();
  exportPath_ = AppFile("voice.amr");
  CRecordDlg& d = Open();
  Record(8);
  for (bool viaExport : {true, false}) {
    SCOPED_TRACE(viaExport ? "export" : "OK");
    d.OnPlay();
    ASSERT_TRUE(fake_->IsOpen(Direction::kPlayback));
    // Either path stops playback first: device closed, player idle, timer 3 off and the second
    // label hidden.
    viaExport ? d.OnExport() : d.OnOK();
    EXPECT_FALSE(fake_->IsOpen(Direction::kPlayback));
    EXPECT_FALSE(g_Recorder->Player().Playing());
    EXPECT_FALSE(d.TimerRunning(3));
    EXPECT_TRUE(d.m_lblPlaySecond.isHidden());
  }
  // The last pass was OK, so the dialog result is kIdOk.
  EXPECT_EQ(d.result(), kIdOk);
  EXPECT_GT(FileSize(exportPath_), 6);
}

TEST_F(RecordDialog, LateEndOfPlaybackNeverReachesAClosedDialog) {
  CRecordDlg& d = Open();
  Record(4);
  d.OnPlay();
  // The end of playback is posted, so it arrives only when events are processed.
  g_Recorder->OnPlaybackEnd();  // posted, not yet delivered
  d.OnCancel();
  Pump();
  // Record stays off after Cancel, which shows the late event never reached the closed dialog.
  EXPECT_FALSE(d.m_btnRecord.isEnabled()) << "the end of playback reached the closed dialog";
  EXPECT_EQ(d.result(), kIdCancel);

  // Posted, then the dialog is gone.
  Open();
  Record(4);
  dlg_->OnPlay();
  g_Recorder->OnPlaybackEnd();
  // The dialog is destroyed before the posted event is delivered; Pump must then run without
  // touching it.
  dlg_.reset();
  Pump();
  // Delivered while open.
  CRecordDlg& e = Open();
  Record(4);
  e.OnPlay();
  // Not delivered yet: record stays off until Pump.
  g_Recorder->OnPlaybackEnd();
  EXPECT_FALSE(e.m_btnRecord.isEnabled());
  Pump();
  EXPECT_TRUE(e.m_btnRecord.isEnabled());
  EXPECT_TRUE(e.m_lblPlaySecond.isHidden());
}

TEST_F(RecordDialog, CancelStopsAndKeepsTheFiles) {
  CRecordDlg& d = Open();
  d.OnRecord();
  FillBlocks(2);
  ASSERT_TRUE(WaitFor([&] { return FileSize(AppFile("Temp.wd")) == 8046; }));
  d.OnCancel();
  EXPECT_FALSE(fake_->IsOpen(Direction::kCapture));
  EXPECT_EQ(FileSize(AppFile("Temp.wd")), 8046);
  // The data size at offset 42 of the 46-byte header reads 8000, two blocks, so Cancel completes
  // the header.
  EXPECT_EQ(riff::GetLe32(ReadFile(AppFile("Temp.wd")).data() + 42), 8000u);
  EXPECT_FALSE(d.TimerRunning(1));
}

TEST_F(RecordDialog, RunRecordDialogReportsOkAsOne) {
  RealConverter();
  // WhenModal acts on the dialog once it runs modally; Cancel makes RunRecordDialog return 0.
  WhenModal<CRecordDlg>([](CRecordDlg* d) { d->OnCancel(); });
  EXPECT_EQ(RunRecordDialog(), 0);
  WhenModal<CRecordDlg>([this](CRecordDlg* d) {
    EXPECT_EQ(d->m_nRecordedSeconds, 0);
    d->OnRecord();
    FillBlocks(4);
    ASSERT_TRUE(WaitFor([&] { return FileSize(AppFile("Temp.wd")) == 16046; }));
    d->OnStopRecord();
    d->OnTimer(2);
    d->OnOK();
  });
  // OK after a 1-second recording returns 1 and leaves a CurR.amr longer than its 6-byte header.
  EXPECT_EQ(RunRecordDialog(), 1);
  EXPECT_GT(FileSize(AppFile("CurR.amr")), 6);
}

TEST(SoundWarnings, ShownOnTheInterfaceThreadWithoutBlocking) {
  std::vector<ui::MsgRecord> shown;
  bool onUiThread = false;
  // The handler records each box and whether it ran on the GUI thread, answering OK without
  // showing anything.
  ui::MsgHandler previous = ui::SetMessageHandler([&](const ui::MsgRecord& r) {
    shown.push_back(r);
    onUiThread = QThread::currentThread() == qApp->thread();
    return ui::kIdOk;
  });
  InstallSoundWarnings();
  std::thread t([] { ShowWarning("Still %d buffers in waveIn queue!", 2); });
  // The join returns without any box being answered, since the warning is only queued.
  t.join();  // returned without a box being answered
  EXPECT_TRUE(shown.empty());
  Pump();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, QStringLiteral("Still 2 buffers in waveIn queue!"));
  EXPECT_EQ(shown[0].icon, ui::MsgIcon::Warning);
  EXPECT_EQ(shown[0].buttons, ui::MsgButtons::Ok);
  EXPECT_TRUE(onUiThread);
  // Both hooks are undone, so later tests get the previous handler.
  SetWarningSink(nullptr);
  ui::SetMessageHandler(previous);
}

TEST_F(RecordDialog, GrabForALook) {
  CRecordDlg& d = Open();
  // The dialog measures 237 by 147 dialog units.
  EXPECT_EQ(d.size(), QSize(skin::Dlu(237), skin::Dlu(147)));
  const std::string grabs = SUITE_BINARY_DIR "/grabs";
  std::filesystem::create_directories(grabs);
  d.grab().save(QString::fromStdString(grabs + "/record_dlg_opened.png"));
  Record(8);
  d.OnPlay();
  d.OnTimer(3);
  const QImage img = d.grab().toImage();
  img.save(QString::fromStdString(grabs + "/record_dlg_playing.png"));
  // Labels and buttons are drawn on white.
  EXPECT_EQ(img.pixelColor(d.m_lblLength.geometry().right() - 2, d.m_lblLength.geometry().center().y()),
            QColor(Qt::white));
}
