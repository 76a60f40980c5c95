#pragma once
// Address-book picker: the group tree and contact list read from the file into a
// document of its own; the chosen contacts' numbers go into the active send tab's list.
#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>

#include "address_book.h"

class QShowEvent;

class TForm10 : public QDialog {
 public:
  explicit TForm10(QWidget* parent = nullptr);
  QTreeWidget* TreeView1 = nullptr;  // labels not editable
  QTreeWidget* ListView1 = nullptr;  // contacts of the selected node, several selectable
  QPushButton* Button1 = nullptr;    // 全选
  QPushButton* Button2 = nullptr;    // 取消选择
  QPushButton* Button3 = nullptr;    // 导入
  QPushButton* Button4 = nullptr;    // 返回
  addressbook::Book XMLDocument1;

  void FormCreate();
  void FormShow();
  void TreeView1Change();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();

 protected:
  void showEvent(QShowEvent* e) override;
};
