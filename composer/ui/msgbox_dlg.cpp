/*
 * Shows the composer's own message box and page-text dialog. ShowMessageBox sends each request
 * either to a handler installed by tests or to a modal CMsgBoxDlg. ScriptedMsgBoxes installs such
 * a handler for as long as it exists, records each box and answers from its queue. Both dialogs
 * lay out their controls in dialog units and move data through DoDataExchange.
 */
#include "msgbox_dlg.h"

#include "skin_dialog.h"

using skin::DluRect;

namespace {

MsgBoxHandler& Handler() {
  static MsgBoxHandler h;
  return h;
}

// CR LF is replaced before a lone CR. Otherwise "\r\n" would become two line ends.
QString Lines(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar('\r'), QChar('\n'));
  return text;
}

}  // namespace

CMsgBoxDlg::CMsgBoxDlg(QWidget* parent)
    : CSkinDialog(145, QSize(187, 132), parent), m_btnOK(QStringLiteral("确定"), this),
      m_btnCancel(QStringLiteral("取消"), this), m_edtText(this) {
  m_btnOK.setGeometry(DluRect(66, 107, 50, 14));
  m_btnOK.setDefault(true);
  m_btnCancel.setGeometry(DluRect(134, 107, 50, 14));
  // The dialog starts as OK alone. OnInitDialog shows Cancel only for mode 1.
  m_btnCancel.hide();
  m_edtText.setGeometry(DluRect(28, 38, 149, 63));
  connect(&m_btnOK, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(&m_btnCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CMsgBoxDlg::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  if (m_nMode == 1) {
    // These mode 1 positions are in pixels, not dialog units, and they replace the constructor's
    // placement of OK.
    m_btnOK.setGeometry(51, 158, 75, 19);
    m_btnCancel.show();
    m_btnCancel.setGeometry(158, 158, 75, 19);
  }
  setWindowTitle(m_strTitle);
  m_btnOK.setFocus();
  return true;
}

void CMsgBoxDlg::DoDataExchange(DataExchange& dx) {
  CSkinDialog::DoDataExchange(dx);
  if (dx.Saving()) return;  // the text is read-only
  m_edtText.setPlainText(Lines(m_strText));
}

int ShowMessageBox(const QString& text, int mode, const QString& title) {
  // A handler's answer counts as OK only when it equals kIdOk. Any other value gives 0, just like
  // the dialog.
  if (Handler()) return Handler()(MsgBoxRecord{text, mode, title}) == kIdOk ? 1 : 0;
  CMsgBoxDlg dlg;
  dlg.m_strText = text;
  dlg.m_nMode = mode;
  dlg.m_strTitle = title;
  return dlg.DoModal() == kIdOk ? 1 : 0;
}

MsgBoxHandler SetMsgBoxHandler(MsgBoxHandler handler) {
  MsgBoxHandler old = Handler();
  Handler() = std::move(handler);
  return old;
}

ScriptedMsgBoxes::ScriptedMsgBoxes() {
  // The previous handler is kept so the destructor can put it back. Nested scripts therefore
  // unwind in order.
  m_previous = SetMsgBoxHandler([this](const MsgBoxRecord& r) {
    m_shown.push_back(r);
    if (m_answers.empty()) return kIdOk;
    int a = m_answers.front();
    m_answers.pop_front();
    return a;
  });
}

// Restoring an empty previous handler brings back the real dialog.
ScriptedMsgBoxes::~ScriptedMsgBoxes() { SetMsgBoxHandler(m_previous); }

// ---- text dialog ----

CTextDlg::CTextDlg(QWidget* parent)
    : CSkinDialog(327, QSize(233, 190), parent), m_btnOK(QStringLiteral("确定"), this),
      m_btnCancel(QStringLiteral("取消"), this), m_edtText(this), m_lblText(QStringLiteral("文本信息："), this) {
  m_lblText.move(skin::Dlu(18), skin::Dlu(41));
  m_edtText.setGeometry(DluRect(18, 53, 197, 99));
  m_btnOK.setGeometry(DluRect(49, 167, 50, 14));
  m_btnOK.setAutoDefault(false);
  m_btnCancel.setGeometry(DluRect(134, 167, 50, 14));
  m_btnCancel.setAutoDefault(false);
  connect(&m_btnOK, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(&m_btnCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CTextDlg::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  setWindowTitle(QStringLiteral("设置文字内容"));
  m_edtText.setFocus();
  return true;
}

void CTextDlg::DoDataExchange(DataExchange& dx) {
  CSkinDialog::DoDataExchange(dx);
  dx.Text(&m_edtText, m_strText);
  // The edit text is limited to kMaxBytes when data moves through the exchange.
  dx.MaxChars(&m_edtText, m_strText, kMaxBytes);
}
