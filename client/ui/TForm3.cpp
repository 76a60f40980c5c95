/*
 * Runs the login wait. The window plays a clip, and when its 2500 ms timer fires it reads the user
 * name and password from Form1, calls LoginRequest while the UI keeps repainting, and decodes the
 * reply. A connected reply hides Form1 and fills the main window's status labels. Wrong-password,
 * disabled and unknown replies end the wait and report over the login window, and a failed reply
 * reports and then closes Form1. ShowConnecting must succeed for the window to appear, and closing
 * the window stops the timer.
 */
#include "TForm3.h"

#include <QCloseEvent>

#include "TForm1.h"
#include "TForm2.h"
#include "forms.h"
#include "gbk.h"
#include "login_logic.h"
#include "msgbox.h"
#include "requests.h"
#include "wait.h"
#include "window_util.h"

std::function<std::string(const std::string&, const std::string&)> TForm3::LoginRequest =
    [](const std::string& user, const std::string& password) {
      return requests::Get_balance(user, password);
    };
// Empty by default, in which case the city tree step is skipped after a connect.
std::function<bool()> TForm3::CityTreeStep;

TForm3::TForm3(QWidget* parent) : QWidget(parent) {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("请稍候"));
  setFixedSize(295, 105);
  Animate1 = new anim::Animate(this);
  Animate1->setGeometry(0, 0, 295, 105);
  Timer1 = new ui::VclTimer(this, 2500);
  Timer1->OnTimer = [this] { Timer1Timer(); };
  FormCreate();
}

void TForm3::FormCreate() { ui::CentreOnScreen(this); }

bool TForm3::FormShow() {
  if (!Animate1->Open(TForm1::InstallFolder() + QStringLiteral("/picture/books.avi"))) return false;
  return Animate1->SetActive(true);
}

bool TForm3::ShowConnecting() {
  // A clip that cannot play leaves the window hidden rather than shown empty.
  if (!FormShow()) {
    hide();
    return false;
  }
  // Above the login window, with the focus, while the request waits.
  ui::StandOver(this, ui::ShownWindow(Form1));
  show();
  raise();
  activateWindow();
  return true;
}

void TForm3::closeEvent(QCloseEvent* e) {
  Timer1->SetEnabled(false);
  Animate1->Stop();
  QWidget::closeEvent(e);
}

void TForm3::StopAndHide() {
  Animate1->Stop();
  hide();
}

void TForm3::Timer1Timer() {
  // Disabled first, so each start of the timer gives exactly one request.
  Timer1->SetEnabled(false);
  if (!Form1) return;
  const QString userText = Form1->Edit1->text();
  const std::string user = gbk::FromUnicodeOrEmpty(userText);
  const std::string password = gbk::FromUnicodeOrEmpty(Form1->Edit2->text());

  std::string reply;
  try {
    // A missing LoginRequest yields an empty reply, and any exception becomes kErrorReply; both
    // are then decoded like a real reply.
    ui::RunWhileRepainting([&] { reply = LoginRequest ? LoginRequest(user, password) : std::string(); });
  } catch (...) {
    reply = requests::kErrorReply;
  }

  const LoginReply r = DecodeLoginReply(reply);
  const QString caption = QStringLiteral("提醒");
  switch (r.code) {
    case LoginCode::Connected: {
      // Every change of the window state comes before the steps that can fail.
      Form1->hide();
      if (TForm2* main = LoginMainWindow()) {
        main->show();
        // Only the first image is used, and only when the list holds one.
        if (!main->ImageList1.isEmpty()) main->Image1->setPixmap(main->ImageList1[0]);
        main->Label3->setText(QStringLiteral("已连接服务器"));
        ui::SetShownText(main->Label4, QStringLiteral("剩余短信") + gbk::ToUnicode(r.balance) +
                                           QStringLiteral("条"));
        ui::SetShownText(main->Label5, QStringLiteral("用户：") + userText);
        main->Label6->setText(QStringLiteral("3"));
      }
      StopAndHide();
      // Runs after the wait window is hidden; its failure is reported over the main window.
      if (CityTreeStep && !CityTreeStep())
        ui::MessageBox(LoginMainWindow(), QStringLiteral("程序文件丢失，请重新安装"), caption);
      break;
    }
    case LoginCode::WrongPassword:
      TellOverLogin(QStringLiteral("您输入的用户名或者密码错误，请重新输入"), caption);
      break;
    case LoginCode::Disabled:
      TellOverLogin(QStringLiteral("该帐户被停用"), caption);
      break;
    case LoginCode::Failed:
      StopAndHide();
      ui::MessageBox(Form1, gbk::ToUnicode(r.message), caption);
      Form1->close();  // refused: hides it and shows the main window offline
      break;
    case LoginCode::Unknown:
      // No rule for this reply: the wait ends and the login window stays for another try.
      TellOverLogin(gbk::ToUnicode(r.message), caption);
      break;
  }
}

void TForm3::TellOverLogin(const QString& text, const QString& caption) {
  StopAndHide();
  // Over the login window, which then takes the keys again, above the main window.
  ui::MessageBox(Form1, text, caption);
  if (Form1) Form1->ShowOnTop();
}
