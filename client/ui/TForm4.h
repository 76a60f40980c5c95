#pragma once
// Typed recipient numbers, one per line.
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

class TForm4 : public QDialog {
 public:
  explicit TForm4(QWidget* parent = nullptr);
  QPlainTextEdit* Memo1 = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* Button1 = nullptr;  // 确定
  QPushButton* Button2 = nullptr;  // 取消

  void FormCreate();
  // Every show puts the focus in the memo, so typing starts there.
  void FormShow();
  void Button1Click();
  void Button2Click();

 protected:
  void showEvent(QShowEvent* e) override;
};
