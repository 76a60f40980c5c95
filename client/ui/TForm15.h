#pragma once
// Sending window "信息发送中，请稍候.....": non-modal, with its animation and three one-shot
// timers of 3000 ms: Timer1 sends the SMS of the SMS tab, Timer2 the MMS of the MMS tab,
// Timer3 the reply to one received SMS. The send buttons leave what the user confirmed
// in the pending jobs below; the timers send exactly that.
#include <QWidget>

#include <functional>
#include <string>

#include "animate.h"
#include "send_logic.h"
#include "vcl_timer.h"

class TForm15 : public QWidget {
 public:
  explicit TForm15(QWidget* parent = nullptr);

  anim::Animate* Animate1 = nullptr;  // 252 x 80
  ui::VclTimer* Timer1 = nullptr;     // SMS
  ui::VclTimer* Timer2 = nullptr;     // MMS
  ui::VclTimer* Timer3 = nullptr;     // reply

  void FormCreate();
  // Loads "picture/SendSer.avi" and starts it; a clip that cannot be read is ignored.
  void FormShow();
  void Timer1Timer();
  void Timer2Timer();
  void Timer3Timer();

  // Shows the window (animation running), non-modal, standing over the window the send
  // came from (over) while it waits.
  void ShowSending(QWidget* over);
  // Disables TIMER; then, unless another of the window's jobs is still armed, stops and
  // rewinds the animation, deactivates it and hides the window.
  void CloseSending(ui::VclTimer* timer);

  // Confirmed at the send buttons.
  sending::SmsJob PendingSms;
  sending::MmsJob PendingMms;
  std::string PendingReplyNumber;   // GBK
  std::string PendingReplyContent;  // GBK, line breaks kept

  // The requests (user, password, numbers, content or title; GBK) -> the service's reply.
  // They run on a worker thread. Tests replace them.
  static std::function<std::string(const std::string&, const std::string&, const std::string&,
                                   const std::string&)>
      SmsRequest;
  // The MMS request also gets the file path and the bytes read for the upload.
  static std::function<std::string(const std::string&, const std::string&, const std::string&,
                                   const std::string&, const std::string&, const std::string&)>
      MmsRequest;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  // Shows the outcome of a reply over the window the send came from (the main window when
  // that is gone); "7" first sets the balance text.
  void Outcome(ui::VclTimer* timer, const sending::ReplyOutcome& r, QWidget* over);
};
