#pragma once
// Reply window; window shell.
#include <QDialog>

class TForm13 : public QDialog {
 public:
  explicit TForm13(QWidget* parent = nullptr);
};
