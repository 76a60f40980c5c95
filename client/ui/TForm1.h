#pragma once
// Login window (placeholder until the login window is built).
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

class TForm1 : public QWidget {
 public:
  explicit TForm1(QWidget* parent = nullptr);
  QLineEdit* Edit1 = nullptr;      // user name
  QLineEdit* Edit2 = nullptr;      // password
  QComboBox* ComboBox1 = nullptr;  // line choice
};
