#include "TForm8.h"

#include "TForm2.h"
#include "forms.h"
#include "gbk.h"
#include "msgbox.h"
#include "recipient_batch.h"
#include "window_util.h"

TForm8::TForm8(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("新增联系人类型"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(300, 130);
  Label1 = new QLabel(QStringLiteral("新增联系人类型："), this);
  Label1->setGeometry(16, 24, 110, 22);
  Edit1 = new QLineEdit(this);
  Edit1->setGeometry(126, 24, 156, 22);
  Button1 = new QPushButton(QStringLiteral("确定"), this);
  Button1->setGeometry(60, 80, 80, 28);
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("取消"), this);
  Button2->setGeometry(160, 80, 80, 28);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  FormCreate();
}

void TForm8::FormCreate() { ui::CentreOnScreen(this); }

void TForm8::Button1Click() {
  std::string name;
  if (!gbk::FromUnicode(Edit1->text(), &name)) {
    ui::ShowMessage(QStringLiteral("分组名称含有无法保存的字符，请修改后再保存"));
    return;
  }
  name = TrimEntry(name);
  // One double-byte character is enough; one single-byte character is not.
  if (name.size() < 2) {
    close();
    return;
  }
  if (Form2 && !Form2->StoreGroup(name)) return;
  close();
}

void TForm8::Button2Click() { close(); }
