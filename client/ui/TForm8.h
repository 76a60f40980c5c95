#pragma once
// Group editor: adds a group under the address-book tree's selected node.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TForm8 : public QDialog {
 public:
  explicit TForm8(QWidget* parent = nullptr);
  QLabel* Label1 = nullptr;        // "新增联系人类型："
  QLineEdit* Edit1 = nullptr;      // the name; keeps its text between openings
  QPushButton* Button1 = nullptr;  // 确定
  QPushButton* Button2 = nullptr;  // 取消

  void FormCreate();
  void Button1Click();
  void Button2Click();
};
