/*
 * The message editor's main window. It lays out its controls in dialog units, forwards each
 * command to the page document m_doc, and refreshes labels, thumbnails and the page strip
 * afterwards. The file path is kept twice, in m_strEditorPath for the editor and in the document's
 * m_strPath, and the file commands keep the two in step. While a converter runs, a busy count
 * disables every command control, and a close asked for in the meantime is replayed once the count
 * returns to zero. Preview timers and posted notices go back to the document or to RefreshPage
 * through the queued event loop.
 */
#include "composer_dlg.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "app_paths.h"
#include "cool_scrollbar.h"
#include "editor_rules.h"
#include "msgbox_dlg.h"
#include "page_strip.h"
#include "resources.h"
#include "settings_dlg.h"

using skin::Dlu;
using skin::DluRect;

// The application sets this before the dialog is made; while it is empty, the record item does
// nothing.
std::function<int()> CComposerDlg::RunRecordDialog;

namespace {

// Passed as the transparent colour of the icon bitmaps.
constexpr uint32_t kGreen = 0x00FF00;
// A shown name longer than this is cut and given an ellipsis.
constexpr int kMaxNameChars = 120;

const char kSizeMessage[] = "保存彩信失败！\r\n\r\n系统设定彩信文件不能大于90K，请删除一些图片或声音后再保存！";
const char kQxmFilter[] = "彩信资源文件(*.QXM)|*.QXM|";

// Returns the message box's answer; with mode 1, OnCancel takes an answer of 1 as yes.
int Say(const char* text, int mode = 0) { return ShowMessageBox(QString::fromUtf8(text), mode, MsgBoxTitle()); }

FileDialogSpec QxmDialog(bool save) {
  return {save, QStringLiteral("QXMS"), QString::fromUtf8(kQxmFilter),
          save ? QStringLiteral("输入保存的彩信资源文件名") : QStringLiteral("选择要打开的彩信资源文件名")};
}

void IconSetup(CIconButton& b, int bitmap) {
  // The same bitmap is given for both states, each with green as its transparent colour.
  b.SetButtonBitmaps(bitmap, kGreen, bitmap, kGreen);
  b.SetTransparent();
  b.SetDrawBorder(false, true);
}

}  // namespace

CComposerDlg::CComposerDlg(QWidget* parent)
    : CSkinDialog(309, QSize(469, 313), parent),
      m_btnNew(QStringLiteral("新建"), this),
      m_btnOpen(QStringLiteral("打开"), this),
      m_btnSave(QStringLiteral("保存"), this),
      m_btnSaveAs(QStringLiteral("另存"), this),
      m_btnSettings(QStringLiteral("高级设置"), this),
      m_btnPreview(QStringLiteral("预览"), this),
      m_lblName(QStringLiteral("彩信名称："), this),
      m_chkAutoTurn(QStringLiteral("在手机上自动翻屏显示"), this),
      m_edtPlayTime(this),
      m_btnTimeUp(this),
      m_btnTimeDown(this),
      m_lblTotal(QStringLiteral("32K"), this),
      m_lblPictureSize(QStringLiteral("6K"), this),
      m_lblSoundSize(QStringLiteral("0K"), this),
      m_lblSoundLength(QStringLiteral("0秒"), this),
      m_lblPage(QStringLiteral("15帧"), this),
      m_btnSetText(QStringLiteral("设置文字"), this),
      m_btnDelText(QStringLiteral("删除文字"), this),
      m_btnSetPicture(QStringLiteral("设置图片"), this),
      m_btnDelPicture(QStringLiteral("删除图片"), this),
      m_btnSound(QStringLiteral("设置声音"), this),
      m_btnDelSound(QStringLiteral("删除声音"), this),
      m_edtText(this),
      m_btnSoundType(this),
      m_grpPages(this),
      m_btnLeft(this),
      m_btnRight(this),
      m_btnOK(QStringLiteral("保存退出"), this),
      m_btnExit(QStringLiteral("退出"), this) {
  struct Place {
    QWidget* w;
    int x, y, cx, cy;
  };
  const Place places[] = {
      {&m_btnNew, 17, 33, 43, 22},       {&m_btnOpen, 63, 33, 43, 22},       {&m_btnSave, 110, 33, 43, 22},
      {&m_btnSaveAs, 156, 33, 43, 22},   {&m_btnSettings, 202, 33, 43, 22},  {&m_btnPreview, 248, 33, 43, 22},
      {&m_lblName, 174, 77, 273, 8},     {&m_chkAutoTurn, 174, 93, 126, 10}, {&m_edtPlayTime, 389, 89, 19, 12},
      {&m_btnTimeUp, 409, 89, 14, 6},    {&m_btnTimeDown, 409, 95, 14, 6},   {&m_lblTotal, 245, 111, 27, 8},
      {&m_lblPictureSize, 245, 126, 27, 8}, {&m_lblSoundSize, 245, 141, 17, 8}, {&m_lblSoundLength, 245, 156, 25, 8},
      {&m_lblPage, 245, 171, 17, 8},     {&m_btnSetText, 311, 111, 50, 14},  {&m_btnDelText, 364, 111, 50, 14},
      {&m_btnSetPicture, 311, 131, 50, 14}, {&m_btnDelPicture, 364, 131, 50, 14}, {&m_btnSound, 311, 151, 50, 14},
      {&m_btnDelSound, 364, 151, 50, 14}, {&m_edtText, 31, 167, 73, 18},    {&m_btnSoundType, 38, 185, 21, 21},
      {&m_grpPages, 17, 221, 432, 57},   {&m_btnLeft, 4, 238, 12, 33},       {&m_btnRight, 450, 238, 12, 33},
      {&m_btnOK, 314, 291, 58, 14},      {&m_btnExit, 391, 291, 58, 14},
  };
  // Positions are in dialog units, and DluRect turns them into pixels.
  for (const Place& p : places) p.w->setGeometry(DluRect(p.x, p.y, p.cx, p.cy));
  struct Static {
    const char* text;
    int x, y, cx, cy;
  };
  const Static statics[] = {{"本帧播放时间长度：", 311, 93, 73, 8}, {"秒", 426, 91, 9, 8},
                            {"彩信大小(近似)：", 174, 111, 65, 8},  {"当前帧图片大小：", 174, 126, 65, 8},
                            {"当前帧声音大小：", 174, 141, 65, 8},  {"当前帧声音长度：", 174, 156, 65, 8},
                            {"当前显示帧为第：", 174, 171, 65, 8}};
  for (const Static& s : statics) {
    // The static labels are kept in m_statics for the life of the dialog.
    m_statics.push_back(std::make_unique<QLabel>(QString::fromUtf8(s.text), this));
    m_statics.back()->setGeometry(DluRect(s.x, s.y, s.cx, s.cy));
  }
  for (QLabel* l : {&m_lblName, &m_lblTotal, &m_lblPictureSize, &m_lblSoundSize, &m_lblSoundLength, &m_lblPage}) {
    // Plain text stops a file name shown in these labels from being read as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(false);
  }
  m_edtPlayTime.SetDigitsOnly();
  m_edtText.setReadOnly(true);
  m_edtText.setFrameShape(QFrame::NoFrame);
  m_edtText.hide();
  m_btnSoundType.setFocusPolicy(Qt::NoFocus);
  // The group frame is lowered so it stays behind the page buttons placed over it.
  m_grpPages.lower();
  const char* pageTexts[] = {"第一页", "第二页", "第三页", "第四页", "第五页",
                             "第六页", "第七页", "第八页", "第九页", "第十页"};
  for (int s = 0; s < 10; ++s) {
    m_btnPage[static_cast<size_t>(s)] = new CIconButton(QString::fromUtf8(pageTexts[s]), this);
    // Buttons are 43 units apart but 44 wide, so neighbours overlap by one unit; button 2 starts
    // at 18 + 86 = 104.
    m_btnPage[static_cast<size_t>(s)]->setGeometry(DluRect(18 + 43 * s, 222, 44, 12));
    connect(m_btnPage[static_cast<size_t>(s)], &QPushButton::clicked, this, [this, s] { OnPageButton(s); });
  }
  // Only OK stays the default button, so Enter never presses whichever button last had focus.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
  m_btnOK.setDefault(true);

  // Command table.
  connect(&m_btnOpen, &QPushButton::clicked, this, [this] { OnFileOpen(); });
  connect(&m_btnSave, &QPushButton::clicked, this, [this] { OnFileSave(); });
  connect(&m_btnSetText, &QPushButton::clicked, this, [this] { OnSetText(); });
  connect(&m_btnSetPicture, &QPushButton::clicked, this, [this] { OnSetPicture(); });
  connect(&m_btnDelPicture, &QPushButton::clicked, this, [this] { OnDeletePicture(); });
  connect(&m_btnSound, &QPushButton::clicked, this, [this] { OnSoundMenu(); });
  connect(&m_btnNew, &QPushButton::clicked, this, [this] { OnFileNew(); });
  connect(&m_btnDelSound, &QPushButton::clicked, this, [this] { OnDeleteSound(); });
  connect(&m_btnDelText, &QPushButton::clicked, this, [this] { OnDeleteText(); });
  connect(&m_btnPreview, &QPushButton::clicked, this, [this] { OnPreview(); });
  connect(&m_btnTimeUp, &QPushButton::clicked, this, [this] { OnPlayTimeUp(); });
  connect(&m_btnTimeDown, &QPushButton::clicked, this, [this] { OnPlayTimeDown(); });
  connect(&m_btnSaveAs, &QPushButton::clicked, this, [this] { OnFileSaveAs(); });
  connect(&m_edtPlayTime, &QLineEdit::textEdited, this, [this] { OnPlayTimeChange(); });
  connect(&m_chkAutoTurn, &QCheckBox::clicked, this, [this] { OnAutoTurn(); });
  connect(&m_btnSettings, &QPushButton::clicked, this, [this] { OnSettings(); });
  connect(&m_btnLeft, &QPushButton::clicked, this, [this] { OnScrollPagesLeft(); });
  connect(&m_btnRight, &QPushButton::clicked, this, [this] { OnScrollPagesRight(); });
  connect(&m_btnOK, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(&m_btnExit, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CComposerDlg::~CComposerDlg() { OnDestroy(); }

bool CComposerDlg::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  IconSetup(m_btnTimeUp, res::kBmpPlayTimeUp);
  IconSetup(m_btnSoundType, res::kBmpSoundAmr);
  IconSetup(m_btnTimeDown, res::kBmpPlayTimeDown);

  // The document's editor, text pane, origin and work folder are all set before InitPages runs.
  m_doc.m_pEditor = this;
  m_doc.m_pTextPane = &m_edtText;
  m_doc.m_x0 = 56;
  m_doc.m_y0 = 103;
  m_doc.m_strWorkFolder = g_strAppFolder + "/MakeTemp";
  m_doc.InitPages();

  IconSetup(m_btnLeft, res::kBmpStripLeft);
  IconSetup(m_btnRight, res::kBmpStripRight);
  setWindowTitle(QStringLiteral("编辑彩信"));

  // The text pane's bars report their drawing to the editor.
  for (Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
    // Id 1044 falls in the 1000–1044 range that OnScrollBarDraw accepts, so these bars get the
    // skin drawing.
    auto* bar = new CCoolScrollBar(o, 1044);
    bar->SetStyle(CCoolScrollBar::kFlat);
    bar->SetMinThumbSize(18);
    bar->customDraw = [this](int id, int code, const skin::ScrollBarDraw& d) { return OnScrollBarDraw(id, code, d); };
    if (o == Qt::Vertical)
      m_edtText.setVerticalScrollBar(bar);
    else
      m_edtText.setHorizontalScrollBar(bar);
  }
  m_edtText.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_edtText.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  // The sound menu with its three icons (white shows the menu).
  m_menuSound.clear();
  m_menuSound.setTitle(QStringLiteral("制作彩信声音"));
  const QImage strip = res::LoadBitmap(res::kToolbarSound);
  const char* items[] = {"选择铃声文件", "选择语音文件", "现场录制语音"};
  QAction** actions[] = {&m_actRingTone, &m_actVoiceFile, &m_actRecord};
  for (int i = 0; i < 3; ++i) {
    // Icon i is the 16-pixel square at x = 16·i of the strip; a missing strip gives empty icons.
    QImage icon = strip.isNull() ? QImage() : strip.copy(16 * i, 0, 16, 16);
    QImage mask;
    QIcon qicon;
    // White becomes the mask, and pixels at mask index 1 are cleared to fully transparent. When no
    // mask is made, the action gets no icon.
    if (CIconButton::MakeMask(&icon, 0xFFFFFF, &mask)) {
      QImage argb = icon.convertToFormat(QImage::Format_ARGB32);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
          if (mask.pixelIndex(x, y) == 1) argb.setPixel(x, y, 0);
      qicon = QIcon(QPixmap::fromImage(argb));
    }
    *actions[i] = m_menuSound.addAction(qicon, QString::fromUtf8(items[i]));
  }
  connect(m_actRingTone, &QAction::triggered, this, [this] { OnChooseRingTone(); });
  connect(m_actVoiceFile, &QAction::triggered, this, [this] { OnChooseVoiceFile(); });
  connect(m_actRecord, &QAction::triggered, this, [this] { OnRecordVoice(); });

  m_filmBk.Load(g_strAppFolder + "/FilmBK.bmp");
  for (CIconButton* b : m_btnPage) SetNormalButtonColors(b);
  // Page 0 is selected before the auto-turn flag is copied, and UpdateData(false) then pushes both
  // to the controls.
  OnPageButton(0);
  m_bAutoTurn = m_doc.m_bAutoTurn;
  UpdateData(false);
  return true;
}

void CComposerDlg::DoDataExchange(DataExchange& dx) {
  CSkinDialog::DoDataExchange(dx);
  dx.Text(&m_edtPlayTime, m_nPlayTime);
  dx.Check(&m_chkAutoTurn, m_bAutoTurn);
}

// ---- file commands ----

void CComposerDlg::SizeMessage() { Say(kSizeMessage); }

void CComposerDlg::OnFileNew() {
  m_doc.Reset();
  // When the reset was stopped by a save, the path and the pages stay as they were.
  if (m_doc.m_bOpenStoppedBySave) return;
  m_strEditorPath.clear();
  MakeAllThumbnails();
  RefreshPage();
  m_doc.m_bModified = 0;
  OnPageButton(0);
}

void CComposerDlg::OnFileOpen() {
  const std::string path = RunFileDialog(QxmDialog(false));
  if (path.empty()) return;
  // A path that is refused is kept nowhere, so no later save writes over that file.
  if (!editor::OpenPathHasFolder(path)) {
    Say("选择的彩信资源文件无效！");
    return;
  }
  const std::string previous = m_strEditorPath;
  m_strEditorPath = path;
  // On failure, the previous path comes back only if the document still has a path; otherwise the
  // editor's path is cleared as well.
  if (m_doc.Open(path) != 1) {
    m_strEditorPath = m_doc.m_strPath.empty() ? std::string() : previous;
    // A failed save of the open message has been reported already; the file is not at fault.
    if (!m_doc.m_bOpenStoppedBySave) Say("选择的彩信资源文件无效！");
  }
  MakeAllThumbnails();
  RefreshPage();
  // The auto-turn flag is taken from the opened file only when the fields read back.
  if (UpdateData(true)) {
    m_bAutoTurn = m_doc.m_bAutoTurn;
    UpdateData(false);
  }
  m_chkAutoTurn.hide();
  m_chkAutoTurn.show();
  OnPageButton(0);
}

bool CComposerDlg::OnFileSave() {
  // Without a path, the user picks one; cancelling saves nothing and returns false.
  if (m_strEditorPath.empty()) {
    const std::string path = RunFileDialog(QxmDialog(true));
    if (path.empty()) return false;
    m_strEditorPath = path;
  }
  m_doc.m_strPath = m_strEditorPath;
  // The single-sound check runs before the size rule, and both run after the document has taken
  // the editor's path.
  CheckSingleSoundPage();
  if (editor::SizeRuleRefuses(m_nTotalSize)) {
    SizeMessage();
    return false;
  }
  // True only when SaveAs returns 1, which OnOK needs before it closes.
  const bool saved = m_doc.SaveAs(m_strEditorPath, 1) == 1;
  RefreshPage();
  return saved;
}

void CComposerDlg::OnFileSaveAs() {
  // The size is checked before the dialog, so an oversize message never asks for a name; the
  // save's result is not reported back.
  if (editor::SizeRuleRefuses(m_nTotalSize)) {
    SizeMessage();
    return;
  }
  const std::string path = RunFileDialog(QxmDialog(true));
  if (path.empty()) return;
  m_strEditorPath = path;
  CheckSingleSoundPage();
  m_doc.SaveAs(m_strEditorPath, 1);
  RefreshPage();
}

void CComposerDlg::OnOK() {
  // Refused while ConverterBusy() holds.
  if (ConverterBusy()) return;
  // A new message that was never changed has nothing to save.
  if (m_strEditorPath.empty() && m_doc.m_bModified == 0) {
    Say("新建信息为空，无可保存的内容！");
    return;
  }
  if (editor::SizeRuleRefuses(m_nTotalSize)) {
    SizeMessage();
    return;
  }
  // Closes only once the message is written: a failed save keeps the editor and the work.
  if (OnFileSave() && !m_strEditorPath.empty()) CSkinDialog::OnOK();
}

void CComposerDlg::OnCancel() {
  if (ConverterBusy()) return;
  // Only an unsaved change asks. Yes goes through OnOK, which keeps the dialog open when the save
  // fails or is refused.
  if (m_doc.m_bModified == 1) {
    if (Say("是否保存已经修改的彩信文件？", 1) == 1) {
      OnOK();
      return;
    }
  }
  EndDialog(kIdCancel);
}

// ---- page items ----

void CComposerDlg::RefreshAfterPageChange() {
  ShowPageDetails();
  // When MakeThumbnail returns true, the current page's label is passed to
  // TellThumbnailsOverBudget.
  if (MakeThumbnail(m_nCurPage)) TellThumbnailsOverBudget({PageLabel(m_nCurPage)});
}

void CComposerDlg::OnSetText() {
  m_doc.SetText(m_nCurPage, std::string(), 1);
  RefreshAfterPageChange();
}

void CComposerDlg::OnDeleteText() {
  m_doc.DeleteText(m_nCurPage);
  RefreshAfterPageChange();
}

void CComposerDlg::OnSetPicture() {
  m_doc.SetPicture(m_nCurPage, std::string(), 1);
  RefreshAfterPageChange();
}

void CComposerDlg::OnDeletePicture() {
  m_doc.DeletePicture(m_nCurPage);
  RefreshAfterPageChange();
}

void CComposerDlg::OnDeleteSound() {
  // The preview stops first, so the sound being removed is no longer played by it.
  m_doc.StopPreview();
  m_doc.DeleteSound(m_nCurPage);
  RefreshAfterPageChange();
}

void CComposerDlg::OnSoundMenu() {
  m_menuSound.exec(ScreenPos(&m_btnSound, QPoint(0, m_btnSound.height())));
}

void CComposerDlg::OnChooseRingTone() {
  // The filter alternates a label and its patterns, each part ending with |.
  const std::string path = RunFileDialog(
      {false, QStringLiteral("mid"),
       QStringLiteral("铃声文件1(*.mid;*.mp3)|*.mid;*.mp3|铃声文件2(*.mmf;*.aac;*.mfm;*.adp)|*.mmf;*.aac;*.mfm;*.adp|"),
       QStringLiteral("选择要设置的彩信声音文件名")});
  if (path.empty()) return;
  m_doc.StopPreview();
  m_doc.SetSound(m_nCurPage, path);
  m_doc.ShowPage(m_nCurPage);
  RefreshAfterPageChange();
}

void CComposerDlg::OnChooseVoiceFile() {
  m_doc.StopPreview();
  // An empty path is passed to SetSound here, whereas the ring-tone item passes the file that was
  // chosen.
  m_doc.SetSound(m_nCurPage, std::string());
  m_doc.ShowPage(m_nCurPage);
  RefreshAfterPageChange();
}

void CComposerDlg::OnRecordVoice() {
  if (!RunRecordDialog) return;
  // The preview's sounds would play into the recording, and its steps would run while the
  // dialog converts.
  m_doc.StopPreview();
  // Only a result of 1 takes the recording, which is read from CurR.amr in the application folder.
  if (RunRecordDialog() != 1) return;
  m_doc.SetSound(m_nCurPage, g_strAppFolder + "/CurR.amr");
  m_doc.ShowPage(m_nCurPage);
  RefreshAfterPageChange();
}

// ---- play time, page turn, preview ----

// The buttons count from the page's stored time, not from the field.
void CComposerDlg::StepPlayTime(int32_t (*rule)(int32_t)) {
  // If the fields do not read back, the page is left unchanged. Otherwise, the document's current
  // page has its stored time stepped by rule, and the new value is shown.
  if (!UpdateData(true)) return;
  PageRecord& page = m_doc.Page(m_doc.m_nCurPage);
  page.playTime = rule(page.playTime);
  m_nPlayTime = page.playTime;
  m_doc.m_bModified = 1;
  UpdateData(false);
}

void CComposerDlg::OnPlayTimeUp() { StepPlayTime(editor::PlayTimeUp); }

void CComposerDlg::OnPlayTimeDown() { StepPlayTime(editor::PlayTimeDown); }

void CComposerDlg::OnPlayTimeChange() {
  if (!UpdateData(true)) return;
  // The typed value goes through PlayTimeTyped, and the result is both stored and written back to
  // the field.
  const int32_t v = editor::PlayTimeTyped(m_nPlayTime);
  m_doc.Page(m_doc.m_nCurPage).playTime = v;
  m_nPlayTime = v;
  m_doc.m_bModified = 1;
  UpdateData(false);
}

void CComposerDlg::OnAutoTurn() {
  if (!UpdateData(true)) return;
  // Any value other than 1 is stored as 0.
  m_doc.m_bAutoTurn = m_bAutoTurn == 1 ? 1 : 0;
  m_doc.m_bModified = 1;
  // Hiding and then showing the box makes it redraw.
  m_chkAutoTurn.hide();
  m_chkAutoTurn.show();
}

void CComposerDlg::OnPreview() {
  // One button toggles the preview according to the document's m_bRunning flag, and its label
  // follows.
  if (m_doc.m_bRunning == 0) {
    m_doc.StartPreview();
    m_btnPreview.setText(QStringLiteral("停止预览"));
  } else {
    m_doc.StopPreview();
    m_btnPreview.setText(QStringLiteral("预览"));
  }
}

void CComposerDlg::OnSettings() { RunPictureSettings(); }

int CComposerDlg::RefreshPage() {
  // Returns 0 without touching the labels when the fields fail to read back, and 1 after a full
  // refresh.
  if (!UpdateData(true)) return 0;
  // The field shows PlayTimeShown of the stored time, not the stored time itself.
  m_nPlayTime = editor::PlayTimeShown(m_doc.Page(m_doc.m_nCurPage).playTime);
  QString name = QStringLiteral("彩信名称：新建彩信--未命名");
  const std::string shown = editor::MessageNameFromPath(m_doc.m_strPath);
  if (!shown.empty()) {
    QString n = QString::fromStdString(shown);
    // Example: a 130-character name shows its first 120 characters followed by an ellipsis.
    if (n.size() > kMaxNameChars) n = n.left(kMaxNameChars) + QStringLiteral("…");
    name = QStringLiteral("彩信名称：") + n;
  }
  m_lblName.setText(name);
  // Pages count from 1 on screen, so page index 0 shows as 1.
  m_lblPage.setText(QStringLiteral("%1帧").arg(m_doc.m_nCurPage + 1));
  m_nCurPage = m_doc.m_nCurPage;
  ShowPageDetails();
  const int s = m_nCurPage - m_nFirstPage;
  // Only ten page buttons show, starting at m_nFirstPage. With first page 10 and current page 13,
  // button 3 is lit; a current page outside that window lights none.
  HighlightPageButton(s >= 0 && s < 10 ? m_btnPage[static_cast<size_t>(s)] : nullptr);
  UpdateData(false);
  return 1;
}

int CComposerDlg::OnPreviewEnded() {
  m_doc.StopPreview();
  m_btnPreview.setText(QStringLiteral("预览"));
  return 1;
}

int CComposerDlg::OnScrollBarDraw(int controlId, int code, const skin::ScrollBarDraw& d) {
  // Ids outside 1000–1044 and codes other than kCustomDraw return 0.
  if (controlId < 1000 || controlId > 1044 || code != CCoolScrollBar::kCustomDraw) return 0;
  return skin::DrawSkinScrollBar(code, d, ScrollSkinImage());
}

void CComposerDlg::OnDestroy() {
  // Guarded so that a second call, such as the destructor's after an earlier one, does nothing.
  if (m_bDestroyed) return;
  m_bDestroyed = true;
  // Thumbnails are freed before the document is cleared, and the document's pointers into this
  // dialog are reset last.
  for (auto& t : m_thumbs) t.reset();
  m_doc.Clear();
  m_doc.m_pEditor = nullptr;
  m_doc.m_pTextPane = nullptr;
}

// ---- timers and posted messages ----

void CComposerDlg::SetTimer(int id, int ms) {
  // There is one QTimer per id, made on first use and then reused; starting an active timer
  // restarts it with the new interval.
  QTimer*& t = m_timers[id];
  if (!t) {
    t = new QTimer(this);
    connect(t, &QTimer::timeout, this, [this, id] { OnTimer(id); });
  }
  t->start(ms);
}

void CComposerDlg::KillTimer(int id) {
  auto it = m_timers.find(id);
  // Killing an id that was never set does nothing.
  if (it != m_timers.end() && it->second) it->second->stop();
}

bool CComposerDlg::TimerActive(int id) const {
  auto it = m_timers.find(id);
  return it != m_timers.end() && it->second && it->second->isActive();
}

void CComposerDlg::OnTimer(int id) {
  // Only the document's two preview timer ids are handled.
  if (id == CMmsPreviewDoc::kPageTimer || id == CMmsPreviewDoc::kFrameTimer) m_doc.OnPreviewTimer(id);
}

void CComposerDlg::PostMessage(int msg) {
  // The handler is queued, so it runs from the event loop after the caller has returned, never
  // inside the document's own call.
  QMetaObject::invokeMethod(
      this,
      [this, msg] {
        if (msg == CMmsPreviewDoc::kMsgPageShown) RefreshPage();
        if (msg == CMmsPreviewDoc::kMsgPreviewEnded) OnPreviewEnded();
      },
      Qt::QueuedConnection);
}

QList<QWidget*> CComposerDlg::CommandControls() {
  QList<QWidget*> list = {&m_btnNew,     &m_btnOpen,       &m_btnSave,       &m_btnSaveAs,  &m_btnSettings,
                          &m_btnPreview, &m_chkAutoTurn,   &m_edtPlayTime,   &m_btnTimeUp,  &m_btnTimeDown,
                          &m_btnSetText, &m_btnDelText,    &m_btnSetPicture, &m_btnDelPicture, &m_btnSound,
                          &m_btnDelSound, &m_btnLeft,      &m_btnRight,      &m_btnOK,      &m_btnExit};
  // The page buttons join the list, so they too are disabled while busy.
  for (CIconButton* b : m_btnPage) list << b;
  return list;
}

void CComposerDlg::SetConverterBusy(bool busy) {
  // Nested waits are counted. Extra ends are clamped at zero, so the next begin still disables the
  // controls.
  m_nBusy += busy ? 1 : -1;
  if (m_nBusy < 0) m_nBusy = 0;
  const bool enable = m_nBusy == 0;
  for (QWidget* w : CommandControls()) w->setEnabled(enable);
  m_menuSound.setEnabled(enable);
  // A close asked for during the wait is replayed once the count reaches zero, queued to run after
  // this call.
  if (enable && m_bCloseAsked)
    QMetaObject::invokeMethod(this, [this] { CloseAfterWait(); }, Qt::QueuedConnection);
}

void CComposerDlg::AskClose() { m_bCloseAsked = true; }

void CComposerDlg::CloseAfterWait() {
  if (!m_bCloseAsked || ConverterBusy()) return;  // a later end of a wait comes back here
  m_bCloseAsked = false;
  OnCancel();
  // Still open (the save it asked for was cancelled): what the wait left without a copy is told.
  if (isVisible()) m_doc.TellUnplayable();
  else m_doc.ForgetUnplayable();
}

// ---- painting and the mouse ----

void CComposerDlg::PaintClient(QPainter& dc) {
  // The phone bitmap is loaded on the first paint only; a failed load is not retried, and nothing
  // is drawn for it.
  if (!m_bPhoneLoaded) {
    m_bPhoneLoaded = true;
    m_phone = res::LoadBitmap(res::kBmpPhone);
  }
  // Drawing order: the phone, the page picture, the film background, then the strip on top.
  if (!m_phone.isNull()) dc.drawImage(QPoint(40, 90), m_phone, QRect(0, 0, 160, 235));
  m_doc.DrawPicture(dc);
  m_filmBk.Draw(dc, strip::kBackX, strip::kBackY, 0, 0);
  PaintStrip(dc);
}

void CComposerDlg::mousePressEvent(QMouseEvent* e) {
  // Left presses reach OnLButtonDown before the base class sees the event.
  if (e->button() == Qt::LeftButton) OnLButtonDown(e->position().toPoint());
  CSkinDialog::mousePressEvent(e);
}

void CComposerDlg::mouseMoveEvent(QMouseEvent* e) {
  // Every move is forwarded, whether a button is pressed or not.
  OnMouseMove(e->position().toPoint());
  CSkinDialog::mouseMoveEvent(e);
}
