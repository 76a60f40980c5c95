#include "TForm11.h"

#include <QLabel>

#include "TForm2.h"
#include "forms.h"
#include "msgbox.h"
#include "phrases.h"
#include "recipient_batch.h"
#include "window_util.h"

TForm11::TForm11(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("新增短语类型"));
  setFixedSize(300, 130);
  auto* label = new QLabel(QStringLiteral("短语类型："), this);
  label->setGeometry(20, 28, 70, 22);
  Edit1 = new QLineEdit(this);
  Edit1->setGeometry(92, 28, 186, 22);
  Button1 = new QPushButton(QStringLiteral("确定"), this);
  Button1->setGeometry(60, 80, 80, 28);
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("取消"), this);
  Button2->setGeometry(160, 80, 80, 28);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  FormCreate();
}

void TForm11::FormCreate() { ui::CentreOnScreen(this); }

void TForm11::Button1Click() {
  const QString caption = QStringLiteral("提醒");
  const std::string name = TrimEntry(Edit1->text().toStdString());
  switch (phrases::CheckTypeName(name)) {
    case phrases::NameCheck::Empty:
      ui::MessageBox(this, QStringLiteral("短语类型名字不能为空！"), caption);
      return;
    case phrases::NameCheck::Unsafe:
      ui::MessageBox(this, QStringLiteral("短语类型名字不能含有“/”、“\\”、“.”或控制字符，请修改。"), caption);
      return;
    case phrases::NameCheck::Ok:
      break;
  }
  if (!Form2) return;
  if (Form2->HasPhraseType(name)) {
    ui::MessageBox(this, QStringLiteral("短语类型名字不能重复，请修改。"), caption);
    return;
  }
  std::string error;
  if (!phrases::CreateType(TForm2::PhraseFolder(), name, &error)) {
    ui::ShowGeneralError(QStringLiteral("无法创建短语文件：") + QString::fromLocal8Bit(error));
    return;
  }
  Form2->AddPhraseTypeNode(name);
  close();
}

void TForm11::Button2Click() { close(); }
