#include "TForm21.h"

#include "window_util.h"

TForm21::TForm21(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("查询中，请稍候......"));
  setFixedSize(255, 81);
  ui::CentreOnScreen(this);
}
