#pragma once
// Password change window; window shell with its fields.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

class TForm16 : public QDialog {
 public:
  explicit TForm16(QWidget* parent = nullptr);
  QLineEdit* Edit1 = nullptr;  // user name, read-only
  QLineEdit* Edit2 = nullptr;  // old password
  QLineEdit* Edit3 = nullptr;  // new password
  QLineEdit* Edit4 = nullptr;  // confirmation
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
};
