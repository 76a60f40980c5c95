#include "TForm15.h"

#include "window_util.h"

TForm15::TForm15(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("信息发送中，请稍候....."));
  setFixedSize(253, 81);
  ui::CentreOnScreen(this);
}
