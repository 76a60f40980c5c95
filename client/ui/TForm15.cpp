/*
 * Small animated window shown while a request runs. Each of three timers carries one job: Timer1
 * an SMS to the SMS tab's list, Timer2 an MMS read from a file, Timer3 a reply from TForm13. A
 * caller fills the matching Pending fields and enables the timer. Each handler disables its timer,
 * builds the request, waits for it through ui::WaitForReply and passes the decoded reply to
 * Outcome. Outcome updates the balance label on success, hides the window once no other timer is
 * armed, and tells the result.
 */
#include "TForm15.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QShowEvent>

#include "TForm1.h"
#include "TForm13.h"
#include "TForm2.h"
#include "forms.h"
#include "gbk.h"
#include "msgbox.h"
#include "recipient_model.h"
#include "request_wait.h"
#include "requests.h"
#include "session.h"
#include "wait.h"
#include "window_util.h"

namespace {

// Over the window the job came from, when it is still shown, else over the main window.
void Tell(QWidget* over, const std::string& gbkText) {
  // Falls back to the main window when over is null or hidden.
  ui::MessageBox(over && over->isVisible() ? over : static_cast<QWidget*>(Form2), gbk::ToUnicode(gbkText),
                 QStringLiteral("提示"));
}

}  // namespace

// Replaceable send step; each handler copies it before the wait and uses an empty reply when it is
// empty.
std::function<std::string(const std::string&, const std::string&, const std::string&, const std::string&)>
    TForm15::SmsRequest = [](const std::string& user, const std::string& password,
                             const std::string& numbers, const std::string& content) {
      return requests::SendMessage(user, password, numbers, content);
    };

std::function<std::string(const std::string&, const std::string&, const std::string&, const std::string&,
                          const std::string&, const std::string&)>
    TForm15::MmsRequest = requests::SendMmsData;

TForm15::TForm15(QWidget* parent) : QWidget(parent) {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("信息发送中，请稍候....."));
  setFixedSize(253, 81);
  Animate1 = new anim::Animate(this);
  Animate1->setGeometry(0, 0, 252, 80);
  Timer1 = new ui::VclTimer(this, 3000);
  Timer2 = new ui::VclTimer(this, 3000);
  Timer3 = new ui::VclTimer(this, 3000);
  Timer1->OnTimer = [this] { Timer1Timer(); };
  Timer2->OnTimer = [this] { Timer2Timer(); };
  Timer3->OnTimer = [this] { Timer3Timer(); };
  FormCreate();
}

void TForm15::FormCreate() { ui::CentreOnScreen(this); }

void TForm15::FormShow() {
  if (Animate1->Open(TForm1::InstallFolder() + QStringLiteral("/picture/SendSer.avi")))
    Animate1->SetActive(true);
}

void TForm15::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void TForm15::closeEvent(QCloseEvent* e) {
  // The animation stops whenever the window is closed.
  Animate1->Stop();
  QWidget::closeEvent(e);
}

void TForm15::ShowSending(QWidget* over) {
  // Stands over that window, so that a click there while the request waits leaves it on top.
  if (!isVisible()) ui::StandOver(this, ui::ShownWindow(over));
  show();
  raise();
}

void TForm15::CloseSending(ui::VclTimer* timer) {
  if (timer) timer->SetEnabled(false);
  // Another job armed behind this one still waits behind the window.
  for (ui::VclTimer* other : {Timer1, Timer2, Timer3})
    if (other != timer && other->Enabled()) return;
  Animate1->Stop();
  Animate1->SetActive(false);
  hide();
}

void TForm15::Outcome(ui::VclTimer* timer, const sending::ReplyOutcome& r, QWidget* over) {
  // An undecodable reply closes the window without any message.
  if (!r.known) {
    CloseSending(timer);
    return;
  }
  // The balance label changes only on success.
  if (r.success && Form2)
    ui::SetShownText(Form2->Label4, QStringLiteral("剩余短信") + gbk::ToUnicode(r.balance) + QStringLiteral("条"));
  // The window is closed, unless another job waits, before the message box opens.
  CloseSending(timer);
  Tell(over, r.message);
}

void TForm15::Timer1Timer() {
  // Disabled first, so each arming sends once.
  Timer1->SetEnabled(false);
  if (!Form2) return;
  const RecipientList& list = Form2->SmsControls().Model->List();
  // An empty list sends nothing and tells the user over the main window.
  if (list.Empty()) {
    CloseSending(Timer1);
    Tell(Form2, sending::Text("要发送的号码为空，请添加发送号码"));
    return;
  }
  // The job and the send step are copied before the wait; the request uses these copies.
  const sending::SmsJob job = PendingSms;
  const std::string numbers = sending::NumberField(list.Entries(), job.verifyOn, job.verifyText);
  auto send = SmsRequest;
  const std::string reply = ui::WaitForReply([&] {
    // SendParts calls the lambda once per content part and builds the reply that is decoded below.
    return sending::SendParts(job.contents, [&](const std::string& content) {
      return send ? send(SessionUserName(), SessionPassword(), numbers, content) : std::string();
    });
  });
  Outcome(Timer1, sending::DecodeSmsReply(reply), Form2);
}

void TForm15::Timer2Timer() {
  Timer2->SetEnabled(false);
  if (!Form2) return;
  const RecipientList& list = Form2->MmsControls().Model->List();
  if (list.Empty()) {
    CloseSending(Timer2);
    Tell(Form2, sending::Text("要发送彩信的号码为空，请添加发送号码"));
    return;
  }
  const sending::MmsJob job = PendingMms;
  const std::string numbers = sending::NumberField(list.Entries(), job.verifyOn, job.verifyText);
  std::string data;
  // A file that is too large or unreadable ends the job before any request is sent.
  switch (sending::ReadMmsFile(job.path, &data)) {
    case sending::FileRead::Ok:
      break;
    case sending::FileRead::TooLarge:
      CloseSending(Timer2);
      Tell(Form2, sending::Text("彩信文件文件过大！"));
      return;
    case sending::FileRead::Unreadable:
      CloseSending(Timer2);
      Tell(Form2, sending::Text("彩信文件路径地址不正确"));
      return;
  }
  auto send = MmsRequest;
  const std::string reply = ui::WaitForReply([&] {
    return send ? send(SessionUserName(), SessionPassword(), numbers, job.title, job.path, data) : std::string();
  });
  Outcome(Timer2, sending::DecodeMmsReply(reply), Form2);
}

void TForm15::Timer3Timer() {
  Timer3->SetEnabled(false);
  const std::string number = PendingReplyNumber;
  const std::string content = PendingReplyContent;
  auto send = SmsRequest;
  const std::string reply = ui::WaitForReply([&] {
    return send ? send(SessionUserName(), SessionPassword(), number, content) : std::string();
  });
  // The reply window stays under the outcome until it is closed.
  Outcome(Timer3, sending::DecodeSmsReply(reply), Form13);
  // Closed only after the outcome has been told over it.
  if (Form13) Form13->close();
}
