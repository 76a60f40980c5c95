#pragma once
// Connecting window "请稍候": shows the animation while its one-shot timer sends the
// login request, then decodes the reply.
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

#include "animate.h"
#include "vcl_timer.h"

class QCloseEvent;

class TForm3 : public QWidget {
 public:
  explicit TForm3(QWidget* parent = nullptr);

  anim::Animate* Animate1 = nullptr;
  ui::VclTimer* Timer1 = nullptr;  // 2500 ms, started by the login button

  void FormCreate();
  // Loads "picture/books.avi" and starts it; false when the clip cannot be played.
  bool FormShow();
  // FormShow, then shows the window; false (window hidden) when FormShow fails.
  bool ShowConnecting();
  void Timer1Timer();

  // The login request (user name, password in GBK) -> the service's reply; tests replace it.
  static std::function<std::string(const std::string&, const std::string&)> LoginRequest;
  // Builds the number-search city tree when it is empty; false when that fails.
  static std::function<bool()> CityTreeStep;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void StopAndHide();
  // Ends the wait and shows text over the login window, which stays for another try.
  void TellOverLogin(const QString& text, const QString& caption);
};
