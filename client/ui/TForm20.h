#pragma once
// Text of a past send; window shell.
#include <QDialog>

class TForm20 : public QDialog {
 public:
  explicit TForm20(QWidget* parent = nullptr);
};
