#pragma once
// The picture-settings dialog and the editor's settings command.
#include <QLabel>

#include <cstdint>

#include "skin_controls.h"
#include "skin_dialog.h"

class CSettingsDlg : public CSkinDialog {
  Q_OBJECT
 public:
  explicit CSettingsDlg(QWidget* parent = nullptr);

  CSkinCheckBox m_chkKeepSmall;  // 1020
  CBorderEdit m_edtQuality;      // 1045
  CSkinButton m_btnOK;           // 1
  CSkinButton m_btnCancel;       // 2
  CSkinGroupBox m_grpSize;       // 1285
  CBorderEdit m_edtWidth;        // 1043
  CBorderEdit m_edtHeight;       // 1044

  uint32_t m_nHeight = 0;
  uint32_t m_nWidth = 0;
  int32_t m_nQuality = 0;
  int32_t m_bKeepSmall = 0;

  void OnOK() override;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(DataExchange& dx) override;

 private:
  QLabel m_lblWidth, m_lblHeight, m_lblQuality;
};

// Runs the settings dialog over the picture settings; on OK stores them in memory and in
// MMSParam.dat beside the composer. Returns whether the user confirmed.
bool RunPictureSettings();
