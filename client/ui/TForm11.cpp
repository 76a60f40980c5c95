#include "TForm11.h"

#include "window_util.h"

TForm11::TForm11(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("新增短语类型"));
  setFixedSize(300, 130);
  ui::CentreOnScreen(this);
}
