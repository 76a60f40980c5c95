#include "preview_doc.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <cerrno>

#include "app_paths.h"
#include "composer_dlg.h"
#include "doc_files.h"
#include "file_dlg.h"
#include "gbk.h"
#include "msgbox_dlg.h"
#include "phone_layout.h"
#include "process.h"

namespace {

constexpr size_t kDialogTextBytes = 9999;
constexpr size_t kPaneTextBytes = 49999;

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Chosen files are read only when they are regular files: a FIFO or a device would block
// the reader or never end.
bool IsRegular(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Text of a page file: at most cap bytes, up to the first zero byte.
std::string ReadText(const std::string& path, size_t cap) {
  std::string text;
  if (!docfiles::ReadHead(path, cap, false, &text)) return std::string();
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

int Say(const char* text, int mode = 0) { return ShowMessageBox(QString::fromUtf8(text), mode, MsgBoxTitle()); }

const char kQxmFilter[] = "彩信资源文件(*.QXM)|*.QXM|";

}  // namespace

int PumpMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return 1;
}

CMmsPreviewDoc::CMmsPreviewDoc() {
  m_bModified = 0;
  m_bAutoTurn = 1;
}

CMmsPreviewDoc::~CMmsPreviewDoc() = default;

void CMmsPreviewDoc::FreeFrames() {
  m_pCurFrame = nullptr;
  m_frames.clear();
}

void CMmsPreviewDoc::RepaintPhone() {
  if (!m_pEditor) return;
  const phone::Rect r = phone::PhoneArea(m_x0, m_y0);
  m_pEditor->update(r.x, r.y, r.w, r.h);
}

void CMmsPreviewDoc::OnFileError(const std::string& path) {
  ShowMessageBox(QStringLiteral("无法删除文件：%1").arg(QString::fromStdString(path)), 0, MsgBoxTitle());
}

int CMmsPreviewDoc::InitPages() {
  if (m_pTextPane) {
    m_pTextPane->clear();
    m_pTextPane->hide();
  }
  CMmsDocument::InitPages();
  return 1;
}

void CMmsPreviewDoc::Clear() {
  m_bRunning = 0;
  if (m_pEditor) m_pEditor->KillTimer(kPageTimer);
  m_nCurPage = 0;
  m_bModified = 0;
  m_pCurFrame = nullptr;
  m_nFrameCounter = 0;
  if (m_pEditor) m_pEditor->KillTimer(kFrameTimer);
  DeleteTempFiles();
  m_strPath.clear();
  if (m_pTextPane) {
    m_pTextPane->clear();
    m_pTextPane->hide();
  }
  FreeFrames();
  CMmsDocument::Clear();
  RepaintPhone();
}

void CMmsPreviewDoc::Reset() {
  if (m_bModified == 1 && Say("是否保存已经打开的彩信资源文件？", 1) == 1) SaveAs(m_strPath, 1);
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
  if (!IsRegular(source)) {
    Say("选中图片文件无效！");
    return 0;
  }
  CMmsDocument::SetPicture(page, source, show);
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
  const std::string type = lower.size() >= 3 ? lower.substr(lower.size() - 3) : lower;
  const std::string r = CMmsDocument::SetSound(page, source);
  if (r.empty()) return std::string();
  if (type == "amr") MakeWavCopy(r);
  return r;
}

int CMmsPreviewDoc::SaveAs(const std::string& target, int message) {
  m_strPath.clear();
  bool any = false;
  for (const PageRecord& p : m_pages) any = any || p.HasAnyName();
  if (!any) {
    if (message == 1) Say("保存失败！\r\n没有彩信内容可保存！");
    return 0;
  }
  std::string path = target;
  if (path.empty()) {
    path = RunFileDialog({true, QStringLiteral("QXM"), QString::fromUtf8(kQxmFilter), QStringLiteral("输入保存的彩信资源文件名")});
    if (path.empty()) return 0;
  }
  const int r = CMmsDocument::SaveAs(path, message);
  if (!r && message == 1) Say("保存彩信失败！\r\n\r\n文件无法写入，请换一个位置或文件名后再保存！");
  return r;
}

int CMmsPreviewDoc::Open(const std::string& pathIn) {
  if (m_bModified == 1 && Say("是否保存已经打开的彩信资源文件？", 1) == 1) SaveAs(m_strPath, 1);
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
  std::vector<std::string> amr;
  if (DIR* dir = ::opendir(m_strWorkFolder.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == ".." || e->d_type == DT_DIR) continue;
      if (name.find(".amr", 1) != std::string::npos) amr.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(amr.begin(), amr.end());
  for (const std::string& name : amr) MakeWavCopy(WorkFile(name));
  ShowPage(0);
  return 1;
}

void CMmsPreviewDoc::MakeWavCopy(const std::string& amrPath) {
  if (amrPath.size() < 4) return;
  const std::string wav = amrPath.substr(0, amrPath.size() - 4) + ".wav";
  if (Exists(wav)) ::unlink(wav.c_str());
  pid_t pid = 0;
  // A converter that cannot be started is not waited for.
  if (!proc::Start({AppFile("wta"), "amr2wav", amrPath, wav}, nullptr, &pid)) return;
  if (m_pEditor) m_pEditor->SetConverterBusy(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  int stable = 0;
  bool seen = false;
  int64_t lastSize = 0;
  for (int poll = 0; poll < m_nWavPolls; ++poll) {
    QEventLoop loop;
    QTimer::singleShot(m_nWavPollMs, &loop, &QEventLoop::quit);
    loop.exec();
    const bool gone = ProcessGone(pid);
    struct stat st;
    if (::stat(wav.c_str(), &st) == 0) {
      const int64_t size = static_cast<int64_t>(st.st_size);
      if (seen && size == lastSize) {
        if (++stable > 2) break;
      } else {
        stable = 0;
      }
      seen = true;
      lastSize = size;
      if (gone && stable > 0) break;  // the converter has ended and its file stands
    } else if (gone) {
      break;  // ended without writing the copy
    }
    PumpMessages();
  }
  QApplication::restoreOverrideCursor();
  if (m_pEditor) m_pEditor->SetConverterBusy(false);
}

void CMmsPreviewDoc::StartPreview() {
  m_nCurPage = -1;
  m_bRunning = 1;
}

void CMmsPreviewDoc::StopPreview() {
  m_bRunning = 0;
  if (m_pEditor) m_pEditor->KillTimer(kPageTimer);
}

void CMmsPreviewDoc::OnPreviewTimer(int id) { (void)id; }

void CMmsPreviewDoc::ShowPage(int page) {
  ShowPicture(page);
  ShowText(page);
  m_nCurPage = page;
}

int CMmsPreviewDoc::ShowPicture(int page) {
  if (!m_pEditor) return 1;
  FreeFrames();
  const std::string name = Page(page).Name(PageRecord::kPicture);
  if (!name.empty()) LoadPictureFrames(WorkFile(name));
  RepaintPhone();
  m_nFrameCounter = 0;
  if (!m_frames.empty()) m_pCurFrame = m_frames.front().get();
  return 1;
}

int CMmsPreviewDoc::LoadPictureFrames(const std::string& path) {
  const std::string ext = docfiles::LowerAscii(GetFileExt(path));
  if (ext.empty()) return 0;
  auto picture = std::make_unique<imaging::Picture>(path, GetImageType(ext));
  if (!picture->IsValid()) return 0;
  FreeFrames();
  m_frames.push_back(std::move(picture));
  return 1;
}

void CMmsPreviewDoc::DrawPicture(QPainter& dc) {
  if (!m_pCurFrame) return;
  const phone::Rect r = phone::PictureRect(m_pCurFrame->Width(), m_pCurFrame->Height(), m_x0, m_y0);
  if (r.w > 0 && r.h > 0) m_pCurFrame->Draw(dc, r.x, r.y, r.w, r.h);
}

void CMmsPreviewDoc::ShowText(int page) {
  if (!m_pEditor) return;
  if (!m_pEditor->UpdateData(true)) return;
  const std::string name = Page(page).Name(PageRecord::kText);
  if (m_pTextPane) {
    if (!name.empty()) {
      QString text = gbk::ToUnicode(ReadText(WorkFile(name), kPaneTextBytes));
      text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      const phone::Rect r = phone::TextPaneRect(m_pCurFrame ? m_pCurFrame->Height() : 0, m_x0, m_y0);
      m_pTextPane->setGeometry(r.x, r.y, r.w, r.h);
      m_pTextPane->setPlainText(text);
      m_pTextPane->show();
    } else {
      m_pTextPane->clear();
      m_pTextPane->hide();
    }
  }
  m_pEditor->UpdateData(false);
}
