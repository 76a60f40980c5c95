/*
 * Phrase editor dialog whose window title is its mode: kAddMode appends the memo text to the main
 * window's selected phrase file, and kEditMode, set by OpenForEdit, replaces editing_ in that
 * file. "确定" checks that the text can be stored, fits one SMS and, when adding, is not blank, then
 * applies the change. The main window's phrase list is refreshed whatever the outcome.
 */
#include "TForm12.h"

#include <QShowEvent>

#include "TForm2.h"
#include "forms.h"
#include "fun_common.h"
#include "gbk.h"
#include "msgbox.h"
#include "phrases.h"
#include "window_util.h"

TForm12::TForm12(QWidget* parent) : QDialog(parent) {
  // With this title neither mode matches, so "确定" does nothing until a caller sets kAddMode or
  // kEditMode.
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

void TForm12::FormShow() { Memo1->setFocus(Qt::OtherFocusReason); }

void TForm12::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void TForm12::OpenForEdit(const std::string& phrase) {
  setWindowTitle(QString::fromUtf8(kEditMode));
  // Kept in GBK as the text to look for when replacing; exec blocks until the dialog closes.
  editing_ = phrase;
  Memo1->setPlainText(gbk::ToUnicode(phrase));
  exec();
}

// A failure is told and the dialog stays open with the typed text, which is stored nowhere.
void TForm12::Button1Click() {
  const bool add = windowTitle() == QString::fromUtf8(kAddMode);
  // Any other title returns without a message.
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
  // A blank line would be stored that no list shows.
  if (add && !phrases::IsPhrase(text)) {
    ui::ShowMessage(QStringLiteral("短语内容为空，请输入短语"));
    Memo1->setFocus(Qt::OtherFocusReason);
    return;
  }
  std::string path;
  // haveType is false with no main window or no selected phrase file; the change then counts as
  // Failed and the "not found" wording is shown.
  const bool haveType = Form2 && Form2->SelectedPhraseFile(&path);
  QString failure;
  // A file at its size cap takes no more (it would no longer be listed).
  if (add) {
    const phrases::Change c = haveType ? phrases::AddPhrase(path, text) : phrases::Change::Failed;
    if (c == phrases::Change::TooLarge)
      failure = QStringLiteral("增加短语失败，该短语文件已达到1MB的大小上限");
    else if (c != phrases::Change::Done)
      failure = QStringLiteral("增加短语失败，找不到指定文件");
  } else {
    // An empty editing_ also counts as Failed, so an edit never replaces an empty phrase.
    const phrases::Change c =
        haveType && !editing_.empty() ? phrases::ReplacePhrase(path, editing_, text) : phrases::Change::Failed;
    if (c == phrases::Change::TooLarge)
      failure = QStringLiteral("修改短语失败，该短语文件已达到1MB的大小上限");
    else if (c == phrases::Change::NotFound)
      failure = QStringLiteral("修改短语失败，原短语已不在短语文件中（文件可能已被其他程序修改），修改的内容没有保存");
    else if (c != phrases::Change::Done)
      failure = QStringLiteral("修改短语失败，找不到phrase文件夹，请创建该文件夹");
  }
  if (!failure.isEmpty()) ui::ShowMessage(failure);
  // Refreshed even after a failure, so the list shows the file as it now is.
  if (Form2) Form2->TreeView2Change();
  if (!failure.isEmpty()) return;
  close();
}

void TForm12::Button2Click() { close(); }
