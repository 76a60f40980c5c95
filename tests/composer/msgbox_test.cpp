// The composer's message box and the page-text dialog.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>

#include "app_paths.h"
#include "gbk.h"
#include "msgbox.h"
#include "msgbox_dlg.h"
#include "skin_test_app.h"
#include "test_support.h"

using composer_test::WhenModal;

namespace {

// Registered during static initialization, so the environment is in place before any test in this
// binary runs; gtest takes ownership of it, and the pointer is kept only so that the call is made.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new composer_test::QtEnvironment);

// Only a key press is sent, with no release. sendEvent delivers it synchronously, so the widget
// has handled it before Key returns.
void Key(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

// Press and release go to the same widget-local point, and the global position comes from
// mapToGlobal, so both coordinates agree. The release carries NoButton because no button is still
// held after it.
void Click(QWidget* w, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// Chinese text of n GBK bytes (two per character).
QString Chinese(int bytes) { return QString(bytes / 2, QChar(0x6587)); }  // 文

}  // namespace

// Each case calls ShowMessageBox for real. WhenModal's callback receives the dialog once it runs
// modally, checks its title and text, and then ends it in one way. Enter and OK yield 1; Escape,
// Cancel, the close spot and close() yield 0.
TEST(ShowMessageBox, ResultForEveryEnding) {
  struct Case {
    const char* name;
    int mode;
    std::function<void(CMsgBoxDlg*)> end;
    int want;
  };
  // The close-spot points lie near the top-right corner (width-10,12 and width-2,28). Each mode is
  // expected to treat the point given for it as a click on its close area.
  const Case cases[] = {
      {"mode 0, OK button", 0, [](CMsgBoxDlg* d) { d->m_btnOK.click(); }, 1},
      {"mode 0, Enter", 0, [](CMsgBoxDlg* d) { Key(d, Qt::Key_Return); }, 1},
      {"mode 0, close spot", 0, [](CMsgBoxDlg* d) { Click(d, QPoint(d->width() - 10, 12)); }, 0},
      {"mode 0, Escape", 0, [](CMsgBoxDlg* d) { Key(d, Qt::Key_Escape); }, 0},
      {"mode 1, OK button", 1, [](CMsgBoxDlg* d) { d->m_btnOK.click(); }, 1},
      {"mode 1, Enter", 1, [](CMsgBoxDlg* d) { Key(d, Qt::Key_Return); }, 1},
      {"mode 1, Cancel button", 1, [](CMsgBoxDlg* d) { d->m_btnCancel.click(); }, 0},
      {"mode 1, Escape", 1, [](CMsgBoxDlg* d) { Key(d, Qt::Key_Escape); }, 0},
      {"mode 1, close spot", 1, [](CMsgBoxDlg* d) { Click(d, QPoint(d->width() - 2, 28)); }, 0},
      {"mode 1, window closed", 1, [](CMsgBoxDlg* d) { d->close(); }, 0},
  };
  for (const Case& c : cases) {
    // If the callback never runs, the dialog was never shown modally. ran catches this, since a
    // matching return value alone would let the case pass.
    bool ran = false;
    WhenModal<CMsgBoxDlg>([&](CMsgBoxDlg* d) {
      ran = true;
      EXPECT_EQ(d->windowTitle(), QStringLiteral("消息提示！"));
      EXPECT_EQ(d->m_edtText.toPlainText(), QStringLiteral("内容"));
      c.end(d);
    });
    EXPECT_EQ(ShowMessageBox(QStringLiteral("内容"), c.mode, QStringLiteral("消息提示！")), c.want) << c.name;
    EXPECT_TRUE(ran) << c.name;
  }
}

// While ScriptedMsgBoxes is alive, ShowMessageBox takes its answers from the queue in order and
// shows no dialog: kIdCancel gives 0 and kIdOk gives 1. Shown() records the text, mode and title
// of every call.
TEST(ShowMessageBox, HandlerAnswersInsteadOfTheDialog) {
  ScriptedMsgBoxes boxes;
  boxes.Answer(kIdCancel);
  boxes.Answer(kIdOk);
  EXPECT_EQ(ShowMessageBox(QStringLiteral("是否保存已经修改的彩信文件？"), 1, QStringLiteral("消息提示！")), 0);
  EXPECT_EQ(ShowMessageBox(QStringLiteral("b"), 1, QStringLiteral("t")), 1);
  // This third call finds both queued answers already used.
  EXPECT_EQ(ShowMessageBox(QStringLiteral("c"), 0, QStringLiteral("t")), 1) << "an empty queue answers OK";
  ASSERT_EQ(boxes.Shown().size(), 3u);
  EXPECT_EQ(boxes.Shown()[0].text, QStringLiteral("是否保存已经修改的彩信文件？"));
  EXPECT_EQ(boxes.Shown()[0].mode, 1);
  EXPECT_EQ(boxes.Shown()[0].title, QStringLiteral("消息提示！"));
}

// Both modes keep the dialog at 281x198. Mode 0 shows only OK, at y 161 with height 21. Mode 1
// puts OK and Cancel side by side at y 158 with height 19.
TEST(MsgBoxDlg, ButtonGeometryByMode) {
  struct Case {
    int mode;
    QRect ok;
    bool cancelShown;
    QRect cancel;
  };
  const Case cases[] = {
      {0, QRect(99, 161, 75, 21), false, QRect()},
      {1, QRect(51, 158, 75, 19), true, QRect(158, 158, 75, 19)},
  };
  for (const Case& c : cases) {
    CMsgBoxDlg d;
    // Mode, title and text are set before show() so the dialog lays itself out from them.
    d.m_nMode = c.mode;
    d.m_strTitle = QStringLiteral("标题");
    d.m_strText = QStringLiteral("保存彩信失败！\r\n\r\n系统设定彩信文件不能大于90K，请删除一些图片或声音后再保存！");
    d.show();
    EXPECT_EQ(d.size(), QSize(281, 198));
    EXPECT_EQ(d.m_btnOK.geometry(), c.ok) << "mode " << c.mode;
    EXPECT_EQ(d.m_btnCancel.isVisible(), c.cancelShown);
    if (c.cancelShown) {
      EXPECT_EQ(d.m_btnCancel.geometry(), c.cancel);
    }
    EXPECT_EQ(d.windowTitle(), QStringLiteral("标题"));
    // The grab is only saved for a person to look at; no pixel of it is checked.
    QImage img = d.grab().toImage();
    img.save(testsupport::GrabPath(QStringLiteral("composer_msgbox_mode%1.png").arg(c.mode)));
    d.hide();
  }
}

// The empty text still gives one block, because a text document always has at least one. Each
// "\r\n" counts as a single break, so the second case gives 3 lines.
TEST(MsgBoxDlg, TextLinesAndReadOnlyPane) {
  struct Case {
    QString text;
    int lines;
  };
  const Case cases[] = {
      {QString(), 1},
      {QStringLiteral("保存彩信失败！\r\n\r\n系统设定彩信文件不能大于90K"), 3},
      {QStringLiteral("a\nb"), 2},
  };
  for (const Case& c : cases) {
    CMsgBoxDlg d;
    d.m_strText = c.text;
    d.show();
    EXPECT_EQ(d.m_edtText.document()->blockCount(), c.lines);
    // The CR of each CR LF is dropped before the text reaches the pane.
    EXPECT_FALSE(d.m_edtText.toPlainText().contains('\r'));
    EXPECT_TRUE(d.m_edtText.isReadOnly());
    d.hide();
  }
}

// ---- text dialog ----

namespace {

// Holds the DoModal result and the prompts shown while the dialog ran.
struct TextOk {
  int result = 0;
  std::vector<ui::MsgRecord> prompts;
};

// m_strText takes the initial GBK bytes, and act runs while the dialog is modal. After DoModal
// returns, out receives m_strText, which a cancel leaves at its initial value.
TextOk RunText(const std::string& initial, std::function<void(CTextDlg*)> act, std::string* out) {
  // Declared before the dialog, so it captures prompts during DoModal and is destroyed only after
  // the dialog.
  ui::ScriptedMessages prompts;
  CTextDlg dlg;
  dlg.m_strText = initial;
  // Without the OnCancel after a refused OK, DoModal would never return and the test would hang.
  WhenModal<CTextDlg>([&](CTextDlg* d) {
    act(d);
    if (d->isVisible()) d->OnCancel();  // OK refused: leave
  });
  TextOk r;
  r.result = dlg.DoModal();
  r.prompts = prompts.Shown();
  *out = dlg.m_strText;
  return r;
}

}  // namespace

// The limit is 6000 GBK bytes: two per Chinese character, one per ASCII letter, and two per line
// break, counted as CR LF. For example, Chinese(5996) + "\r\nab" is 5996+2+2 = 6000 and is
// accepted, while Chinese(5998) + "\r\nab" is 6002 and is refused.
TEST(TextDlg, LengthLimitOnOk) {
  struct Case {
    const char* name;
    QString text;
    bool accepted;
  };
  const Case cases[] = {
      {"6000 bytes of Chinese", Chinese(6000), true},
      {"5999 bytes", Chinese(5998) + 'a', true},
      {"6001 bytes", Chinese(6000) + 'a', false},
      {"6000 bytes with a line break counted as CR LF", Chinese(5996) + "\r\nab", true},
      {"6002 bytes through a line break", Chinese(5998) + "\r\nab", false},
  };
  for (const Case& c : cases) {
    std::string gbkText;
    // m_strText holds GBK bytes, so each case is encoded first. A failed encoding would make the
    // case meaningless, hence ASSERT.
    ASSERT_TRUE(gbk::FromUnicode(c.text, &gbkText));
    std::string out;
    TextOk r = RunText(gbkText, [](CTextDlg* d) { d->m_btnOK.click(); }, &out);
    if (c.accepted) {
      EXPECT_EQ(r.result, kIdOk) << c.name;
      EXPECT_TRUE(r.prompts.empty()) << c.name;
      EXPECT_EQ(out, gbkText) << c.name << ": the text comes back with CR LF";
    } else {
      // On a refused OK the dialog stays open and RunText cancels it. The result is therefore
      // kIdCancel, and exactly one limit prompt was shown.
      EXPECT_EQ(r.result, kIdCancel) << c.name << ": OK must be refused";
      ASSERT_EQ(r.prompts.size(), 1u) << c.name;
      EXPECT_EQ(r.prompts[0].text, QStringLiteral("请输入不超过 6000 个字符。"));
    }
  }
}

// The text starts at 5998 bytes with the cursor at the end. Each insertPlainText goes through the
// edit's own limit, and an insert that would pass 6000 bytes is dropped whole.
TEST(TextDlg, TypingBeyondTheLimitIsRefused) {
  CTextDlg d;
  d.m_strText = gbk::FromUnicodeOrEmpty(Chinese(5998));
  d.show();
  CBorderTextEdit& e = d.m_edtText;
  QTextCursor c = e.textCursor();
  c.movePosition(QTextCursor::End);
  e.setTextCursor(c);
  e.insertPlainText(QStringLiteral("文"));  // 6000: fits
  EXPECT_EQ(CBorderTextEdit::GbkBytes(e.toPlainText()), 6000);
  e.insertPlainText(QStringLiteral("a"));  // 6001: refused
  EXPECT_EQ(CBorderTextEdit::GbkBytes(e.toPlainText()), 6000);
  e.insertPlainText(QStringLiteral("\n"));  // a line break takes two bytes
  EXPECT_EQ(CBorderTextEdit::GbkBytes(e.toPlainText()), 6000);

  // Pasting is cut to what still fits, whole characters only.
  c.movePosition(QTextCursor::End);
  // The text is now 3000 characters of 文, 6000 bytes. Selecting the last two frees 4 bytes. Of the
  // 6 pasted bytes, "ab文" (4 bytes) fits and the final 文 is cut, so the text ends in 文ab文 at 6000
  // bytes.
  c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 2);  // select 4 bytes
  e.setTextCursor(c);
  QMimeData md;
  md.setText(QStringLiteral("ab文文"));
  e.insertFromMimeData(&md);
  EXPECT_EQ(CBorderTextEdit::GbkBytes(e.toPlainText()), 6000);
  EXPECT_TRUE(e.toPlainText().endsWith(QStringLiteral("文ab文")));
  d.hide();
}

// A text already over the limit is shown whole. Deleting is allowed, but any insert is refused
// while the text stays above 6000 bytes: 9000 bytes, minus 2 for the deleted character, is 8998,
// and the 1-byte x is dropped.
TEST(TextDlg, OverlongInitialTextCanBeShortened) {
  CTextDlg d;
  d.m_strText = gbk::FromUnicodeOrEmpty(Chinese(9000));
  d.show();
  CBorderTextEdit& e = d.m_edtText;
  EXPECT_EQ(CBorderTextEdit::GbkBytes(e.toPlainText()), 9000) << "a pre-filled text is shown whole";
  QTextCursor c = e.textCursor();
  c.movePosition(QTextCursor::End);
  // This cursor is a copy, yet deleting through it edits the document. setTextCursor then puts the
  // edit's own cursor at the end for the insert.
  c.deletePreviousChar();
  EXPECT_EQ(CBorderTextEdit::GbkBytes(e.toPlainText()), 8998) << "deleting is allowed above the limit";
  e.setTextCursor(c);
  e.insertPlainText(QStringLiteral("x"));
  EXPECT_EQ(CBorderTextEdit::GbkBytes(e.toPlainText()), 8998) << "growing is not";
  d.hide();
}

TEST(TextDlg, CharacterOutsideGbkIsRefusedWithAMessage) {
  // out starts non-empty, so the final check proves RunText wrote back m_strText, which stayed at
  // its initial "".
  std::string out = "unchanged";
  TextOk r = RunText("", [](CTextDlg* d) {
    // A character that GBK cannot encode makes OK refuse, with one prompt.
    d->m_edtText.setPlainText(QString::fromUtf8("emoji \xF0\x9F\x98\x80"));
    d->m_btnOK.click();
  }, &out);
  EXPECT_EQ(r.result, kIdCancel);
  ASSERT_EQ(r.prompts.size(), 1u);
  EXPECT_EQ(out, "") << "the field keeps its old value";
}

// The stored CR LF appears as a plain line break. The edit and Escape then leave m_strText byte
// for byte as it was.
TEST(TextDlg, CaptionAndCancel) {
  std::string out;
  const std::string initial = gbk::FromUnicodeOrEmpty(QStringLiteral("原文\r\n第二行"));
  TextOk r = RunText(initial, [](CTextDlg* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("设置文字内容"));
    EXPECT_EQ(d->m_edtText.toPlainText(), QStringLiteral("原文\n第二行"));
    d->m_edtText.setPlainText(QStringLiteral("改了"));
    Key(d, Qt::Key_Escape);
  }, &out);
  EXPECT_EQ(r.result, kIdCancel);
  EXPECT_EQ(out, initial);
}
