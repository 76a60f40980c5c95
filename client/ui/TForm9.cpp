#include "TForm9.h"

#include "window_util.h"

TForm9::TForm9(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("联系人信息"));
  setFixedSize(400, 330);
  ui::CentreOnScreen(this);
}
