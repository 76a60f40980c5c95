#pragma once
// New phrase type; window shell.
#include <QDialog>

class TForm11 : public QDialog {
 public:
  explicit TForm11(QWidget* parent = nullptr);
};
