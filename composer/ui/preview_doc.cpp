/*
 * Connects the message document to the editor window for preview and user-facing actions. It asks
 * for paths and text through dialogs, tells the user about failures, and makes WAV copies of AMR
 * sounds for playback. A PreviewPlayer does the playing and page display. It gets references to
 * the document's frame, page and timer fields, and a Host object that forwards timers, repaints,
 * messages and sound calls to the editor and the sound output. Each forward does nothing while no
 * editor or sound is attached. Sounds that cannot be converted are collected with a reason in
 * m_unplayable. TellUnplayable then reports them in one box, grouped by reason.
 */
#include "preview_doc.h"

#include <sys/stat.h>

#include <QApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStringList>

#include <algorithm>
#include <cctype>

#include "amr_copies.h"
#include "amr_frames.h"
#include "app_paths.h"
#include "composer_dlg.h"
#include "doc_files.h"
#include "file_dlg.h"
#include "gbk.h"
#include "input_drop.h"
#include "msgbox_dlg.h"
#include "phone_layout.h"
#include "qxm_format.h"
#include "window_util.h"

namespace {

// Byte caps for text read into the text dialog and into the preview pane.
constexpr size_t kDialogTextBytes = 9999;
constexpr size_t kPaneTextBytes = 49999;

// Chosen files are read only when they are regular files: a FIFO or a device would block
// the reader or never end.
bool IsRegular(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Text of a page file: at most cap bytes, up to the first zero byte.
std::string ReadText(const std::string& path, size_t cap) {
  std::string text;
  // A page file that cannot be read gives empty text.
  if (!docfiles::ReadHead(path, cap, false, &text)) return std::string();
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

int Say(const char* text, int mode = 0) { return ShowMessageBox(QString::fromUtf8(text), mode, MsgBoxTitle()); }

const char kQxmFilter[] = "彩信资源文件(*.QXM)|*.QXM|";

}  // namespace

// The editor as the preview sees it, and the sound outputs the document holds.
class CMmsPreviewDoc::Host : public PreviewHost, public PreviewSound {
 public:
  explicit Host(CMmsPreviewDoc& doc) : d(doc) {}

  bool Attached() const override { return d.m_pEditor != nullptr; }
  void SetTimer(int id, int ms) override {
    if (d.m_pEditor) d.m_pEditor->SetTimer(id, ms);
  }
  void KillTimer(int id) override {
    if (d.m_pEditor) d.m_pEditor->KillTimer(id);
  }
  void PostToEditor(int message) override {
    if (d.m_pEditor) d.m_pEditor->PostMessage(message);
  }
  void ShowMessage(const std::string& text) override {
    ShowMessageBox(QString::fromUtf8(text.c_str()), 0, MsgBoxTitle());
  }
  void RepaintPhone() override { d.RepaintPhone(); }
  void DrawFrame() override {
    if (d.m_pEditor) d.m_pEditor->update(d.m_x0, d.m_y0, phone::kScreenWidth, phone::kMaxPictureHeight);
  }
  void ShowText(int page) override { d.ShowText(page); }

  void PlayWave(const std::string& path) override {
    if (d.m_sound) d.m_sound->PlayWave(path);
  }
  void StopWave() override {
    if (d.m_sound) d.m_sound->StopWave();
  }
  uint32_t OpenMidi(const std::string& path) override { return d.m_sound ? d.m_sound->OpenMidi(path) : 0; }
  void PlayMidi(uint32_t device) override {
    if (d.m_sound) d.m_sound->PlayMidi(device);
  }
  void CloseMidi(uint32_t device) override {
    if (d.m_sound) d.m_sound->CloseMidi(device);
  }

 private:
  CMmsPreviewDoc& d;
};

// The player is built last because it takes references to fields and to m_host, which must already
// exist. The one Host serves as both the editor side and the sound side.
CMmsPreviewDoc::CMmsPreviewDoc()
    : m_sound(std::make_unique<AsyncSound>(std::make_unique<DeviceSound>())),
      m_converter(std::make_unique<ProcessConverter>()),
      m_clock(std::make_unique<EventLoopClock>()),
      m_host(std::make_unique<Host>(*this)) {
  m_bModified = 0;
  m_bAutoTurn = 1;
  m_player = std::make_unique<PreviewPlayer>(
      *this, PreviewFields{m_nMidiDevice, m_frames, m_bRunning, m_nFrameCounter, m_nCurPage}, *m_host, *m_host);
}

CMmsPreviewDoc::~CMmsPreviewDoc() {
  // Resetting the player first frees its frames while the fields it refers to still exist. Members
  // would otherwise be destroyed in reverse order of declaration.
  m_player.reset();  // frees the frames while the fields are still there
}

void CMmsPreviewDoc::RepaintPhone() {
  if (!m_pEditor) return;
  const phone::Rect r = phone::PhoneArea(m_x0, m_y0);
  m_pEditor->update(r.x, r.y, r.w, r.h);
}

void CMmsPreviewDoc::OnFileError(const std::string& path) {
  ShowMessageBox(QStringLiteral("无法删除文件：%1").arg(QString::fromStdString(path)), 0, MsgBoxTitle());
}

void CMmsPreviewDoc::OnFileTooLarge(const std::string& path, int64_t capBytes) {
  // This flag tells SetPicture and SaveAs that the user has already been told why the file was
  // refused, so they skip their generic message.
  m_bToldTooLarge = true;
  // The rule that refused it: the message's own cap, or the largest picture file read at all.
  const QString rule = capBytes == qxm::kMaxFileBytes ? QStringLiteral("彩信中的文件和整个彩信都不能大于%1M！")
                                                      : QStringLiteral("图片文件不能大于%1M！");
  // The cap is shown in whole megabytes by integer division, so a cap of 2097152 bytes shows as 2.
  ShowMessageBox(QStringLiteral("文件太大：%1\r\n").arg(QString::fromStdString(path)) +
                     rule.arg(capBytes / (1024 * 1024)),
                 0, MsgBoxTitle());
}

int CMmsPreviewDoc::InitPages() {
  // The text pane is emptied before the base pages are reset, so it shows no text from the
  // previous message.
  if (m_pTextPane) {
    m_pTextPane->clear();
    m_pTextPane->hide();
  }
  CMmsDocument::InitPages();
  return 1;
}

void CMmsPreviewDoc::Clear() {
  // The player is stopped before the temporary files are deleted and the path is forgotten.
  m_player->Clear();  // sounds, timers, page, frames
  m_bModified = 0;
  DeleteTempFiles();
  ForgetUnplayable();
  m_strPath.clear();
  if (m_pTextPane) {
    m_pTextPane->clear();
    m_pTextPane->hide();
  }
  CMmsDocument::Clear();
  RepaintPhone();
}

bool CMmsPreviewDoc::SaveBeforeLeaving() {
  m_bOpenStoppedBySave = false;
  // Only a modified message asks to be saved, and only an OK answer saves it. Cancel goes ahead
  // without saving.
  if (m_bModified == 1 && Say("是否保存已经打开的彩信资源文件？", 1) == 1) {
    // SaveAs empties m_strPath, so the path is kept here to restore if the save fails.
    const std::string openPath = m_strPath;
    SaveAs(m_strPath, 1);
    if (m_bSaveFailed) {
      // The open message would be lost: it stays, and the save's message has said why.
      m_strPath = openPath;
      m_bOpenStoppedBySave = true;
      return false;
    }
  }
  return true;
}

void CMmsPreviewDoc::Reset() {
  // A failed save leaves the open message untouched.
  if (!SaveBeforeLeaving()) return;
  Clear();
  m_nCurPage = 0;
  ShowPage(0);
}

int CMmsPreviewDoc::DeleteText(int page) {
  const int r = CMmsDocument::DeleteText(page);
  ShowText(page);
  return r;
}

void CMmsPreviewDoc::DeleteSound(int page) { CMmsDocument::DeleteSound(page); }

void CMmsPreviewDoc::DeletePicture(int page) {
  CMmsDocument::DeletePicture(page);
  ShowPage(page);
}

// An empty text cannot be stored through this call. It opens the dialog instead, filled with the
// page's current text file, and Cancel returns 0 without changing anything.
int CMmsPreviewDoc::SetText(int page, const std::string& textIn, int show) {
  std::string text = textIn;
  if (text.empty()) {
    CTextDlg dlg;
    dlg.m_strText = ReadText(WorkFile(PageFileName(page, ".txt")), kDialogTextBytes);
    if (dlg.DoModal() != kIdOk) return 0;
    text = dlg.m_strText;
  }
  const int r = CMmsDocument::SetText(page, text, show);
  if (show == 1) ShowText(page);
  return r;
}

int CMmsPreviewDoc::SetPicture(int page, const std::string& sourceIn, int show) {
  std::string source = sourceIn;
  if (source.empty()) {
    source = RunFileDialog({false, QStringLiteral("jpg"),
                            QStringLiteral("图像文件(*.jpg;*.gif;*.bmp;*.png)|*.jpg;*.gif;*.bmp;*.png|jpg文件(*.jpg)|*.jpg|"
                                           "gif文件(*.gif)|*.gif|bmp文件(*.bmp)|*.bmp|png文件(*.png)|*.png|"),
                            QStringLiteral("选择要设置的彩信图片文件名")});
    if (source.empty()) return 0;
  }
  // A path that is not a regular file is refused before the document reads it.
  if (!IsRegular(source)) {
    Say("选中图片文件无效！");
    return 0;
  }
  // A file that no format decodes changes nothing, and the user is told; one that is too
  // large has been told already.
  m_bToldTooLarge = false;
  // m_bToldTooLarge was reset just above, so it shows only whether this call's size check has
  // already spoken.
  if (CMmsDocument::SetPicture(page, source, show) != 1) {
    if (!m_bToldTooLarge) Say("选中图片文件无效！");
    return 0;
  }
  if (show == 1) ShowPage(page);
  return 1;
}

std::string CMmsPreviewDoc::SetSound(int page, const std::string& sourceIn) {
  std::string source = sourceIn;
  if (source.empty()) {
    source = RunFileDialog({false, QStringLiteral("amr"), QStringLiteral("amr文件(*.amr)|*.amr|"),
                            QStringLiteral("选择要设置的彩信声音文件名")});
    if (source.empty()) return std::string();
  }
  if (!IsRegular(source)) {
    Say("选中声音文件无效！");
    return std::string();
  }
  const std::string lower = docfiles::LowerAscii(source);
  // The type is the last three characters of the lowercased path. For example, "Ring.AMR" gives
  // "amr", and only that type gets a WAV copy.
  const std::string type = lower.size() >= 3 ? lower.substr(lower.size() - 3) : lower;
  const std::string r = CMmsDocument::SetSound(page, source);
  if (r.empty()) return std::string();
  // The copy is made from the path the document returned, not from the chosen source.
  if (type == "amr") MakeWavCopy(r);
  // A failed conversion is reported right away, together with anything else still waiting to be
  // reported.
  TellUnplayable();
  return r;
}

int CMmsPreviewDoc::SaveAs(const std::string& target, int message) {
  m_bSaveFailed = false;
  std::string path = target;  // callers pass the document's own path, emptied next
  m_strPath.clear();
  bool any = false;
  // The save is refused when no page names any file.
  for (const PageRecord& p : m_pages) any = any || p.HasAnyName();
  if (!any) {
    if (message == 1) Say("保存失败！\r\n没有彩信内容可保存！");
    return 0;
  }
  if (path.empty()) {
    path = RunFileDialog({true, QStringLiteral("QXM"), QString::fromUtf8(kQxmFilter), QStringLiteral("输入保存的彩信资源文件名")});
    if (path.empty()) return 0;
  }
  m_bToldTooLarge = false;
  const int r = CMmsDocument::SaveAs(path, message);
  // m_bSaveFailed is what SaveBeforeLeaving reads after calling SaveAs.
  m_bSaveFailed = r != 1;
  // The generic write failure is shown only when this path is reached with a zero result, message
  // 1, and no size message already shown.
  if (!r && message == 1 && !m_bToldTooLarge) Say("保存彩信失败！\r\n\r\n文件无法写入，请换一个位置或文件名后再保存！");
  return r;
}

int CMmsPreviewDoc::Open(const std::string& pathIn) {
  if (!SaveBeforeLeaving()) return 0;
  std::string path = pathIn;
  if (path.empty()) {
    path = RunFileDialog({false, QStringLiteral("QXM"), QString::fromUtf8(kQxmFilter), QStringLiteral("选择要打开的彩信资源文件名")});
    if (path.empty()) return 0;
  }
  // A file inside the working folder would be emptied away by the clear.
  if (IsInsideWorkFolder(path)) return 0;
  Clear();
  m_strPath = path;
  if (!IsRegular(path) || !ReadResourceFile()) {
    // Refused: nothing of it is kept, and no later save may write over it.
    Clear();
    ShowPage(0);
    return 0;
  }
  // One copy for each distinct AMR file, within the message's budget of decoded sound.
  std::vector<std::string> overBudget;
  for (const WavCopyGroup& g :
       PlanWavCopies(m_strWorkFolder, ListAmrFiles(m_strWorkFolder), kWavCopyBudgetBytes, &overBudget)) {
    // A group is converted once and its copy is shared with the other files in the group.
    if (MakeWavCopy(WorkFile(g.first))) {
      for (const std::string& sharer : g.sharers) ShareWavCopy(m_strWorkFolder, g.first, sharer);
    } else if (!m_unplayable.empty() && m_unplayable.back().first == g.first) {
      const std::string why = m_unplayable.back().second;
      for (const std::string& sharer : g.sharers) m_unplayable.emplace_back(sharer, why);
    }
  }
  // The minute count is computed from the copy budget, and integer division truncates the result.
  const QString budget = QStringLiteral("预览用的声音文件合计不能超过约%1分钟的声音。")
                             .arg((kWavCopyBudgetBytes + amr::PcmBytes(1500)) / amr::PcmBytes(3000));
  for (const std::string& name : overBudget) m_unplayable.emplace_back(name, budget.toStdString());
  ShowPage(0);
  TellUnplayable();
  return 1;
}

bool CMmsPreviewDoc::MakeWavCopy(const std::string& amrPath) {
  // Without a converter or a clock, no copy is made and no reason is recorded.
  if (!m_converter || !m_clock) return false;
  const size_t slash = amrPath.find_last_of('/');
  const std::string name = slash == std::string::npos ? amrPath : amrPath.substr(slash + 1);
  // Kept until the close is carried out; told if the editor stays open after all.
  const std::string closing = "关闭窗口的要求中止了声音的转换。";
  // Once the user has asked to close, no new conversion starts. The sound is recorded as stopped
  // by the close.
  if (m_pEditor && m_pEditor->CloseAsked()) {  // the user is leaving
    m_unplayable.emplace_back(name, closing);
    return false;
  }
  WavCopier copier(g_strAppFolder, *m_converter, *m_clock);
  copier.limitMs = m_nWavLimitMs;
  copier.pollMs = m_nWavPollMs;
  // The copier polls this condition, so a close request during a conversion stops it.
  copier.stop = [this] { return m_pEditor && m_pEditor->CloseAsked(); };
  // The busy flag and the wait cursor are set before the conversion and cleared after it, in
  // reverse order.
  if (m_pEditor) m_pEditor->SetConverterBusy(true);
  if (QCoreApplication::instance()) QApplication::setOverrideCursor(Qt::WaitCursor);
  bool ok;
  {
    // User input is dropped while converting. The one exception is a close request on the editor
    // window, which is turned into AskClose so the stop condition above can see it.
    ui::DropUserInput drop([this](QWidget* window) {
      if (m_pEditor && window == m_pEditor) m_pEditor->AskClose();
    });
    ok = copier.Copy(amrPath);
    drop.End();
  }
  if (QCoreApplication::instance()) QApplication::restoreOverrideCursor();
  if (m_pEditor) m_pEditor->SetConverterBusy(false);
  // The copier's own failure reason takes priority. Without one, a close request is given as the
  // reason.
  if (!ok && !copier.LastFailure().empty()) m_unplayable.emplace_back(name, copier.LastFailure());
  else if (!ok && m_pEditor && m_pEditor->CloseAsked()) m_unplayable.emplace_back(name, closing);
  return ok;
}

void CMmsPreviewDoc::TellUnplayable() {
  if (m_unplayable.empty()) return;
  // While a close is pending, the list is kept. The close path calls this again when it finishes.
  if (m_pEditor && m_pEditor->CloseAsked()) return;  // the close, or its end, comes back here
  // The list is moved out and then cleared, so the member is empty in a known state before the box
  // opens.
  const auto failed = std::move(m_unplayable);
  m_unplayable.clear();
  // One paragraph for each reason, in the order they came.
  std::vector<std::pair<std::string, QStringList>> byReason;
  for (const auto& f : failed) {
    auto it = std::find_if(byReason.begin(), byReason.end(), [&](const auto& r) { return r.first == f.second; });
    if (it == byReason.end()) it = byReason.insert(byReason.end(), {f.second, QStringList()});
    const std::string& name = f.first;
    // A name starting with two digits is taken as a page file. For example, "03.amr" reads as page
    // 3, which PageLabel shows counting from one.
    const bool numbered = name.size() > 2 && std::isdigit(static_cast<unsigned char>(name[0])) &&
                          std::isdigit(static_cast<unsigned char>(name[1]));
    it->second << (numbered ? PageLabel(std::stoi(name.substr(0, 2))) : QString::fromStdString(name));
  }
  QStringList paragraphs;
  for (const auto& r : byReason)
    paragraphs << QStringLiteral("%1的声音无法转换成预览用的文件，预览时不播放。\r\n%2")
                      .arg(PageListText(r.second, QStringLiteral("个声音")), ui::ShownText(QString::fromStdString(r.first)));
  ShowMessageBox(paragraphs.join(QStringLiteral("\r\n\r\n")), 0, MsgBoxTitle());
}

void CMmsPreviewDoc::ForgetUnplayable() { m_unplayable.clear(); }

QString PageLabel(int page) { return QStringLiteral("第%1帧").arg(page + 1); }

QString PageListText(const QStringList& pages, const QString& unit) {
  const int kShownPages = 10;
  // At most ten labels are listed. With twelve, the ten are followed by the total of 12 and the
  // unit.
  QString list = QStringList(pages.mid(0, kShownPages)).join(QStringLiteral("、"));
  if (pages.size() > kShownPages) list += QStringLiteral("等%1").arg(pages.size()) + unit;
  return list;
}

void CMmsPreviewDoc::StartPreview() { m_player->StartPreview(); }

void CMmsPreviewDoc::StopPreview() { m_player->StopPreview(); }

void CMmsPreviewDoc::OnPreviewTimer(int id) { m_player->OnPreviewTimer(id); }

void CMmsPreviewDoc::ShowPage(int page) { m_player->ShowPage(page); }

int CMmsPreviewDoc::ShowPicture(int page) { return m_player->ShowPicture(page); }

int CMmsPreviewDoc::LoadPictureFrames(const std::string& path) { return m_player->LoadPictureFrames(path); }

void CMmsPreviewDoc::DrawPicture(QPainter& dc) {
  if (!m_pCurFrame) return;
  const phone::Rect r = phone::PictureRect(m_pCurFrame->Width(), m_pCurFrame->Height(), m_x0, m_y0);
  // An empty picture rectangle draws nothing.
  if (r.w > 0 && r.h > 0) m_pCurFrame->Draw(dc, r.x, r.y, r.w, r.h);
}

void CMmsPreviewDoc::ShowText(int page) {
  if (!m_pEditor) return;
  // The editor's controls are saved into its data first. If that fails, the pane is left as it is.
  if (!m_pEditor->UpdateData(true)) return;
  const std::string name = Page(page).Name(PageRecord::kText);
  if (m_pTextPane) {
    if (!name.empty()) {
      QString text = gbk::ToUnicode(ReadText(WorkFile(name), kPaneTextBytes));
      text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      // The pane is placed below the current frame, using a height of 0 when there is no frame.
      const phone::Rect r = phone::TextPaneRect(m_pCurFrame ? m_pCurFrame->Height() : 0, m_x0, m_y0);
      m_pTextPane->setGeometry(r.x, r.y, r.w, r.h);
      m_pTextPane->setPlainText(text);
      m_pTextPane->show();
    } else {
      m_pTextPane->clear();
      m_pTextPane->hide();
    }
  }
  // The editor's data is written back to its controls only after the pane has been updated.
  m_pEditor->UpdateData(false);
}
