#pragma once
// Address-book import picker; window shell.
#include <QDialog>

class TForm10 : public QDialog {
 public:
  explicit TForm10(QWidget* parent = nullptr);
};
