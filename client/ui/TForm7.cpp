#include "TForm7.h"

#include "window_util.h"

TForm7::TForm7(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("从短信库中插入短语"));
  setFixedSize(480, 360);
  ui::CentreOnScreen(this);
}
