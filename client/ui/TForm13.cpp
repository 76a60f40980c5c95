#include "TForm13.h"

#include "window_util.h"

TForm13::TForm13(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("短信回复"));
  setFixedSize(420, 330);
  ui::CentreOnScreen(this);
}
