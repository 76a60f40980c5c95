#include "TForm12.h"

#include "TForm2.h"
#include "forms.h"
#include "fun_common.h"
#include "gbk.h"
#include "msgbox.h"
#include "phrases.h"
#include "window_util.h"

TForm12::TForm12(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("常用短语"));  // no mode until a caller sets one
  setFixedSize(360, 220);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setGeometry(12, 12, 336, 150);
  Button1 = new QPushButton(QStringLiteral("确定"), this);
  Button1->setGeometry(84, 176, 80, 28);
  Button2 = new QPushButton(QStringLiteral("取消"), this);
  Button2->setGeometry(196, 176, 80, 28);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  FormCreate();
}

void TForm12::FormCreate() { ui::CentreOnScreen(this); }

void TForm12::OpenForEdit(const std::string& phrase) {
  setWindowTitle(QString::fromUtf8(kEditMode));
  Memo1->setPlainText(gbk::ToUnicode(phrase));
  exec();
}

void TForm12::Button1Click() {
  const bool add = windowTitle() == QString::fromUtf8(kAddMode);
  if (!add && windowTitle() != QString::fromUtf8(kEditMode)) return;
  std::string text;
  if (!TForm2::MemoText(Memo1, &text)) {
    ui::ShowMessage(QStringLiteral("短语内容含有无法保存的字符，请修改"));
    return;
  }
  if (!FitsOneSms(text)) {
    ui::ShowMessage(QStringLiteral("短信短语字数不能超过70个字"));
    return;
  }
  std::string path, phrase;
  const bool haveType = Form2 && Form2->SelectedPhraseFile(&path);
  // A file at its size cap takes no more (it would no longer be listed).
  if (add) {
    const phrases::Change c = haveType ? phrases::AddPhrase(path, text) : phrases::Change::Failed;
    if (c == phrases::Change::TooLarge)
      ui::ShowMessage(QStringLiteral("增加短语失败，该短语文件已达到1MB的大小上限"));
    else if (c != phrases::Change::Done)
      ui::ShowMessage(QStringLiteral("增加短语失败，找不到指定文件"));
  } else {
    const phrases::Change c = haveType && Form2->SelectedPhrase(&phrase) ? phrases::ReplacePhrase(path, phrase, text)
                                                                        : phrases::Change::Failed;
    if (c == phrases::Change::TooLarge)
      ui::ShowMessage(QStringLiteral("修改短语失败，该短语文件已达到1MB的大小上限"));
    else if (c != phrases::Change::Done)
      ui::ShowMessage(QStringLiteral("修改短语失败，找不到phrase文件夹，请创建该文件夹"));
  }
  if (Form2) Form2->TreeView2Change();
  close();
}

void TForm12::Button2Click() { close(); }
