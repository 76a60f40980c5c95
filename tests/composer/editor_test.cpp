// The editor dialog driven through its handlers: start-up, the file flows and the size
// limit, page items, play times, the strip, the converter wait, and a grab of a full editor.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <deque>
#include <functional>

#include "app_paths.h"
#include "composer_dlg.h"
#include "cool_scrollbar.h"
#include "document_test_util.h"
#include "editor_fixture.h"
#include "imaging.h"
#include "msgbox.h"
#include "msgbox_dlg.h"
#include "qxm_format.h"
#include "skin_test_app.h"
#include "sound_fixtures.h"

using composer_test::WhenModal;
using namespace doctest_util;

namespace {

// The Qt environment is registered during static start-up so it is set up before any test runs;
// googletest owns and deletes it.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new composer_test::QtEnvironment);

// The box texts are compared whole, so the wording, the punctuation and the \r\n breaks must all
// match exactly.
const QString kSizeMessage =
    QStringLiteral("保存彩信失败！\r\n\r\n系统设定彩信文件不能大于90K，请删除一些图片或声音后再保存！");
const QString kEmptyMessage = QStringLiteral("新建信息为空，无可保存的内容！");
const QString kInvalidFile = QStringLiteral("选择的彩信资源文件无效！");
const QString kSaveQuestion = QStringLiteral("是否保存已经修改的彩信文件？");
const QRgb kOrange = qRgb(252, 230, 186);

// A fresh editor has page 0 current in slot 0 and its stored time shown as 5. With no files the
// sizes read 0K, while the total label reads 1K over a stored total of 0, and no box is shown.
TEST_F(EditorTest, StartUpState) {
  EXPECT_EQ(dlg->m_nCurPage, 0);
  EXPECT_EQ(HighlightedSlot(), 0);
  EXPECT_EQ(dlg->m_lblName.text(), QStringLiteral("彩信名称：新建彩信--未命名"));
  EXPECT_EQ(dlg->m_lblPage.text(), QStringLiteral("1帧"));
  EXPECT_EQ(dlg->m_edtPlayTime.text(), QStringLiteral("5"));
  EXPECT_EQ(dlg->m_lblPictureSize.text(), QStringLiteral("0K"));
  EXPECT_EQ(dlg->m_lblSoundSize.text(), QStringLiteral("0K"));
  EXPECT_EQ(dlg->m_lblSoundLength.text(), QStringLiteral("0秒"));
  EXPECT_EQ(dlg->m_lblTotal.text(), QStringLiteral("1K"));
  EXPECT_EQ(dlg->m_nTotalSize, 0);
  EXPECT_TRUE(dlg->m_chkAutoTurn.isChecked());
  EXPECT_TRUE(dlg->m_btnSoundType.isHidden());
  EXPECT_TRUE(dlg->m_edtText.isHidden());
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("编辑彩信"));
  EXPECT_EQ(Doc().m_strWorkFolder, app / "MakeTemp");
  EXPECT_FALSE(dlg->m_btnTimeUp.Image(0).isNull());
  EXPECT_FALSE(dlg->m_btnLeft.Image(0).isNull());
  EXPECT_EQ(dlg->m_btnPage[3]->text(), QStringLiteral("第四页"));
  EXPECT_TRUE(boxes.Shown().empty());
}

// Each row starts a new dialog and queues answers for message boxes and for file dialogs. It then
// runs one handler and checks the boxes shown, how many file dialogs opened, whether the editor is
// still open and, once closed, its result.
TEST_F(EditorTest, FlowTable) {
  const std::string small = "00.txt";
  const struct Row {
    const char* what;
    std::function<void(EditorTest&)> setup;
    std::vector<int> boxAnswers;
    std::vector<std::string> fileAnswers;
    std::function<void(CComposerDlg&)> act;
    QStringList boxes;
    int dialogs;
    bool open;
    const char* written;  // file that must exist afterwards, or nullptr
  } rows[] = {
      {"OK at start-up", nullptr, {}, {}, [](CComposerDlg& d) { d.OnOK(); }, {kEmptyMessage}, 0, true, nullptr},
      {"Cancel at start-up", nullptr, {}, {}, [](CComposerDlg& d) { d.OnCancel(); }, {}, 0, false, nullptr},
      {"Cancel after a change, answered Cancel", [](EditorTest& t) { t.dlg->OnPlayTimeUp(); }, {kIdCancel}, {},
       [](CComposerDlg& d) { d.OnCancel(); }, {kSaveQuestion}, 0, false, nullptr},
      {"Cancel after a change, answered OK, save dialog cancelled", [](EditorTest& t) { t.dlg->OnPlayTimeUp(); },
       {kIdOk}, {""}, [](CComposerDlg& d) { d.OnCancel(); }, {kSaveQuestion}, 1, true, nullptr},
      {"Save as at 91K", [](EditorTest& t) { t.Content(2, PageRecord::kPicture, "02.jpg", 90000); }, {}, {"x"},
       [](CComposerDlg& d) { d.OnFileSaveAs(); }, {kSizeMessage}, 0, true, nullptr},
      {"Save of a new message at 91K", [](EditorTest& t) { t.Content(2, PageRecord::kPicture, "02.jpg", 90000); }, {},
       {"@big.qxm"}, [](CComposerDlg& d) { d.OnFileSave(); }, {kSizeMessage}, 1, true, nullptr},
      {"OK at 91K", [](EditorTest& t) { t.Content(2, PageRecord::kPicture, "02.jpg", 90000); }, {}, {},
       [](CComposerDlg& d) { d.OnOK(); }, {kSizeMessage}, 0, true, nullptr},
      {"OK at 90K saves and closes", [](EditorTest& t) { t.Content(2, PageRecord::kPicture, "02.jpg", 89999); }, {},
       {"@card"}, [](CComposerDlg& d) { d.OnOK(); }, {}, 1, false, "card.qxm"},
      {"OK whose save fails stays open",
       [small](EditorTest& t) {
         // Ten bytes of text keep the message from being empty, and the path lies in a folder that
         // does not exist, so the save fails to write.
         t.Content(0, PageRecord::kText, small, 10);
         t.dlg->m_strEditorPath = t.files / "no-such-folder/x.qxm";
       },
       {}, {}, [](CComposerDlg& d) { d.OnOK(); },
       {QStringLiteral("保存彩信失败！\r\n\r\n文件无法写入，请换一个位置或文件名后再保存！")}, 0, true, nullptr},
  };
  for (const Row& r : rows) {
    // Replacing the dialog destroys the previous row's, so no state carries over; the setup then
    // acts on a shown dialog.
    dlg = std::make_unique<CComposerDlg>();
    dlg->show();
    boxes.Clear();
    dialogs.clear();
    if (r.setup) r.setup(*this);
    for (int a : r.boxAnswers) boxes.Answer(a);
    answers.clear();
    // An answer starting with "@" names a file in the files folder, and an empty answer stands for
    // a cancelled file dialog.
    for (const std::string& a : r.fileAnswers) answers.push_back(a.rfind('@', 0) == 0 ? files / a.substr(1) : a);
    r.act(*dlg);
    // For the 91K rows, Save as refuses before any file dialog, while a new message's Save asks
    // for a path first and then refuses; 89999 bytes, 90K, pass.
    EXPECT_EQ(Texts(), r.boxes) << r.what;
    EXPECT_EQ(static_cast<int>(dialogs.size()), r.dialogs) << r.what;
    EXPECT_EQ(Open(), r.open) << r.what;
    // A closed editor returns OK only when it wrote its file; otherwise it returns Cancel.
    if (!r.open) {
      EXPECT_EQ(dlg->result(), r.written ? kIdOk : kIdCancel) << r.what;
    }
    if (r.written) {
      EXPECT_TRUE(Exists(files / r.written)) << r.what;
    }
    // No row ever writes big.qxm, because the size rule refuses before the write.
    EXPECT_FALSE(Exists(files / "big.qxm")) << r.what;
  }
}

TEST_F(EditorTest, SaveDialogsAndTheLabelOfTheSavedMessage) {
  Content(0, PageRecord::kText, "00.txt", 10);
  answers = {files / "hello"};
  EXPECT_TRUE(dlg->OnFileSave());
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(dialogs[0].save);
  EXPECT_EQ(dialogs[0].title, QStringLiteral("输入保存的彩信资源文件名"));
  EXPECT_EQ(NameFilters(dialogs[0].filter), QStringList{QStringLiteral("彩信资源文件(*.QXM) (*.QXM *.qxm)")});
  // Without an extension the name gets .QXM from the default "QXMS".
  EXPECT_EQ(dlg->m_strEditorPath, files / "hello.QXM") << "a name without extension gets .QXM";
  EXPECT_TRUE(Exists(files / "hello.qxm"));
  // The save clears the modified flag, and the caption shows the folder's last component and the
  // name without its extension.
  EXPECT_EQ(Doc().m_bModified, 0);
  const QString folder = QString::fromStdString(files.path()).section('/', -1);
  EXPECT_EQ(dlg->m_lblName.text(), QStringLiteral("彩信名称：%1/hello").arg(folder));
  // A second save writes without asking.
  dlg->OnPlayTimeUp();
  EXPECT_TRUE(dlg->OnFileSave());
  EXPECT_EQ(dialogs.size(), 1u);
}

// A sound or a picture too large to take is refused with the one message that says why,
// and a message over the cap is not saved, with that message alone.
TEST_F(EditorTest, FileOverTheCapIsToldWhenSetAndWhenSaved) {
  const struct {
    const char* name;
    int64_t bytes;
    bool picture;
    QString rule;  // the rule that refused it
  } cases[] = {
      {"big.amr", qxm::kMaxFileBytes + 1, false, QStringLiteral("彩信中的文件和整个彩信都不能大于4M！")},
      // copied unchanged, so held to the cap
      {"big.gif", qxm::kMaxFileBytes + 1, true, QStringLiteral("彩信中的文件和整个彩信都不能大于4M！")},
      // beyond what a picture load reads
      {"big.png", imaging::GetLimits().maxFileBytes + 1, true, QStringLiteral("图片文件不能大于64M！")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.Clear();
    const std::string big = files / c.name;
    // A few real bytes are written, then truncate extends the file with zeros to the full size, so
    // no megabytes are written.
    WriteAll(big, c.picture ? std::string("GIF89a") : std::string("s"));
    ASSERT_EQ(::truncate(big.c_str(), c.bytes), 0);
    // A refused picture makes SetPicture return 0, and a refused sound makes SetSound return an
    // empty name.
    if (c.picture)
      EXPECT_EQ(Doc().SetPicture(0, big, 1), 0);
    else
      EXPECT_EQ(Doc().SetSound(0, big), "");
    ASSERT_EQ(boxes.Shown().size(), 1u) << Texts().join(" | ").toStdString();
    // The single box starts with the prefix and the file's path, and ends with the rule on its own
    // line after \r\n.
    EXPECT_TRUE(Texts()[0].startsWith(QStringLiteral("文件太大：") + QString::fromStdString(big))) << Texts()[0].toStdString();
    EXPECT_TRUE(Texts()[0].endsWith(QStringLiteral("\r\n") + c.rule)) << Texts()[0].toStdString();
    // After the refusal the page holds no name.
    EXPECT_FALSE(Doc().Page(0).HasAnyName());
  }
  boxes.Clear();
  // Here the oversized sound is put in the page directly, so only the save's check can refuse it:
  // SaveAs returns 0 and writes nothing.
  Content(0, PageRecord::kSound, "00.mid", static_cast<size_t>(qxm::kMaxFileBytes) + 1);
  EXPECT_EQ(Doc().SaveAs(files / "m.qxm", 1), 0);
  ASSERT_EQ(boxes.Shown().size(), 1u) << Texts().join(" | ").toStdString();
  EXPECT_TRUE(Texts()[0].startsWith(QStringLiteral("文件太大：")));
  EXPECT_FALSE(Exists(files / "m.qxm"));
}

TEST_F(EditorTest, RefusedOpenKeepsNoPathAndALaterSaveAsksForOne) {
  const std::string bad = files / "bad.qxm";
  WriteAll(bad, "not a resource file");
  answers = {bad};
  dlg->OnFileOpen();
  EXPECT_EQ(Texts(), QStringList{kInvalidFile});
  // A refused file leaves both the dialog's and the document's path empty, and the caption at its
  // new-message text.
  EXPECT_TRUE(dlg->m_strEditorPath.empty());
  EXPECT_TRUE(Doc().m_strPath.empty());
  EXPECT_EQ(dlg->m_lblName.text(), QStringLiteral("彩信名称：新建彩信--未命名"));
  // With text added, Save finds no kept path and asks for one. Two dialogs are counted, the open's
  // and the save's, and the empty answer leaves bad.qxm as it was.
  SetTextThroughTheDialog(QStringLiteral("你好"));
  boxes.Clear();
  answers = {""};
  EXPECT_FALSE(dlg->OnFileSave());
  EXPECT_EQ(dialogs.size(), 2u) << "the save asks for a path";
  EXPECT_EQ(ReadAll(bad), "not a resource file");

  // A FIFO is refused without blocking, as a source of a picture or a sound too.
  ASSERT_EQ(::mkfifo((files / "pipe.qxm").c_str(), 0600), 0);
  boxes.Clear();
  boxes.Answer(kIdCancel);  // not saved first
  answers = {files / "pipe.qxm"};
  dlg->OnFileOpen();
  EXPECT_EQ(Texts(), (QStringList{QStringLiteral("是否保存已经打开的彩信资源文件？"), kInvalidFile}));
  EXPECT_TRUE(dlg->m_strEditorPath.empty());
  SetTextThroughTheDialog(QStringLiteral("你好"));
  boxes.Clear();
  answers = {files / "pipe.qxm"};
  // The same FIFO is refused as a picture and as a sound, each with its own box.
  dlg->OnSetPicture();
  answers = {files / "pipe.qxm"};
  dlg->OnChooseVoiceFile();
  EXPECT_EQ(Texts(), (QStringList{QStringLiteral("选中图片文件无效！"), QStringLiteral("选中声音文件无效！")}));

  // A path without a folder is refused before anything is read, and kept nowhere either.
  boxes.Clear();
  // A bare file name has no folder, so the open is refused and page 0 keeps its text.
  answers = {"bare.qxm"};
  dlg->OnFileOpen();
  EXPECT_EQ(Texts(), QStringList{kInvalidFile});
  EXPECT_TRUE(dlg->m_strEditorPath.empty());
  EXPECT_FALSE(Doc().Page(0).Name(PageRecord::kText).empty()) << "the message is unchanged";
}

// New and Open both select the first visible page, which is 3 after three scrolls rather than page
// 0, and light slot 0.
TEST_F(EditorTest, NewAndOpenSelectTheFirstVisiblePage) {
  SetTextThroughTheDialog(QStringLiteral("第一页的文字"));
  answers = {files / "three.qxm"};
  ASSERT_TRUE(dlg->OnFileSave());
  for (int i = 0; i < 3; ++i) dlg->OnScrollPagesRight();
  EXPECT_EQ(dlg->m_nFirstPage, 3);
  EXPECT_EQ(HighlightedSlot(), -1) << "page 0 is out of view";
  // New also clears the modified flag and the page's text.
  dlg->OnFileNew();
  EXPECT_EQ(dlg->m_nCurPage, 3);
  EXPECT_EQ(HighlightedSlot(), 0);
  EXPECT_EQ(Doc().m_bModified, 0);
  EXPECT_TRUE(Doc().Page(0).Name(PageRecord::kText).empty());

  // Page 4 is current before the open, yet the open moves the current page back to 3.
  dlg->OnPageButton(4);
  answers = {files / "three.qxm"};
  dlg->OnFileOpen();
  EXPECT_EQ(dlg->m_nCurPage, 3);
  EXPECT_EQ(dlg->m_strEditorPath, files / "three.qxm");
  EXPECT_EQ(Doc().Page(0).Name(PageRecord::kText), "00.txt");
  EXPECT_EQ(HighlightedSlot(), 0);
}

TEST_F(EditorTest, PlayTimeCommands) {
  // A typed 0 is stored as 1 and 1500 as 999, and each time the field is rewritten to the stored
  // value; up at 999 stays at 999.
  dlg->m_edtPlayTime.setText("0");
  emit dlg->m_edtPlayTime.textEdited("0");
  EXPECT_EQ(Doc().Page(0).playTime, 1);
  EXPECT_EQ(dlg->m_edtPlayTime.text(), QStringLiteral("1"));
  dlg->m_edtPlayTime.setText("1500");
  emit dlg->m_edtPlayTime.textEdited("1500");
  EXPECT_EQ(Doc().Page(0).playTime, 999);
  EXPECT_EQ(dlg->m_edtPlayTime.text(), QStringLiteral("999"));
  dlg->OnPlayTimeUp();
  EXPECT_EQ(Doc().Page(0).playTime, 999);
  // An empty field brings one prompt asking for an integer and leaves the stored time alone.
  dlg->m_edtPlayTime.setText("");
  emit dlg->m_edtPlayTime.textEdited("");
  ASSERT_EQ(prompts.Shown().size(), 1u);
  EXPECT_EQ(prompts.LastText(), QStringLiteral("请键入一个整数。"));
  EXPECT_EQ(Doc().Page(0).playTime, 999) << "the page keeps its time";
  // RefreshPage returns 0 while the field is empty and leaves the field so. Once the field holds a
  // number it returns 1 and rewrites the field from the stored time, with a stored 0 showing 5.
  EXPECT_EQ(dlg->RefreshPage(), 0);

  // The buttons count from the stored time; a stored 0 shows and counts as 5.
  Doc().Page(0).playTime = 0;
  EXPECT_EQ(dlg->RefreshPage(), 0) << "the field is still empty";
  dlg->m_edtPlayTime.setText("7");
  EXPECT_EQ(dlg->RefreshPage(), 1);
  EXPECT_EQ(dlg->m_edtPlayTime.text(), QStringLiteral("5"));
  EXPECT_EQ(Doc().Page(0).playTime, 0);
  // The up button counts from the stored 0, read as 5, not from the 50 in the field, so it stores
  // 6.
  dlg->m_edtPlayTime.setText("50");
  dlg->OnPlayTimeUp();
  EXPECT_EQ(Doc().Page(0).playTime, 6);
  Doc().Page(0).playTime = 1;
  // Down stops at 1.
  dlg->OnPlayTimeDown();
  EXPECT_EQ(Doc().Page(0).playTime, 1);
  // The flag is cleared here, so only the double click below can set it again.
  Doc().m_bModified = 0;
  // A double click on the up button raises it twice.
  for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                         QEvent::MouseButtonRelease}) {
    const QPointF at(3, 3);
    // Releases carry no held button, and the other events carry the left one.
    QMouseEvent e(t, at, dlg->m_btnTimeUp.mapToGlobal(at), Qt::LeftButton,
                  t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dlg->m_btnTimeUp, &e);
  }
  EXPECT_EQ(Doc().Page(0).playTime, 3);
  EXPECT_EQ(Doc().m_bModified, 1);
}

TEST_F(EditorTest, StripScrollingClicksAndHighlight) {
  // Twenty scrolls stop at first page 15, showing pages 16 to 25, and page 0 leaves the view
  // without being deselected.
  for (int i = 0; i < 20; ++i) dlg->OnScrollPagesRight();
  EXPECT_EQ(dlg->m_nFirstPage, 15);
  EXPECT_EQ(dlg->m_btnPage[0]->text(), QStringLiteral("第16页"));
  EXPECT_EQ(dlg->m_btnPage[9]->text(), QStringLiteral("第25页"));
  EXPECT_EQ(HighlightedSlot(), -1);
  EXPECT_EQ(dlg->m_nCurPage, 0) << "scrolling leaves the current page alone";
  // x = 29 + 64 * 9 = 605 lands in column 9, which is page 15 + 9 = 24, shown as frame 25.
  dlg->OnLButtonDown(QPoint(29 + 64 * 9, 380));
  EXPECT_EQ(dlg->m_nCurPage, 24);
  EXPECT_EQ(HighlightedSlot(), 9);
  EXPECT_EQ(dlg->m_lblPage.text(), QStringLiteral("25帧"));
  // Scrolling back to 0 puts page 24 out of view, so no slot is lit.
  for (int i = 0; i < 20; ++i) dlg->OnScrollPagesLeft();
  EXPECT_EQ(dlg->m_nFirstPage, 0);
  EXPECT_EQ(HighlightedSlot(), -1);
  // Column 10 has no slot, and y 353 and 416 lie just outside the strip.
  dlg->OnLButtonDown(QPoint(670, 380));
  dlg->OnLButtonDown(QPoint(100, 353));
  dlg->OnLButtonDown(QPoint(100, 416));
  EXPECT_EQ(dlg->m_nCurPage, 24) << "column 10 and the zone's edges select nothing";
  dlg->OnLButtonDown(QPoint(29, 354));
  EXPECT_EQ(dlg->m_nCurPage, 0);
  EXPECT_EQ(HighlightedSlot(), 0);
  // The current page's button takes 0xBAE6FC as its focus colour, and the others take 0xFFEEE1.
  EXPECT_EQ(dlg->m_btnPage[0]->ButtonColor(CIconButton::kBkFocus), 0xBAE6FCu);
  EXPECT_EQ(dlg->m_btnPage[1]->ButtonColor(CIconButton::kBkFocus), 0xFFEEE1u);

  // Clicking the current page again does not stop a running preview (a message with
  // content: an empty one ends its preview by itself).
  Doc().SetText(0, "hi", 0);
  dlg->OnPreview();
  EXPECT_EQ(dlg->m_btnPreview.text(), QStringLiteral("停止预览"));
  dlg->OnLButtonDown(QPoint(40, 380));
  dlg->OnPageButton(0);
  EXPECT_EQ(Doc().m_bRunning, 1);
  dlg->OnPageButton(1);
  EXPECT_EQ(Doc().m_bRunning, 0);
  EXPECT_EQ(dlg->m_btnPreview.text(), QStringLiteral("预览"));

  // The hand cursor over the strip only.
  dlg->OnMouseMove(QPoint(300, 380));
  EXPECT_TRUE(dlg->StripCursorShown());
  EXPECT_EQ(dlg->cursor().shape(), Qt::BitmapCursor);
  dlg->OnMouseMove(QPoint(300, 200));
  EXPECT_FALSE(dlg->StripCursorShown());
  EXPECT_EQ(dlg->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(EditorTest, PageItemsThumbnailsMarksAndAGrab) {
  using namespace soundfix;
  // Page 0: picture and text. Page 1: text and a ring tone. Page 2: a wide picture and a voice.
  answers = {Picture("sunrise.png", 200, 150, "png")};
  // The PNG is stored under the page's own name, 00.jpg.
  dlg->OnSetPicture();
  ASSERT_EQ(dialogs.back().title, QStringLiteral("选择要设置的彩信图片文件名"));
  EXPECT_EQ(Doc().Page(0).Name(PageRecord::kPicture), "00.jpg");
  SetTextThroughTheDialog(QStringLiteral("早上好！\n今天的天气很好。"));
  EXPECT_NE(dlg->m_thumbs[0], nullptr);
  EXPECT_FALSE(dlg->m_edtText.isHidden());
  EXPECT_EQ(dlg->m_edtText.toPlainText(), QStringLiteral("早上好！\n今天的天气很好。"));
  // The expected top is 103 plus 150 * 160 / 200, which is 120.
  EXPECT_EQ(dlg->m_edtText.y(), 103 + 150 * 160 / 200) << "the pane starts under the picture";

  dlg->OnPageButton(1);
  SetTextThroughTheDialog(QStringLiteral("生日快乐"));
  WriteAll(files / "ring.mid", Midi(0, 480, {Note(0, 11808) + EndOfTrack(0)}));
  answers = {files / "ring.mid"};
  // The ring tone dialog defaults to mid. The file's 12300 ms show as 13 s and its size as 1K, and
  // page 1 has no picture, so it has no thumbnail.
  dlg->OnChooseRingTone();
  EXPECT_EQ(dialogs.back().title, QStringLiteral("选择要设置的彩信声音文件名"));
  EXPECT_EQ(dialogs.back().defExt, QStringLiteral("mid"));
  EXPECT_EQ(dlg->m_lblSoundLength.text(), QStringLiteral("13秒"));
  EXPECT_EQ(dlg->m_lblSoundSize.text(), QStringLiteral("1K"));
  EXPECT_FALSE(dlg->m_btnSoundType.isHidden());
  EXPECT_EQ(dlg->m_thumbs[1], nullptr);

  dlg->OnPageButton(2);
  answers = {Picture("banner.png", 320, 80, "png", 3)};
  dlg->OnSetPicture();
  WriteAll(files / "hello.amr", "#!AMR\n" + std::string(800, 'a'));
  answers = {files / "hello.amr"};
  // With no converter there is no WAV copy, so the AMR shows the 1 s floor.
  dlg->OnChooseVoiceFile();
  EXPECT_EQ(dialogs.back().filter, QStringLiteral("amr文件(*.amr)|*.amr|"));
  EXPECT_EQ(Doc().Page(2).Name(PageRecord::kSound), "02.amr");
  EXPECT_EQ(dlg->m_lblSoundLength.text(), QStringLiteral("1秒")) << "no converter here: no WAV copy to measure";
  EXPECT_NE(dlg->m_thumbs[2], nullptr);
  // Three pages hold content, so the page label reads 3.
  EXPECT_EQ(dlg->m_lblPage.text(), QStringLiteral("3帧"));
  EXPECT_NE(dlg->m_lblTotal.text(), QStringLiteral("1K"));

  // The strip: a thumbnail in slot 0, marks by the names.
  const QImage shot = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QDir().mkpath(SUITE_BINARY_DIR "/grabs");
  shot.save(SUITE_BINARY_DIR "/grabs/editor_pages_filled.png");
  const QImage film = dlg->m_filmBk.ToImage();
  ASSERT_FALSE(film.isNull());
  // The grab's strip sits 27 to the right of and 353 below the film background's origin, so each
  // pair compares the same point. Slot 0 differs because of its thumbnail, and slot 1, 65 further
  // on, matches.
  EXPECT_NE(shot.pixel(32 + 28, 363 + 10), film.pixel(5 + 28, 10 + 10)) << "page 0's thumbnail";
  EXPECT_EQ(shot.pixel(97 + 28, 363 + 10), film.pixel(70 + 28, 10 + 10)) << "page 1 has no picture";
  // Counts the pixels darker than grey 80 in a rectangle of the grab, taken as ink from the marks.
  auto inkIn = [&](int x, int y, int w, int h) {
    int dark = 0;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i)
        if (qGray(shot.pixel(i, j)) < 80) ++dark;
    return dark;
  };
  EXPECT_GT(inkIn(97, 394, 28, 13), 5) << "[文字] on page 1";
  EXPECT_GT(inkIn(127, 394, 28, 13), 5) << "[声音] on page 1";
  // Slot 3's x of 227 maps to 200 in the film, and y 394 maps to 41; with no marks the point
  // matches the background.
  EXPECT_EQ(shot.pixel(227 + 2, 394 + 2), film.pixel(200 + 2, 41 + 2)) << "page 3 has no marks";
  // Page 1's marks stand whole in its slot: the closing bracket of "[声音]" is drawn after
  // every thumbnail and before slot 2 begins.
  int right = -1;
  // The rightmost inked column of slot 1 must lie between 147 and 162, where slot 2 starts at 97 +
  // 65.
  for (int i = 97; i < 97 + 70; ++i)
    if (inkIn(i, 394, 1, 13) > 0) right = i;
  EXPECT_GT(right, 97 + 50);
  EXPECT_LT(right, 97 + 65);

  // Saved and opened again in a new editor: everything comes back.
  answers = {files / "card.qxm"};
  // Saving and then opening in a new editor must bring back both thumbnails, the sound name and
  // the text, and the caption must name the folder and the card.
  ASSERT_TRUE(dlg->OnFileSave());
  dlg = std::make_unique<CComposerDlg>();
  dlg->show();
  answers = {files / "card.qxm"};
  dlg->OnFileOpen();
  EXPECT_NE(dlg->m_thumbs[0], nullptr);
  EXPECT_NE(dlg->m_thumbs[2], nullptr);
  EXPECT_EQ(Doc().Page(1).Name(PageRecord::kSound), "01.mid");
  EXPECT_EQ(dlg->m_edtText.toPlainText(), QStringLiteral("早上好！\n今天的天气很好。"));
  const QString folder = QString::fromStdString(files.path()).section('/', -1);
  EXPECT_EQ(dlg->m_lblName.text(), QStringLiteral("彩信名称：%1/card").arg(folder));

  // Deleting the page items takes them off the strip and the details.
  dlg->OnPageButton(2);
  dlg->OnDeletePicture();
  dlg->OnDeleteSound();
  EXPECT_EQ(dlg->m_thumbs[2], nullptr);
  EXPECT_TRUE(dlg->m_btnSoundType.isHidden());
  EXPECT_EQ(dlg->m_lblPictureSize.text(), QStringLiteral("0K"));
  dlg->OnPageButton(0);
  dlg->OnDeleteText();
  EXPECT_TRUE(dlg->m_edtText.isHidden());
}

TEST_F(EditorTest, CommandsWaitWhileTheConverterWrites) {
  // A converter that takes a while and writes the copy in two steps, pausing between them
  // for less than the three polls that end the wait.
  const std::string copy = files / "copy.wav";
  WriteAll(copy, soundfix::Wav(6400));
  // The script refuses any first argument but amr2wav. After 0.3 s it writes 100 bytes of the copy
  // into its third argument, after another 0.1 s the whole copy, and it then sleeps 1 s before
  // exiting.
  WriteAll(app / "wta", "#!/bin/sh\n[ \"$1\" = amr2wav ] || exit 2\nsleep 0.3\nhead -c 100 '" + copy +
                            "' > \"$3\"\nsleep 0.1\ncat '" + copy + "' > \"$3\"\nsleep 1\n");
  ::chmod((app / "wta").c_str(), 0755);
  WriteAll(files / "voice.amr", "#!AMR\n" + std::string(300, 'v'));
  answers = {files / "voice.amr"};
  bool sawDisabled = false, closedDuringWait = false;
  QTimer probe;
  // The probe can fire only if the wait keeps handling events. During the wait it checks that
  // Save, a page button and OK are disabled, and that Cancel and a strip click neither close the
  // editor nor change the page.
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (!dlg->ConverterBusy()) return;
    sawDisabled = !dlg->m_btnSave.isEnabled() && !dlg->m_btnPage[1]->isEnabled() && !dlg->m_btnOK.isEnabled();
    dlg->OnCancel();
    dlg->OnLButtonDown(QPoint(100, 380));
    closedDuringWait = !dlg->isVisible() || dlg->m_nCurPage != 0;
  });
  probe.start(50);
  dlg->OnChooseVoiceFile();
  probe.stop();
  EXPECT_TRUE(sawDisabled);
  EXPECT_FALSE(closedDuringWait);
  EXPECT_TRUE(dlg->m_btnSave.isEnabled());
  // The wait must not end on the first 100 bytes: 00.wav matches the source in size, and its 6400
  // ms show as 7 s.
  EXPECT_EQ(ReadAll(Doc().WorkFile("00.wav")).size(), ReadAll(copy).size()) << "the wait ends on the whole file";
  EXPECT_EQ(dlg->m_lblSoundLength.text(), QStringLiteral("7秒")) << "measured from the WAV copy";
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(EditorTest, AConverterThatEndsWithoutACopyIsNotWaitedFor) {
  // The converter exits at once with status 1 and writes nothing. With a 10 s limit, finishing
  // under 5 s shows that the wait ends when the process ends.
  WriteAll(app / "wta", "#!/bin/sh\nexit 1\n");
  ::chmod((app / "wta").c_str(), 0755);
  Doc().m_nWavPollMs = 20;
  Doc().m_nWavLimitMs = 10000;  // were the wait not cut short
  WriteAll(files / "voice.amr", "#!AMR\n");
  answers = {files / "voice.amr"};
  QElapsedTimer t;
  t.start();
  dlg->OnChooseVoiceFile();
  EXPECT_LT(t.elapsed(), 5000);
  EXPECT_EQ(Doc().Page(0).Name(PageRecord::kSound), "00.amr") << "the page keeps its AMR sound";
  EXPECT_FALSE(dlg->ConverterBusy());
}

TEST_F(EditorTest, SoundMenuAndRecording) {
  ASSERT_NE(dlg->m_actRingTone, nullptr);
  // The sound menu has three actions, each with an icon.
  EXPECT_EQ(dlg->m_menuSound.actions().size(), 3);
  EXPECT_EQ(dlg->m_actRingTone->text(), QStringLiteral("选择铃声文件"));
  EXPECT_EQ(dlg->m_actVoiceFile->text(), QStringLiteral("选择语音文件"));
  EXPECT_EQ(dlg->m_actRecord->text(), QStringLiteral("现场录制语音"));
  for (QAction* a : dlg->m_menuSound.actions()) EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();

  dlg->m_actRecord->trigger();  // no recorder: nothing
  EXPECT_TRUE(Doc().Page(0).Name(PageRecord::kSound).empty());
  // The recording is taken from CurR.amr in the application folder.
  WriteAll(app / "CurR.amr", "#!AMR\n" + std::string(1500, 'r'));
  int runs = 0;
  // The hook answers Cancel on its first run and OK afterwards.
  CComposerDlg::RunRecordDialog = [&] { return ++runs == 1 ? kIdCancel : kIdOk; };
  dlg->m_actRecord->trigger();
  EXPECT_TRUE(Doc().Page(0).Name(PageRecord::kSound).empty()) << "cancelled";
  Doc().SetText(0, "hi", 0);  // content, so that the preview runs until it is stopped
  dlg->OnPreview();
  // The preview stops before the dialog opens: no page step runs during its conversion.
  int runningWhileOpen = -1;
  // The hook records whether the preview was running while its dialog was open; the preview must
  // already have stopped, with its page timer off.
  CComposerDlg::RunRecordDialog = [&] {
    runningWhileOpen = Doc().m_bRunning;
    return ++runs == 1 ? kIdCancel : kIdOk;
  };
  dlg->m_actRecord->trigger();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(runningWhileOpen, 0);
  EXPECT_FALSE(dlg->TimerActive(CMmsPreviewDoc::kPageTimer));
  // CurR.amr's 1506 bytes match the 2K shown: 1506 / 1000 + 1 = 2.
  EXPECT_EQ(Doc().Page(0).Name(PageRecord::kSound), "00.amr");
  EXPECT_EQ(Doc().m_bRunning, 0) << "a sound change stops the preview";
  EXPECT_EQ(dlg->m_btnPreview.text(), QStringLiteral("停止预览")) << "the button keeps its text";
  EXPECT_EQ(dlg->m_lblSoundSize.text(), QStringLiteral("2K"));
  dlg->OnPreview();
  EXPECT_EQ(Doc().m_bRunning, 1) << "its next press starts the preview again";
}

TEST_F(EditorTest, TextPaneScrollBarsDrawThroughTheSkin) {
  auto* bar = qobject_cast<CCoolScrollBar*>(dlg->m_edtText.verticalScrollBar());
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(static_cast<bool>(bar->customDraw));
  EXPECT_EQ(bar->sizeHint().width(), 9);
  skin::ScrollBarDraw d;
  d.drawStage = CCoolScrollBar::kPrePaint;
  // Only the pre-paint stage for 1044 with kCustomDraw returns 4; another id or another code
  // returns 0.
  EXPECT_EQ(dlg->OnScrollBarDraw(1044, CCoolScrollBar::kCustomDraw, d), 4);
  EXPECT_EQ(dlg->OnScrollBarDraw(1045, CCoolScrollBar::kCustomDraw, d), 0);
  EXPECT_EQ(dlg->OnScrollBarDraw(1044, -12, d), 0);
  // Drawn from the skin picture: a long text in the pane shows the skin's arrow.
  SetTextThroughTheDialog(QString(40, QChar(0x6587)) + QStringLiteral("\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\nEnd"));
  ASSERT_TRUE(bar->isVisible());
  const QImage img = bar->grab().toImage();
  const QImage skinImg = ScrollSkinImage();
  EXPECT_FALSE(img.isNull());
  // A non-white pixel at (4, 1) shows the up arrow drawn from the skin.
  EXPECT_NE(img.pixel(4, 1), QColor(Qt::white).rgb()) << "the up arrow is painted";
  EXPECT_FALSE(skinImg.isNull());

  // Both bars in the kit's style 1, and a thumb never shorter than 18 pixels, however long
  // the text.
  for (QScrollBar* b : {dlg->m_edtText.verticalScrollBar(), dlg->m_edtText.horizontalScrollBar()}) {
    auto* cool = qobject_cast<CCoolScrollBar*>(b);
    ASSERT_NE(cool, nullptr);
    EXPECT_EQ(cool->BarStyle(), CCoolScrollBar::kFlat);
    EXPECT_EQ(cool->MinThumbSize(), 18);
    EXPECT_EQ(cool->style()->pixelMetric(QStyle::PM_ScrollBarSliderMin, nullptr, cool), 18);
  }
  // 1800 lines make 3600 bytes, enough that the thumb would fall below 18 without the minimum.
  SetTextThroughTheDialog(QStringLiteral("x\n").repeated(1800));  // within the dialog's 6000 bytes
  ASSERT_TRUE(bar->isVisible());
  int thumb = 0;
  // Counts the bar's rows whose middle hit-tests as the thumb; the long text must still give 18.
  for (int y = 0; y < bar->height(); ++y) thumb += bar->ItemAt(QPoint(bar->width() / 2, y)) == CCoolScrollBar::kThumb;
  EXPECT_EQ(thumb, 18);
}

}  // namespace
