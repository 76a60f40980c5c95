#pragma once
// Sending window; window shell.
#include <QDialog>

class TForm15 : public QDialog {
 public:
  explicit TForm15(QWidget* parent = nullptr);
};
