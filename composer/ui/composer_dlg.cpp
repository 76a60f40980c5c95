#include "composer_dlg.h"

#include "settings_dlg.h"

CComposerDlg::CComposerDlg(QWidget* parent)
    : CSkinDialog(309, QSize(469, 313), parent), m_btnSettings(QStringLiteral("高级设置"), this),
      m_btnExit(QStringLiteral("退出"), this) {
  m_btnSettings.setGeometry(skin::DluRect(202, 33, 43, 22));
  m_btnExit.setGeometry(skin::DluRect(391, 291, 58, 14));
  connect(&m_btnSettings, &QPushButton::clicked, this, [this] { OnSettings(); });
  connect(&m_btnExit, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CComposerDlg::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  setWindowTitle(QStringLiteral("编辑彩信"));
  return true;
}

void CComposerDlg::OnSettings() { RunPictureSettings(); }
