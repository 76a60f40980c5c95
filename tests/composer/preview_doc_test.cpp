// The preview in the real editor, and the document operations around it: WAV copies when a
// message is opened, the save before an open, pictures that do not decode; a grab mid-play.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include "editor_fixture.h"
#include "gif_maker.h"
#include "preview_fakes.h"

namespace {

// Same global Qt environment registration as the other composer tests.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new composer_test::QtEnvironment);

// Asked before both Open and New when the message is modified.
const QString kAskSaveOpen = QStringLiteral("是否保存已经打开的彩信资源文件？");

// The fixture hands the document fakes for its sound output, converter and clock. The document
// owns them, and the raw pointers stay valid for inspection while it lives.
class PreviewDocTest : public EditorTest {
 public:
  void SetUp() override {
    EditorTest::SetUp();
    auto s = std::make_unique<RecordingSound>();
    sound = s.get();
    Doc().m_sound = std::move(s);
    auto c = std::make_unique<InstantConverter>();
    converter = c.get();
    Doc().m_converter = std::move(c);
    // A separate InstantConverter acts as the clock. Its Pause only advances its own counter, so
    // waits on the converter's time limit pass without real sleeping.
    Doc().m_clock = std::make_unique<InstantConverter>();
  }
  // Runs posted events, such as messages the document posts to the editor, and pending paints.
  void Deliver() { QCoreApplication::processEvents(); }
  std::string Gif() {
    // Four frames; a band of colour 3 moves from frame to frame.
    WriteAll(files / "anim.gif",
             testsupport::AnimatedGif(96, 72, {{230, 60, 40}, {40, 170, 60}, {40, 90, 220}, {250, 220, 60}}, 4,
                                      [](int x, int, int f) { return (x / 8 + f) % 3 == 0 ? 3 : f; }));
    return files / "anim.gif";
  }
  // A message saved as a file: texts on pages 0 to 2, AMR sounds on pages 0 and 3.
  std::string SavedWithTwoVoices() {
    // The AMR file gets 64 bytes of body after its header.
    WriteAll(files / "v.amr", "#!AMR\n" + std::string(64, 'a'));
    Doc().SetText(0, "page one", 0);
    Doc().SetText(1, "page two", 0);
    Doc().SetText(2, "page three", 0);
    Doc().SetSound(0, files / "v.amr");
    Doc().SetSound(3, files / "v.amr");
    // SaveAs returns 1 on success. started is cleared so later checks see only the conversions
    // made by opening.
    EXPECT_EQ(Doc().SaveAs(files / "two.qxm", 1), 1);
    converter->started.clear();
    return files / "two.qxm";
  }

  // Not owned; the document holds the object.
  RecordingSound* sound = nullptr;
  InstantConverter* converter = nullptr;
};

TEST_F(PreviewDocTest, PlaysTheMessagePageByPage) {
  Doc().SetPicture(0, Gif(), 1);
  Doc().SetText(0, "\xd4\xe7\xc9\xcf\xba\xc3\xa3\xa1", 1);  // GBK "早上好！"
  Doc().Page(0).playTime = 3;
  WriteAll(files / "tune.mid", "MThd");
  Doc().SetSound(1, files / "tune.mid");
  WriteAll(files / "v.amr", "#!AMR\n");
  Doc().SetSound(2, files / "v.amr");
  dlg->MakeAllThumbnails();
  // Cleared so the list holds only the preview's own sound calls.
  sound->calls.clear();

  dlg->OnPreview();
  EXPECT_EQ(dlg->m_btnPreview.text(), QStringLiteral("停止预览"));
  EXPECT_EQ(Doc().m_bRunning, 1);
  EXPECT_EQ(Doc().m_nCurPage, 0);
  EXPECT_TRUE(dlg->TimerActive(CMmsPreviewDoc::kPageTimer));
  EXPECT_TRUE(dlg->TimerActive(CMmsPreviewDoc::kFrameTimer));
  ASSERT_EQ(Doc().m_frames.size(), 4u);
  EXPECT_TRUE(dlg->m_edtText.isVisible());
  EXPECT_EQ(dlg->m_edtText.toPlainText(), QStringLiteral("早上好！"));
  // The text pane sits below the 72-pixel-high picture. Its top moves from 103 to 175 and its
  // height shrinks by the same 72.
  EXPECT_EQ(dlg->m_edtText.geometry(), QRect(57, 103 + 72, 128, 206 - 72));

  // The frames cycle with timer 200; the picture is drawn by the editor's paint.
  for (int i = 0; i < 2; ++i) dlg->OnTimer(CMmsPreviewDoc::kFrameTimer);
  EXPECT_EQ(Doc().m_pCurFrame, Doc().m_frames[1].get());
  Deliver();
  // The grab follows Deliver so the paint has run. It is converted to RGB32 so pixels compare as
  // plain qRgb values.
  const QImage shot = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QDir().mkpath(SUITE_BINARY_DIR "/grabs");
  shot.save(SUITE_BINARY_DIR "/grabs/preview_mid_play.png");
  EXPECT_EQ(shot.pixel(56 + 16 + 4, 103 + 30), qRgb(40, 170, 60)) << "frame 1 on the phone screen";

  // The next pages: the MIDI file goes to the sequencer, the AMR sound plays its copy.
  dlg->OnTimer(CMmsPreviewDoc::kPageTimer);
  Deliver();
  EXPECT_EQ(Doc().m_nCurPage, 1);
  EXPECT_EQ(dlg->m_lblPage.text(), QStringLiteral("2帧"));
  EXPECT_TRUE(Doc().m_frames.empty());
  EXPECT_TRUE(dlg->m_edtText.isHidden());
  dlg->OnTimer(CMmsPreviewDoc::kPageTimer);
  Deliver();
  EXPECT_EQ(Doc().m_nCurPage, 2);
  // Every shown page first stops the WAV player. Page 1 opens its MIDI on the fake's device 7 and
  // plays it. Page 2 closes that device and plays 02.wav, the copy of its AMR sound.
  EXPECT_EQ(sound->calls, (std::vector<std::string>{"stop wave", "stop wave", "open midi 01.mid", "play midi 7",
                                                    "stop wave", "close midi 7", "wave 02.wav"}));

  // Selecting a page stops the preview and its sound.
  sound->calls.clear();
  // Choosing a page ends the preview, kills the page timer and stops the sound before anything
  // else.
  dlg->OnPageButton(0);
  EXPECT_EQ(Doc().m_bRunning, 0);
  EXPECT_FALSE(dlg->TimerActive(CMmsPreviewDoc::kPageTimer));
  EXPECT_EQ(sound->calls.front(), "stop wave");
  EXPECT_EQ(dlg->m_btnPreview.text(), QStringLiteral("预览"));
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(PreviewDocTest, AnEmptyMessageEndsItsPreviewWithTheMessage) {
  dlg->OnPreview();
  // The button is reset through a posted message, so events must be delivered first.
  Deliver();
  EXPECT_EQ(Texts(), QStringList{QStringLiteral("没有设置任何可预览内容！")});
  EXPECT_EQ(Doc().m_bRunning, 0);
  EXPECT_EQ(dlg->m_btnPreview.text(), QStringLiteral("预览")) << "message 102 resets the button";
  EXPECT_FALSE(dlg->TimerActive(CMmsPreviewDoc::kPageTimer));
}

TEST_F(PreviewDocTest, OpenMakesTheWavCopiesInOrder) {
  const std::string qxm = SavedWithTwoVoices();
  dlg->OnFileNew();
  converter->started.clear();
  answers = {qxm};
  dlg->OnFileOpen();
  // The WAV copies go to the MakeTemp work folder under the application folder.
  const std::string work = app / "MakeTemp";
  // One converter run per AMR page sound, in page order. Each argv is: converter path, "amr2wav",
  // input AMR, output WAV, " ".
  EXPECT_EQ(converter->started,
            (std::vector<std::vector<std::string>>{
                {app / "wta", "amr2wav", work + "/00.amr", work + "/00.wav", " "},
                {app / "wta", "amr2wav", work + "/03.amr", work + "/03.wav", " "}}));
  EXPECT_TRUE(Exists(work + "/00.wav"));
  EXPECT_TRUE(Exists(work + "/03.wav"));
  EXPECT_EQ(Doc().m_nCurPage, 0);
  EXPECT_EQ(dlg->m_edtText.toPlainText(), QStringLiteral("page one"));
  EXPECT_EQ(Doc().Page(3).Name(PageRecord::kSound), "03.amr");
  // No conversion is still running once Open returns.
  EXPECT_FALSE(dlg->ConverterBusy());

  // An AMR chosen as a page sound gets its copy; another sound starts no converter.
  converter->started.clear();
  WriteAll(files / "Voice.AMR", "#!AMR\n");
  WriteAll(files / "song.mp3", "ID3");
  // The extension is matched without regard to case, so Voice.AMR becomes 05.amr and is converted.
  // The MP3 is stored as 06.mp3 and starts no converter.
  EXPECT_EQ(Doc().SetSound(5, files / "Voice.AMR"), work + "/05.amr");
  EXPECT_EQ(Doc().SetSound(6, files / "song.mp3"), work + "/06.mp3");
  ASSERT_EQ(converter->started.size(), 1u);
  EXPECT_EQ(converter->started[0][3], work + "/05.wav");
}

TEST_F(PreviewDocTest, CopiesThatFailAreToldOnceWithTheirPages) {
  const std::string qxm = SavedWithTwoVoices();
  const struct {
    const char* what;
    int status;
    bool runs;
    const char* why;
  } kCases[] = {
      {"fails", 3, false, "wta: broken frame"},
      // The clock does not wait: the limit of an AMR file of 64 bytes passes at once.
      {"overruns", 0, true, "声音转换程序在10秒内没有完成，已被停止"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    dlg->OnFileNew();
    boxes.Clear();
    converter->exitStatus = c.status;
    converter->runs = c.runs;
    converter->started.clear();
    answers = {qxm};
    dlg->OnFileOpen();
    // Both conversions are still tried. The single message names the pages 1-based (pages 0 and 3
    // become 第1帧、第4帧) and gives the reason after a CR LF.
    EXPECT_EQ(converter->started.size(), 2u);
    EXPECT_EQ(Texts().join("|").toStdString(),
              std::string("第1帧、第4帧的声音无法转换成预览用的文件，预览时不播放。\r\n") + c.why);
    EXPECT_FALSE(Exists(Doc().WorkFile("00.wav")));
    EXPECT_EQ(Doc().Page(3).Name(PageRecord::kSound), "03.amr") << "the page keeps its sound";
  }
}

TEST_F(PreviewDocTest, ACloseDuringACopyStartsNoOtherAndClosesAfterTheCommand) {
  const std::string qxm = SavedWithTwoVoices();
  dlg->OnFileNew();
  boxes.Clear();
  converter->runs = true;
  // AskClose comes while the first conversion runs. That conversion is ended (ended becomes 1),
  // and the second one never starts.
  converter->onStart = [this] { dlg->AskClose(); };  // the window manager's close, meanwhile
  answers = {qxm};
  dlg->OnFileOpen();
  EXPECT_EQ(converter->started.size(), 1u) << "the second copy never starts";
  EXPECT_EQ(converter->ended, 1);
  EXPECT_TRUE(dlg->isVisible()) << "the command ends first";
  EXPECT_EQ(Doc().Page(3).Name(PageRecord::kSound), "03.amr");
  // The close was deferred: the dialog hides only once events are delivered after OnFileOpen has
  // returned.
  Deliver();
  EXPECT_FALSE(dlg->isVisible()) << "then the editor closes, as 退出 closes it";
  EXPECT_TRUE(boxes.Shown().empty()) << "an opened message is unmodified: no question, and no word of the copies";
}

// A close asked during the copy of a page sound, whose save is then cancelled: the editor
// stays, and the sound left without its copy is told.
TEST_F(PreviewDocTest, ACloseGivenUpAfterACopyTellsTheSoundWithoutACopy) {
  Doc().SetText(0, "work", 0);
  WriteAll(files / "v.amr", "#!AMR\n" + std::string(64, 'a'));
  converter->runs = true;
  converter->onStart = [this] { dlg->AskClose(); };
  // The save prompt is answered with OK and the save dialog then returns "", so the close is given
  // up.
  boxes.Answer(kIdOk);  // save first
  answers = {""};       // and the save dialog cancelled
  // SetSound still returns the work path of the copied AMR, even though its WAV conversion was
  // stopped.
  EXPECT_EQ(Doc().SetSound(2, files / "v.amr"), Doc().WorkFile("02.amr"));
  EXPECT_TRUE(boxes.Shown().empty()) << "nothing while the close is pending";
  Deliver();
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(Texts(), (QStringList{QStringLiteral("是否保存已经修改的彩信文件？"),
                                  QStringLiteral("第3帧的声音无法转换成预览用的文件，预览时不播放。\r\n"
                                                 "关闭窗口的要求中止了声音的转换。")}));
  EXPECT_FALSE(Exists(Doc().WorkFile("02.wav")));
  // Told once.
  boxes.Clear();
  // Unplayable sounds are reported once; a second call shows nothing.
  Doc().TellUnplayable();
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(PreviewDocTest, AFailedSaveBeforeOpenKeepsTheOpenMessage) {
  const std::string qxm = SavedWithTwoVoices();
  Doc().SetText(1, "new work", 0);
  ASSERT_EQ(Doc().m_bModified, 1);
  // A save into a folder that no longer exists fails. Open is then abandoned, and the page, path
  // and modified flag all stay.
  Doc().m_strPath = files / "gone/mine.qxm";  // its folder was removed meanwhile
  boxes.Answer(kIdOk);  // save it first
  answers = {qxm};
  dlg->OnFileOpen();
  EXPECT_EQ(Texts(), (QStringList{kAskSaveOpen,
                                  QStringLiteral("保存彩信失败！\r\n\r\n文件无法写入，请换一个位置或文件名后再保存！")}));
  EXPECT_EQ(Doc().Page(1).Name(PageRecord::kText), "01.txt") << "the open message stays";
  EXPECT_EQ(ReadAll(Doc().WorkFile("01.txt")), "new work");
  EXPECT_EQ(Doc().m_strPath, files / "gone/mine.qxm");
  EXPECT_EQ(Doc().m_bModified, 1);
}

TEST_F(PreviewDocTest, AFailedSaveBeforeNewKeepsTheWork) {
  SavedWithTwoVoices();
  Doc().SetText(1, "new work", 0);
  Doc().m_strPath = files / "gone/mine.qxm";  // its folder was removed meanwhile
  boxes.Answer(kIdOk);                        // save it first
  dlg->OnFileNew();
  EXPECT_EQ(Texts(), (QStringList{kAskSaveOpen,
                                  QStringLiteral("保存彩信失败！\r\n\r\n文件无法写入，请换一个位置或文件名后再保存！")}));
  EXPECT_EQ(ReadAll(Doc().WorkFile("01.txt")), "new work") << "the work stays";
  EXPECT_EQ(Doc().m_strPath, files / "gone/mine.qxm");
  EXPECT_EQ(Doc().m_bModified, 1) << "a later save is still asked for";
}

TEST_F(PreviewDocTest, CancellingTheSaveBeforeOpenStillOpens) {
  const std::string qxm = SavedWithTwoVoices();
  Doc().SetText(1, "new work", 0);
  Doc().m_strPath.clear();
  boxes.Answer(kIdOk);
  // Answers are used in order: the open dialog returns qxm, then the save dialog returns "" and is
  // cancelled. The open goes on anyway and loads the file's own page.
  answers = {qxm, ""};  // the editor's open dialog, then the save dialog cancelled
  dlg->OnFileOpen();
  EXPECT_EQ(Texts(), QStringList{kAskSaveOpen});
  // Both file dialogs are recorded; the second is the save dialog.
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].title, QStringLiteral("输入保存的彩信资源文件名"));
  EXPECT_EQ(Doc().m_strPath, qxm);
  EXPECT_EQ(ReadAll(Doc().WorkFile("01.txt")), "page two") << "the file's page, not the new work";
}

TEST_F(PreviewDocTest, NewSavesAModifiedMessageUnderItsOwnPath) {
  const std::string qxm = SavedWithTwoVoices();
  Doc().SetText(1, "new work", 0);
  dialogs.clear();
  boxes.Answer(kIdOk);
  dlg->OnFileNew();
  // The message already has a path, so New saves straight into it. Reopening qxm shows the new
  // work was written there.
  EXPECT_TRUE(dialogs.empty()) << "no save dialog: the message has a path";
  EXPECT_EQ(Texts(), QStringList{kAskSaveOpen});
  EXPECT_EQ(Doc().Open(qxm), 1);
  EXPECT_EQ(ReadAll(Doc().WorkFile("01.txt")), "new work");
}

TEST_F(PreviewDocTest, APictureThatDoesNotDecodeIsReported) {
  WriteAll(files / "broken.jpg", "this is no picture");
  // A file that does not decode returns 0 and shows a message. It leaves the picture slot empty
  // and the message unmodified.
  EXPECT_EQ(Doc().SetPicture(0, files / "broken.jpg", 1), 0);
  EXPECT_EQ(Texts(), QStringList{QStringLiteral("选中图片文件无效！")});
  EXPECT_TRUE(Doc().Page(0).Name(PageRecord::kPicture).empty());
  EXPECT_EQ(Doc().m_bModified, 0);
  EXPECT_EQ(Doc().SetPicture(0, Picture("ok.png", 40, 30, "png"), 1), 1);
  // A valid PNG is still stored under the page's picture name 00.jpg.
  EXPECT_EQ(Doc().Page(0).Name(PageRecord::kPicture), "00.jpg");
}

}  // namespace
