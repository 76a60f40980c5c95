#include "TForm20.h"

#include "window_util.h"

TForm20::TForm20(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("文字短信内容/彩信标题"));
  setFixedSize(332, 207);
  ui::CentreOnScreen(this);
}
