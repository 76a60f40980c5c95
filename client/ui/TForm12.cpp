#include "TForm12.h"

#include "window_util.h"

TForm12::TForm12(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("常用短语"));
  setFixedSize(360, 220);
  ui::CentreOnScreen(this);
}
