#include "TForm3.h"

TForm3::TForm3(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("请稍候"));
}
