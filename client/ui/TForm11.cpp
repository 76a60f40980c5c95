/*
 * Dialog that creates a phrase type: the trimmed name from Edit1 is checked, a file is created for
 * it in the phrase folder, and only then does the main window add a node for it.
 */
#include "TForm11.h"

#include "TForm2.h"
#include "forms.h"
#include "msgbox.h"
#include "name_dialog.h"
#include "phrases.h"
#include "recipient_batch.h"
#include "window_util.h"

TForm11::TForm11(QWidget* parent) : QDialog(parent) {
  const NameDialogParts p = BuildNameDialog(this, QStringLiteral("新增短语类型"), QStringLiteral("短语类型："), 76,
                                            [this] { Button1Click(); }, [this] { Button2Click(); });
  Edit1 = p.edit;
  Button1 = p.ok;
  Button2 = p.cancel;
  FormCreate();
}

void TForm11::FormCreate() { ui::CentreOnScreen(this); }

void TForm11::Button1Click() {
  const QString caption = QStringLiteral("提醒");
  const std::string name = TrimEntry(Edit1->text().toStdString());
  // The checks run in order: empty name, unsafe characters, a name already in the main window,
  // then file creation; each failure shows a message and leaves the dialog open with the name for
  // correction.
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
  // Without a main window nothing is created and the dialog stays open.
  if (!Form2) return;
  if (Form2->HasPhraseType(name)) {
    ui::MessageBox(this, QStringLiteral("短语类型名字不能重复，请修改。"), caption);
    return;
  }
  std::string error;
  switch (phrases::CreateType(TForm2::PhraseFolder(), name, &error)) {
    // A file of that name exists already but is not a usable phrase file, so it is neither reused
    // nor overwritten.
    case phrases::Create::Unusable:
      ui::MessageBox(this,
                     QStringLiteral("短语文件“%1.txt”已存在，但不是可用的短语文件（不是普通文件，或超过1MB），请换一个名字。")
                         .arg(QString::fromStdString(name)),
                     caption);
      return;
    case phrases::Create::Failed:
      ui::ShowGeneralError(QStringLiteral("无法创建短语文件：") + QString::fromLocal8Bit(error));
      return;
    case phrases::Create::Done:
      break;
  }
  // Reached only after the file exists, so the tree never shows a type without a file.
  Form2->AddPhraseTypeNode(name);
  close();
}

void TForm11::Button2Click() { close(); }
