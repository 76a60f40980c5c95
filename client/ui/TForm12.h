#pragma once
// Phrase editor (its caller sets the caption); window shell.
#include <QDialog>

class TForm12 : public QDialog {
 public:
  explicit TForm12(QWidget* parent = nullptr);
};
