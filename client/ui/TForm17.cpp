#include "TForm17.h"

TForm17::TForm17(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("系统公告"));
}
