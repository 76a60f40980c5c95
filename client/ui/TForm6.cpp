#include "TForm6.h"

#include "window_util.h"

TForm6::TForm6(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("产生连续接收号码"));
  setFixedSize(300, 190);
  auto* l1 = new QLabel(QStringLiteral("起始号码："), this);
  l1->setGeometry(20, 20, 80, 22);
  Edit1 = new QLineEdit(this);
  Edit1->setGeometry(100, 20, 170, 22);
  Edit1->setMaxLength(11);
  auto* l2 = new QLabel(QStringLiteral("生成个数："), this);
  l2->setGeometry(20, 54, 80, 22);
  Edit2 = new QLineEdit(this);
  Edit2->setGeometry(100, 54, 170, 22);
  Edit2->setMaxLength(4);
  CheckBox1 = new QCheckBox(QStringLiteral("末尾尾数必须是："), this);
  CheckBox1->setGeometry(20, 88, 140, 22);
  Edit3 = new QLineEdit(this);
  Edit3->setGeometry(160, 88, 40, 22);
  Edit3->setMaxLength(1);
  Edit3->setEnabled(false);
  Button1 = new QPushButton(QStringLiteral("确定"), this);
  Button1->setGeometry(60, 140, 80, 28);
  Button2 = new QPushButton(QStringLiteral("取消"), this);
  Button2->setGeometry(160, 140, 80, 28);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
  FormCreate();
}

void TForm6::FormCreate() { ui::CentreOnScreen(this); }
void TForm6::Button1Click() {}
void TForm6::Button2Click() { reject(); }
void TForm6::CheckBox1Click() {}
void TForm6::Edit3Exit() {}
bool TForm6::eventFilter(QObject* watched, QEvent* event) { return QDialog::eventFilter(watched, event); }
