/*
 * Runs the voice recording dialog on three timers and a global recorder. Record starts the
 * recorder and timer 1, which counts seconds. Stop arms timer 2, whose tick stops the recorder and
 * takes the length from the recording file's size. Play runs timer 3 until Stop or the recorder's
 * playback-end notice. OK and Export both rebuild a WAV from the recording and run the outside
 * converter into an AMR file while the user's input is dropped. OK writes the application's AMR
 * file and closes the dialog. Export writes a temporary file beside the chosen path and renames it
 * over that path. m_bClosed is set by OK and Cancel; after that, the destructor and late playback
 * notices leave the recorder and the dialog alone.
 */
#include "record_dlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QTimerEvent>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "app_paths.h"
#include "converter.h"
#include "input_drop.h"
#include "msgbox_dlg.h"
#include "recorder.h"
#include "voice_files.h"

using skin::DluRect;

namespace {

// Shown by OK and Export when the recorded length is zero, and the action is then refused.
const QString kNoRecording = QStringLiteral("请先录制要发送语音，然后再按确定！");

QString LengthText(int seconds) { return QStringLiteral("当前声音长度：%1秒。").arg(seconds); }

// True whenever stat succeeds, so a directory or any other entry at the path counts as existing.
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Runs a modal save dialog for one file; a name typed without a suffix gets .amr added. Cancel or
// an empty selection gives an empty string.
QString DefaultExportPath() {
  QFileDialog dlg(nullptr, QStringLiteral("输入导出的amr手机声音文件名"), QString(),
                  QStringLiteral("amr声音文件(*.amr)"));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setDefaultSuffix(QStringLiteral("amr"));
  dlg.setFileMode(QFileDialog::AnyFile);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
  return dlg.selectedFiles().first();
}

}  // namespace

// Replaceable so that tests can answer the export prompt without a window; OnExport treats an
// empty callable the same as Cancel.
std::function<QString()> CRecordDlg::ChooseExportPath = DefaultExportPath;
// Read in Convert on every run; zero hands the choice of limit to WavToAmrLimitMs, based on the
// WAV's byte size.
int CRecordDlg::s_nConverterLimitMs = 0;

CRecordDlg::CRecordDlg(QWidget* parent)
    : CSkinDialog(386, QSize(237, 147), parent),
      m_btnExport(QStringLiteral("另存"), this),
      m_lblPlaySecond(QStringLiteral("第0秒。"), this),
      m_lblLength(QStringLiteral("当前声音长度：0秒。"), this),
      m_grpRecord(QStringLiteral("录制声音文件（最大长度60秒）"), this),
      m_btnOK(QStringLiteral("确定"), this),
      m_btnCancel(QStringLiteral("取消"), this),
      m_btnStopRecord(QStringLiteral("停止"), this),
      m_btnStopPlay(QStringLiteral("停止"), this),
      m_btnRecord(QStringLiteral("录音"), this),
      m_btnPlay(QStringLiteral("播放"), this) {
  // Controls are placed in dialog units. Only Record and Cancel start enabled, because nothing can
  // be stopped, played, exported or accepted before a recording exists.
  m_grpRecord.setGeometry(DluRect(14, 42, 209, 71));
  // Sent to the back of the stacking order so the frame never covers the buttons drawn inside it.
  m_grpRecord.lower();
  m_btnRecord.setGeometry(DluRect(24, 90, 33, 14));
  m_btnStopRecord.setGeometry(DluRect(59, 90, 33, 14));
  m_btnPlay.setGeometry(DluRect(102, 90, 33, 14));
  m_btnStopPlay.setGeometry(DluRect(136, 90, 33, 14));
  m_btnExport.setGeometry(DluRect(179, 90, 33, 14));
  m_btnOK.setGeometry(DluRect(62, 124, 50, 14));
  m_btnCancel.setGeometry(DluRect(123, 124, 50, 14));
  m_lblLength.setGeometry(DluRect(24, 61, 159, 8));
  m_lblPlaySecond.setGeometry(DluRect(24, 75, 53, 8));
  for (QLabel* l : {&m_lblLength, &m_lblPlaySecond}) {
    l->setTextFormat(Qt::PlainText);
    l->setFont(skin::DialogFont());
  }
  // Visible only while playback runs; OnPlay shows it and both ways of ending playback hide it.
  m_lblPlaySecond.hide();
  for (CSkinButton* b : {&m_btnStopRecord, &m_btnPlay, &m_btnStopPlay, &m_btnExport, &m_btnOK}) b->setEnabled(false);
  connect(&m_btnRecord, &QPushButton::clicked, this, [this] { OnRecord(); });
  connect(&m_btnStopRecord, &QPushButton::clicked, this, [this] { OnStopRecord(); });
  connect(&m_btnPlay, &QPushButton::clicked, this, [this] { OnPlay(); });
  connect(&m_btnStopPlay, &QPushButton::clicked, this, [this] { OnStopPlay(); });
  connect(&m_btnExport, &QPushButton::clicked, this, [this] { OnExport(); });
  connect(&m_btnOK, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(&m_btnCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CRecordDlg::~CRecordDlg() {
  // This runs only when neither OK nor Cancel did. The recorder still reports here, so it is
  // detached before both recording and playback are stopped.
  if (g_Recorder && !m_bClosed) {
    g_Recorder->SetNotifyWindow(nullptr);
    g_Recorder->StopRecording();
    g_Recorder->StopPlayback();
  }
}

bool CRecordDlg::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  setWindowTitle(QStringLiteral("设置语音信息"));
  if (g_Recorder) {
    // Sets the recorder's file before any recording starts, so Record, the length check and
    // Convert all use the same file.
    g_Recorder->m_strFileName = AppFile(voice::kRecordingFile);
    // Posted to the interface thread; dropped once the dialog has closed.
    QPointer<CRecordDlg> self(this);
    // Every recorder message other than the playback end is ignored. The QPointer becomes null if
    // the dialog is deleted before the queued call runs.
    g_Recorder->SetNotifyWindow([self](int message) {
      if (message != kMsgPlaybackEnd) return;
      QMetaObject::invokeMethod(
          qApp,
          [self] {
            if (self && !self->m_bClosed) self->OnPlaybackEnd();
          },
          Qt::QueuedConnection);
    });
  }
  return true;
}

void CRecordDlg::SetTimer(int id, int ms) {
  // The id's earlier Qt timer is killed first, so one dialog id never maps to two running timers.
  KillTimer(id);
  m_timers[id] = startTimer(ms);
}

void CRecordDlg::KillTimer(int id) {
  auto it = m_timers.find(id);
  if (it == m_timers.end()) return;
  killTimer(it->second);
  m_timers.erase(it);
}

void CRecordDlg::timerEvent(QTimerEvent* e) {
  // Maps Qt's timer id back to the dialog's own id 1, 2 or 3; any timer not in the map goes to the
  // base class.
  for (const auto& t : m_timers) {
    if (t.second == e->timerId()) {
      OnTimer(t.first);
      return;
    }
  }
  CSkinDialog::timerEvent(e);
}

void CRecordDlg::ShowLength() { m_lblLength.setText(LengthText(m_nRecordedSeconds)); }

void CRecordDlg::OnRecord() {
  const std::string wd = AppFile(voice::kRecordingFile);
  if (Exists(wd)) ::unlink(wd.c_str());
  // A null recorder is handled the same way as a failed start.
  if (!g_Recorder || !g_Recorder->StartRecording()) {
    // Nothing runs: the dialog stays as after a recording of no length, and says so.
    if (g_Recorder) g_Recorder->StopRecording();
    KillTimer(1);
    m_nRecordedSeconds = 0;
    for (CSkinButton* b : {&m_btnPlay, &m_btnStopPlay, &m_btnStopRecord, &m_btnOK, &m_btnExport})
      b->setEnabled(false);
    m_btnRecord.setEnabled(true);
    m_lblLength.setText(QStringLiteral("无法开始录音！"));
    return;
  }
  // While recording, only Stop Record is enabled; timer 1 ticks once a second to update the
  // displayed length.
  for (CSkinButton* b : {&m_btnPlay, &m_btnStopPlay, &m_btnRecord, &m_btnOK, &m_btnExport}) b->setEnabled(false);
  m_btnStopRecord.setEnabled(true);
  m_nRecordedSeconds = 0;
  SetTimer(1, 1000);
}

// The recorder is not stopped here. Timer 2 does that half a second later and reads the length
// from the file, while the label shows that work is in progress.
void CRecordDlg::OnStopRecord() {
  KillTimer(1);
  SetTimer(2, 500);
  m_btnStopPlay.setEnabled(false);
  m_btnStopRecord.setEnabled(false);
  m_lblLength.setText(QStringLiteral("处理中，请稍候……"));
}

void CRecordDlg::OnTimer(int id) {
  if (id == 1) {
    ++m_nRecordedSeconds;
    ShowLength();
    // Stops recording on the tick that brings the count to kMaxSeconds, so the count never passes
    // it.
    if (m_nRecordedSeconds > voice::kMaxSeconds - 1) OnStopRecord();
  } else if (id == 2) {
    KillTimer(1);
    KillTimer(2);
    if (g_Recorder) g_Recorder->StopRecording();
    m_btnRecord.setEnabled(true);
    struct stat st;
    const bool have = ::stat(AppFile(voice::kRecordingFile).c_str(), &st) == 0;
    // The length that OK and Export rely on comes from the file size through
    // voice::RecordedSeconds, not from the ticks counted; a missing file gives 0.
    m_nRecordedSeconds = have ? voice::RecordedSeconds(st.st_size) : 0;
    // Less than a second counts as no recording.
    for (CSkinButton* b : {&m_btnPlay, &m_btnOK, &m_btnExport}) b->setEnabled(m_nRecordedSeconds > 0);
    ShowLength();
  } else if (id == 3) {
    // Counts whole seconds of playback for the label only; the recorder's own notice decides when
    // playback ends.
    ++m_nPlaySeconds;
    m_lblPlaySecond.setText(QStringLiteral("第%1秒。").arg(m_nPlaySeconds));
  }
}

void CRecordDlg::OnPlay() {
  // The playback result is not checked. OK and Export stay enabled during playback, and both stop
  // it through StopPlaybackFirst before converting.
  if (g_Recorder) g_Recorder->StartPlayback();
  for (CSkinButton* b : {&m_btnPlay, &m_btnStopRecord, &m_btnRecord}) b->setEnabled(false);
  m_btnStopPlay.setEnabled(true);
  m_lblPlaySecond.show();
  m_nPlaySeconds = 0;
  m_lblPlaySecond.setText(QStringLiteral("第0秒。"));
  SetTimer(3, 1000);
}

void CRecordDlg::OnStopPlay() {
  if (g_Recorder) g_Recorder->StopPlayback();
  m_btnStopPlay.setEnabled(false);
  m_btnStopRecord.setEnabled(false);
  m_btnRecord.setEnabled(true);
  const bool some = m_nRecordedSeconds > 0;
  for (CSkinButton* b : {&m_btnPlay, &m_btnOK, &m_btnExport}) b->setEnabled(some);
  m_lblPlaySecond.hide();
  KillTimer(3);
}

int CRecordDlg::OnPlaybackEnd() {
  // Unlike OnStopPlay, this leaves OK and Export as they were, because OnPlay never disabled them.
  // It returns 1 to whoever delivered the notice.
  m_btnStopPlay.setEnabled(false);
  m_btnStopRecord.setEnabled(false);
  m_btnRecord.setEnabled(true);
  m_btnPlay.setEnabled(m_nRecordedSeconds > 0);
  m_lblPlaySecond.hide();
  KillTimer(3);
  return 1;
}

void CRecordDlg::StopPlaybackFirst() {
  // Acts only while playback looks active, judged by timer 3 running or Stop Play being enabled;
  // otherwise the recorder is not touched.
  if (!TimerRunning(3) && !m_btnStopPlay.isEnabled()) return;
  if (g_Recorder) g_Recorder->StopPlayback();
  m_btnStopPlay.setEnabled(false);
  m_lblPlaySecond.hide();
  KillTimer(3);
}

void CRecordDlg::EnableAll(bool on) {
  for (CSkinButton* b : {&m_btnOK, &m_btnExport, &m_btnCancel, &m_btnStopRecord, &m_btnStopPlay, &m_btnRecord,
                         &m_btnPlay})
    b->setEnabled(on);
}

bool CRecordDlg::Convert(const std::string& amrPath) {
  std::string error;
  // The WAV is rebuilt from the raw recording plus a header file before each conversion; if that
  // fails, the message box reports it and nothing is locked.
  if (!voice::RebuildWav(AppFile(voice::kRecordingFile), AppFile(voice::kHeaderFile), AppFile(voice::kWavFile),
                         &error)) {
    ShowMessageBox(QStringLiteral("生成语音文件失败！\r\n") + QString::fromStdString(error), 0, MsgBoxTitle());
    return false;
  }
  // Record's state is saved so that the failure path can restore it exactly, instead of simply
  // enabling it.
  const bool recordWas = m_btnRecord.isEnabled();
  // On success every button stays disabled: OK then closes the dialog, and Export re-enables its
  // own set afterwards.
  EnableAll(false);
  m_lblLength.setText(QStringLiteral("正在压缩语音数据，请稍候……"));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct stat st;
  // If stat fails, the size counts as 0 bytes and is passed unchanged to WavToAmrLimitMs.
  const int64_t wavBytes = ::stat(AppFile(voice::kWavFile).c_str(), &st) == 0 ? st.st_size : 0;
  const int64_t limit = s_nConverterLimitMs > 0 ? s_nConverterLimitMs : WavToAmrLimitMs(wavBytes);
  // Cleared before each run so that a close from an earlier conversion cannot end this one.
  m_bCloseAsked = false;
  bool ok;
  {
    // The editor under this modal dialog gets no close through; this dialog's is taken.
    ui::DropUserInput drop([this](QWidget* window) {
      // Only this dialog's own close is recorded. RunConverter polls m_bCloseAsked and ends the
      // converter once it is set.
      if (window == this) m_bCloseAsked = true;
    });
    ProcessConverter converter;
    EventLoopClock clock;
    ok = RunConverter(AppFile(voice::kWavFile), amrPath, 1, converter, clock, limit, [this] { return m_bCloseAsked; },
                      &error);
    drop.End();
  }
  QApplication::restoreOverrideCursor();
  if (!ok) {
    // A close during the conversion is not reported as a failure; the dialog just cancels once the
    // buttons are restored.
    if (!m_bCloseAsked)
      ShowMessageBox(QStringLiteral("语音压缩失败，没有生成声音文件！\r\n") + QString::fromStdString(error), 0,
                     MsgBoxTitle());
    // Back to the recorded state: nothing was taken.
    for (CSkinButton* b : {&m_btnPlay, &m_btnOK, &m_btnExport, &m_btnCancel}) b->setEnabled(true);
    m_btnRecord.setEnabled(recordWas);
    ShowLength();
    if (m_bCloseAsked) OnCancel();  // closed during the conversion: it ends with Cancel
  }
  return ok;
}

void CRecordDlg::OnOK() {
  if (m_nRecordedSeconds == 0) {
    ShowMessageBox(kNoRecording, 0, MsgBoxTitle());
    return;
  }
  StopPlaybackFirst();
  const std::string amr = AppFile(voice::kAmrFile);
  // The earlier output is removed first, so a failed conversion cannot leave an old take under the
  // name the editor reads.
  if (Exists(amr)) ::unlink(amr.c_str());
  if (!Convert(amr)) return;
  // Set before EndDialog so the destructor skips stopping the recorder, and any queued playback
  // notice is dropped.
  m_bClosed = true;
  if (g_Recorder) g_Recorder->SetNotifyWindow(nullptr);
  KillTimer(3);
  EndDialog(kIdOk);
}

void CRecordDlg::OnExport() {
  if (m_nRecordedSeconds == 0) {
    ShowMessageBox(kNoRecording, 0, MsgBoxTitle());
    return;
  }
  StopPlaybackFirst();
  const QString path = ChooseExportPath ? ChooseExportPath() : QString();
  if (path.isEmpty()) return;
  // The chosen file is replaced only once the converter has written the new one, into a
  // name of our own beside it.
  const std::string chosen = path.toStdString();
  std::string temp;
  const bool reserved = voice::ReserveTempBeside(chosen, &temp);
  // A failed conversion has already reported the error and restored the buttons, so only the
  // temporary file is removed.
  if (reserved && !Convert(temp)) {
    ::unlink(temp.c_str());
    return;
  }
  // Reached when no temporary name could be reserved or the rename failed. The buttons that
  // Convert disabled are enabled again by hand.
  if (!reserved || ::rename(temp.c_str(), chosen.c_str()) != 0) {
    ::unlink(temp.c_str());
    ShowMessageBox(QStringLiteral("保存语音文件失败！\r\n") + path, 0, MsgBoxTitle());
    for (CSkinButton* b : {&m_btnPlay, &m_btnOK, &m_btnExport, &m_btnCancel}) b->setEnabled(true);
    ShowLength();
    return;
  }
  ShowMessageBox(QStringLiteral("语音文件保存完毕！"), 0, MsgBoxTitle());
  for (CSkinButton* b : {&m_btnPlay, &m_btnOK, &m_btnExport, &m_btnCancel}) b->setEnabled(true);
  ShowLength();
}

void CRecordDlg::OnCancel() {
  // Set before anything else so the destructor and queued notices stay away. All three timers are
  // killed and the recorder detached before stopping, so no tick or notice reaches a closing
  // dialog.
  m_bClosed = true;
  for (int id : {1, 2, 3}) KillTimer(id);
  if (g_Recorder) {
    g_Recorder->SetNotifyWindow(nullptr);
    g_Recorder->StopRecording();
    g_Recorder->StopPlayback();
  }
  CSkinDialog::OnCancel();
}

int RunRecordDialog() {
  CRecordDlg dlg;
  // The dialog's answer is reduced to 1 for OK and 0 for every other ending, including a close
  // during conversion.
  dlg.m_nRecordedSeconds = 0;
  return dlg.DoModal() == kIdOk ? 1 : 0;
}
