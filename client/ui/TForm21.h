#pragma once
// Query waiting window; window shell.
#include <QDialog>

class TForm21 : public QDialog {
 public:
  explicit TForm21(QWidget* parent = nullptr);
};
