#include "TForm16.h"

#include <QLabel>

#include "window_util.h"

TForm16::TForm16(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("修改账户密码"));
  setFixedSize(328, 223);
  const char* labels[] = {"用户账号：", "旧  密  码：", "新  密  码：", "确认密码："};
  QLineEdit** edits[] = {&Edit1, &Edit2, &Edit3, &Edit4};
  for (int i = 0; i < 4; ++i) {
    auto* l = new QLabel(QString::fromUtf8(labels[i]), this);
    l->setGeometry(24, 24 + i * 36, 80, 22);
    *edits[i] = new QLineEdit(this);
    (*edits[i])->setGeometry(110, 24 + i * 36, 180, 22);
    if (i > 0) ui::EchoAsStars(*edits[i]);
  }
  Edit1->setReadOnly(true);
  Button1 = new QPushButton(QStringLiteral("确定"), this);
  Button1->setGeometry(70, 176, 80, 28);
  Button2 = new QPushButton(QStringLiteral("取消"), this);
  Button2->setGeometry(180, 176, 80, 28);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  ui::CentreOnScreen(this);
}
