#pragma once
// The voice recording dialog: records up to 60 seconds, plays the recording back, exports
// it as an .amr file or hands it to the editor as "CurR.amr".
#include <QLabel>
#include <QString>

#include <functional>
#include <map>
#include <string>

#include "skin_controls.h"
#include "skin_dialog.h"

class CRecordDlg : public CSkinDialog {
  Q_OBJECT
 public:
  explicit CRecordDlg(QWidget* parent = nullptr);
  ~CRecordDlg() override;

  int m_nPlaySeconds = 0;
  int m_nRecordedSeconds = 0;
  CSkinButton m_btnExport;      // 1080
  QLabel m_lblPlaySecond;       // 1292
  QLabel m_lblLength;           // 1291
  CSkinGroupBox m_grpRecord;    // 1219
  CSkinButton m_btnOK;          // 1
  CSkinButton m_btnCancel;      // 2
  CSkinButton m_btnStopRecord;  // 1003
  CSkinButton m_btnStopPlay;    // 1012
  CSkinButton m_btnRecord;      // 1002
  CSkinButton m_btnPlay;        // 1005

  void OnRecord();
  void OnStopRecord();
  void OnPlay();
  void OnStopPlay();
  void OnExport();
  void OnTimer(int id);
  // Message 103 from the recorder.
  int OnPlaybackEnd();
  void OnOK() override;
  void OnCancel() override;

  // The window's timers: setting a running one restarts it.
  void SetTimer(int id, int ms);
  void KillTimer(int id);
  bool TimerRunning(int id) const { return m_timers.count(id) != 0; }

  // The export's save dialog: the chosen path, empty for Cancel. Tests replace it.
  static std::function<QString()> ChooseExportPath;
  // How long the converter may take; 0: by the length of the recording (WavToAmrLimitMs).
  static int s_nConverterLimitMs;

 protected:
  bool OnInitDialog() override;
  void timerEvent(QTimerEvent* e) override;

 private:
  // Stops playback as the stop-playing button does.
  void StopPlaybackFirst();
  // CurR.dat, then the converter into amrPath, the user's input dropped meanwhile; says
  // what failed and gives the buttons back. A close of the dialog during the conversion
  // ends the converter and leaves m_bCloseAsked set.
  bool Convert(const std::string& amrPath);
  void EnableAll(bool on);
  void ShowLength();

  std::map<int, int> m_timers;  // id -> Qt timer
  bool m_bClosed = false;
  bool m_bCloseAsked = false;
};

// Runs the recording dialog modally with recorded length 0; 1 when it ended with OK.
int RunRecordDialog();
