#pragma once
// Group editor; window shell.
#include <QDialog>

class TForm8 : public QDialog {
 public:
  explicit TForm8(QWidget* parent = nullptr);
};
