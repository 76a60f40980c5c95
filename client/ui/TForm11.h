#pragma once
// New phrase type "新增短语类型": the name in Edit1; "确定" creates the type's file and
// adds it to the main window's type tree.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

class TForm11 : public QDialog {
 public:
  explicit TForm11(QWidget* parent = nullptr);

  QLineEdit* Edit1 = nullptr;
  QPushButton* Button1 = nullptr;  // "确定"
  QPushButton* Button2 = nullptr;  // "取消"

  void FormCreate();
  void Button1Click();
  void Button2Click();
};
