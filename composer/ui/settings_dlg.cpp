/*
 * Edits the picture limits: maximum width and height, JPEG quality, and whether pictures already
 * within size skip quality compression. RunPictureSettings copies the globals into the dialog, and
 * DoDataExchange moves the values between the members and the edits. OnOK checks the ranges before
 * closing. Only an accepted dialog writes the globals back and saves them to the settings file.
 */
#include "settings_dlg.h"

#include "app_paths.h"
#include "msgbox_dlg.h"
#include "picture_settings.h"

using skin::Dlu;
using skin::DluRect;

CSettingsDlg::CSettingsDlg(QWidget* parent)
    : CSkinDialog(449, QSize(211, 171), parent),
      m_chkKeepSmall(QStringLiteral("未超出尺寸范围的图片不做质量压缩。"), this),
      m_edtQuality(this),
      m_btnOK(QStringLiteral("确定"), this),
      m_btnCancel(QStringLiteral("取消"), this),
      m_grpSize(QStringLiteral("图像最大尺寸"), this),
      m_edtWidth(this),
      m_edtHeight(this),
      m_lblWidth(QStringLiteral("图像宽："), this),
      m_lblHeight(QStringLiteral("图像高："), this),
      m_lblQuality(QStringLiteral("图像质量参数："), this) {
  m_edtWidth.setGeometry(DluRect(103, 50, 40, 14));
  // Only digits are accepted, so no sign or letter reaches the unsigned fields through the edit.
  m_edtWidth.SetDigitsOnly();
  m_edtHeight.setGeometry(DluRect(103, 68, 40, 14));
  m_edtHeight.SetDigitsOnly();
  m_btnOK.setGeometry(DluRect(46, 148, 50, 14));
  m_btnOK.setDefault(true);
  m_btnCancel.setGeometry(DluRect(113, 148, 50, 14));
  m_grpSize.setGeometry(DluRect(16, 35, 179, 63));
  m_grpSize.lower();
  m_lblWidth.setGeometry(DluRect(66, 54, 33, 8));
  m_lblHeight.setGeometry(DluRect(66, 72, 33, 8));
  m_lblQuality.setGeometry(DluRect(19, 108, 57, 8));
  m_edtQuality.setGeometry(DluRect(77, 104, 40, 14));
  m_chkKeepSmall.setGeometry(DluRect(19, 121, 152, 10));
  setTabOrder(&m_edtWidth, &m_edtHeight);
  setTabOrder(&m_edtHeight, &m_edtQuality);
  setTabOrder(&m_edtQuality, &m_chkKeepSmall);
  setTabOrder(&m_chkKeepSmall, &m_btnOK);
  setTabOrder(&m_btnOK, &m_btnCancel);
  connect(&m_btnOK, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(&m_btnCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CSettingsDlg::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  setWindowTitle(QStringLiteral("设置彩信配置信息"));
  m_edtWidth.setFocus();
  return true;
}

void CSettingsDlg::DoDataExchange(DataExchange& dx) {
  CSkinDialog::DoDataExchange(dx);
  dx.Text(&m_edtHeight, m_nHeight);
  dx.Text(&m_edtWidth, m_nWidth);
  dx.Text(&m_edtQuality, m_nQuality);
  dx.Check(&m_chkKeepSmall, m_bKeepSmall);
}

void CSettingsDlg::OnOK() {
  // UpdateData(true) reads the edits into the members. If that read fails, the dialog stays open
  // and no range check runs.
  if (!UpdateData(true)) return;
  using namespace picture_settings;
  const uint32_t lo = kMinSize, hi = kMaxSize;
  // Width and height share one inclusive range, and either value outside it keeps the dialog open.
  // For example, a width of 59 is refused when kMinSize is 60.
  if (m_nHeight < lo || m_nWidth < lo || m_nHeight > hi || m_nWidth > hi) {
    ShowMessageBox(QStringLiteral("系统规定：图像长宽尺寸设置均应该在60到800之间！"), 0, MsgBoxTitle());
    return;
  }
  // Quality is checked only after both sizes pass, so one message is shown at a time.
  if (m_nQuality < kMinQuality || m_nQuality > kMaxQuality) {
    ShowMessageBox(QStringLiteral("系统规定：图像质量压缩参数在40到100之间！"), 0, MsgBoxTitle());
    return;
  }
  CSkinDialog::OnOK();
}

bool RunPictureSettings() {
  CSettingsDlg dlg;
  dlg.m_nWidth = static_cast<uint32_t>(g_nMaxWidth);
  dlg.m_nHeight = static_cast<uint32_t>(g_nMaxHeight);
  dlg.m_nQuality = g_nJpegQuality;
  dlg.m_bKeepSmall = g_bKeepSmallJpeg;
  if (dlg.DoModal() != kIdOk) return false;
  // The globals change only after OK, and they stay changed even if the file cannot be written;
  // the message then tells the user they last only for this run.
  g_nMaxWidth = static_cast<int32_t>(dlg.m_nWidth);
  g_nMaxHeight = static_cast<int32_t>(dlg.m_nHeight);
  g_nJpegQuality = dlg.m_nQuality;
  g_bKeepSmallJpeg = dlg.m_bKeepSmall;
  if (!picture_settings::SaveFile(AppFile(picture_settings::kFileName)))
    ShowMessageBox(QStringLiteral("保存图像设置文件MMSParam.dat失败！\r\n新的设置只在本次运行中有效。"), 0,
                   MsgBoxTitle());
  return true;
}
