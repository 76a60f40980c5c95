#include "TForm8.h"

#include "window_util.h"

TForm8::TForm8(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("新增联系人类型"));
  setFixedSize(300, 130);
  ui::CentreOnScreen(this);
}
