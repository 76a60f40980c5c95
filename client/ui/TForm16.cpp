/*
 * Checks the old password, the new password and the confirmation at "确定", keeps the checked pair,
 * arms Timer1 and shows Form15's sending window over this dialog. When Timer1 fires, it sends that
 * pair through ChangeRequest inside ui::RunWhileRepainting, ends the wait, decodes the reply and
 * shows its message. On a Changed outcome it empties the login window's password field and
 * remembered-login box, closes itself, hides the main window and raises the login window. done()
 * ends the wait, so closing before Timer1 fires drops the pending change.
 */
#include "TForm16.h"

#include <QLabel>
#include <QSignalBlocker>

#include "TForm1.h"
#include "TForm15.h"
#include "TForm2.h"
#include "forms.h"
#include "gbk.h"
#include "msgbox.h"
#include "password_change.h"
#include "requests.h"
#include "session.h"
#include "wait.h"
#include "window_util.h"

// The default forwards to requests::ChangePassword. Because it is a static std::function, tests
// can swap it, and an empty one gives Timer1Timer an empty reply.
std::function<std::string(const std::string&, const std::string&, const std::string&)> TForm16::ChangeRequest =
    [](const std::string& user, const std::string& oldPassword, const std::string& newPassword) {
      return requests::ChangePassword(user, oldPassword, newPassword);
    };

TForm16::TForm16(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("修改账户密码"));
  setFixedSize(328, 223);
  const char* labels[] = {"用户账号：", "旧  密  码：", "新  密  码：", "确认密码："};
  QLineEdit** edits[] = {&Edit1, &Edit2, &Edit3, &Edit4};
  // Rows step 36 px, so i = 0..3 gives y = 24, 60, 96 and 132. The three password rows (i > 0) are
  // masked and get a red star at x 296.
  for (int i = 0; i < 4; ++i) {
    auto* l = new QLabel(QString::fromUtf8(labels[i]), this);
    l->setGeometry(24, 24 + i * 36, 80, 22);
    *edits[i] = new QLineEdit(this);
    (*edits[i])->setGeometry(110, 24 + i * 36, 180, 22);
    if (i > 0) {
      ui::EchoAsStars(*edits[i]);
      auto* mark = new QLabel(QStringLiteral("*"), this);
      mark->setGeometry(296, 24 + i * 36, 12, 22);
      mark->setStyleSheet(QStringLiteral("color: red;"));
    }
  }
  // The main window fills the user name before exec, and it cannot be edited here. Its base colour
  // takes the window colour.
  Edit1->setReadOnly(true);
  QPalette grey = Edit1->palette();
  grey.setColor(QPalette::Base, palette().color(QPalette::Window));
  Edit1->setPalette(grey);
  Button1 = new QPushButton(QStringLiteral("确定"), this);
  Button1->setGeometry(70, 176, 80, 28);
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("取消"), this);
  Button2->setGeometry(180, 176, 80, 28);
  Timer1 = new ui::VclTimer(this, 2000);
  Timer1->OnTimer = [this] { Timer1Timer(); };
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  FormCreate();
}

void TForm16::FormCreate() { ui::CentreOnScreen(this); }

void TForm16::Button1Click() {
  password::ChangeInput in;
  // held is true only when all three fields convert to GBK; && stops at the first failure. A
  // refusal from CheckChange shows its message and leaves Timer1 unarmed.
  in.held = gbk::FromUnicode(Edit2->text(), &in.oldPassword) && gbk::FromUnicode(Edit3->text(), &in.newPassword) &&
            gbk::FromUnicode(Edit4->text(), &in.confirmation);
  const password::ChangeCheck check = password::CheckChange(in);
  if (!check.ok) {
    ui::MessageBox(this, gbk::ToUnicode(check.message), QStringLiteral("提醒"));
    return;
  }
  // Timer1Timer sends this pair, not the fields as they are when it fires, so edits made during
  // the 2 s wait change nothing.
  pendingOld_ = in.oldPassword;
  pendingNew_ = in.newPassword;
  Timer1->SetEnabled(true);
  if (Form15) Form15->ShowSending(this);
}

void TForm16::Button2Click() { close(); }

// Every close path (cancel, close button, Escape, accept) ends here, so StopWaiting disarms a
// change that has not been sent yet.
void TForm16::done(int r) {
  StopWaiting();
  QDialog::done(r);
}

void TForm16::StopWaiting() {
  Timer1->SetEnabled(false);
  // The sending window stays while one of its own sends is armed.
  if (Form15 && !Form15->Timer1->Enabled() && !Form15->Timer2->Enabled() && !Form15->Timer3->Enabled())
    Form15->CloseSending(nullptr);
}

void TForm16::Timer1Timer() {
  // Disabling first makes the 2000 ms timer fire only once per "确定".
  Timer1->SetEnabled(false);
  SessionSource* session = CurrentSession();
  // With no session the user name is empty and is still sent.
  const std::string user = session ? session->UserName() : std::string();
  const std::string oldPassword = pendingOld_, newPassword = pendingNew_;
  // The dialog and "确定" stay disabled while the request runs, so no second change can start.
  setEnabled(false);
  Button1->setEnabled(false);
  std::string reply;
  try {
    auto send = ChangeRequest;
    ui::RunWhileRepainting([&] { reply = send ? send(user, oldPassword, newPassword) : std::string(); });
  } catch (...) {
    // Any exception from the request becomes requests::kErrorReply, which is then decoded like any
    // reply.
    reply = requests::kErrorReply;
  }
  StopWaiting();

  const password::ChangeReply r = password::DecodeChangeReply(reply);
  if (r.outcome == password::Outcome::Changed && Form1) {
    Form1->Edit2->clear();
    // The blocker stops setChecked from firing the box's own handler; CheckBox1Click is then
    // called once, directly.
    const QSignalBlocker block(Form1->CheckBox1);
    Form1->CheckBox1->setChecked(false);
    Form1->CheckBox1Click();  // stores an empty, not remembered login
  }
  // The box is modal over the window; "确定" stays disabled until it is dismissed.
  setEnabled(true);
  ui::MessageBox(this, gbk::ToUnicode(r.message), gbk::ToUnicode(r.caption));
  Button1->setEnabled(true);
  // Only a Changed outcome goes on to close this dialog, hide the main window if there is one, and
  // raise the login window to log in again.
  if (r.outcome != password::Outcome::Changed) return;
  close();
  if (TForm2* main = LoginMainWindow()) main->hide();
  if (Form1) Form1->ShowOnTop();
}
