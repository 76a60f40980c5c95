#include "TForm1.h"

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  Edit1 = new QLineEdit(this);
  Edit2 = new QLineEdit(this);
  ComboBox1 = new QComboBox(this);
}
