#pragma once
// The editor dialog, the composer's main window.
#include "skin_controls.h"
#include "skin_dialog.h"

class CComposerDlg : public CSkinDialog {
  Q_OBJECT
 public:
  explicit CComposerDlg(QWidget* parent = nullptr);

  CSkinButton m_btnSettings;  // 1013
  CSkinButton m_btnExit;      // 2

  void OnSettings();

 protected:
  bool OnInitDialog() override;
};
