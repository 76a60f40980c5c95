#pragma once
// The composer's own message box and the page-text dialog.
#include <QLabel>
#include <QString>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "skin_controls.h"
#include "skin_dialog.h"

// The composer's message caption.
inline QString MsgBoxTitle() { return QStringLiteral("消息提示！"); }

class CMsgBoxDlg : public CSkinDialog {
  Q_OBJECT
 public:
  explicit CMsgBoxDlg(QWidget* parent = nullptr);

  QString m_strTitle = MsgBoxTitle();
  int m_nMode = 0;  // 0: OK alone; 1: OK and Cancel
  CSkinButton m_btnOK;
  CSkinButton m_btnCancel;
  QString m_strText;
  CFlatEdit m_edtText;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(DataExchange& dx) override;
};

// Shows text in the composer's box; mode 0 OK alone, mode 1 OK and Cancel.
// Returns 1 when the box ended with OK (the button or Enter), 0 for every other ending.
int ShowMessageBox(const QString& text, int mode, const QString& title);

// What a test sees of one box, and how it answers: the dialog's ending (kIdOk, kIdCancel).
struct MsgBoxRecord {
  QString text;
  int mode = 0;
  QString title;
};
using MsgBoxHandler = std::function<int(const MsgBoxRecord&)>;
// Replaces the dialog (tests); an empty handler restores it. Returns the previous one.
MsgBoxHandler SetMsgBoxHandler(MsgBoxHandler handler);

// Test helper: records every box and answers from a queue (OK once it is empty).
class ScriptedMsgBoxes {
 public:
  ScriptedMsgBoxes();
  ~ScriptedMsgBoxes();
  ScriptedMsgBoxes(const ScriptedMsgBoxes&) = delete;
  ScriptedMsgBoxes& operator=(const ScriptedMsgBoxes&) = delete;
  void Answer(int ending) { m_answers.push_back(ending); }
  const std::vector<MsgBoxRecord>& Shown() const { return m_shown; }
  void Clear() { m_shown.clear(); m_answers.clear(); }

 private:
  std::vector<MsgBoxRecord> m_shown;
  std::deque<int> m_answers;
  MsgBoxHandler m_previous;
};

class CTextDlg : public CSkinDialog {
  Q_OBJECT
 public:
  static constexpr int kMaxBytes = 6000;
  explicit CTextDlg(QWidget* parent = nullptr);

  CSkinButton m_btnOK;
  CSkinButton m_btnCancel;
  CBorderTextEdit m_edtText;
  std::string m_strText;  // GBK, CR LF line ends

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(DataExchange& dx) override;

 private:
  QLabel m_lblText;
};
