#pragma once
// Connecting window "请稍候" (placeholder until the login window is built).
#include <QWidget>

class TForm3 : public QWidget {
 public:
  explicit TForm3(QWidget* parent = nullptr);
};
