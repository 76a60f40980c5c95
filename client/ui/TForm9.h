#pragma once
// Contact editor; window shell.
#include <QDialog>

class TForm9 : public QDialog {
 public:
  explicit TForm9(QWidget* parent = nullptr);
};
