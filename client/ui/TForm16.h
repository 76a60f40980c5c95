#pragma once
// Password change "修改账户密码": checks the three fields, shows the sending window as its
// waiting window and sends the change 2 seconds later from Timer1. A change that
// succeeds forgets the remembered login and sends the user back to the login window.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <string>

#include "vcl_timer.h"

class TForm16 : public QDialog {
 public:
  explicit TForm16(QWidget* parent = nullptr);
  QLineEdit* Edit1 = nullptr;  // user name, read-only
  QLineEdit* Edit2 = nullptr;  // old password
  QLineEdit* Edit3 = nullptr;  // new password
  QLineEdit* Edit4 = nullptr;  // confirmation
  QPushButton* Button1 = nullptr;  // "确定"
  QPushButton* Button2 = nullptr;  // "取消"
  ui::VclTimer* Timer1 = nullptr;  // 2000 ms, armed by "确定"

  void FormCreate();
  void Button1Click();
  void Button2Click();
  void Timer1Timer();

  // The request (user, old password, new password; GBK) -> the service's reply. It runs
  // on a worker thread. Tests replace it.
  static std::function<std::string(const std::string&, const std::string&, const std::string&)> ChangeRequest;

 protected:
  // Every way the window closes ends a change that has not been sent yet.
  void done(int r) override;

 private:
  void StopWaiting();
  // The passwords as checked at "确定" (GBK); the timer sends these.
  std::string pendingOld_, pendingNew_;
};
