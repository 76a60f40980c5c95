#pragma once
// Contact editor: the nine values of a contact edited in place, stored as a new or a
// changed contact of the address book.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <optional>
#include <string>
#include <vector>

#include "address_book.h"

class TForm9 : public QDialog {
 public:
  explicit TForm9(QWidget* parent = nullptr);
  QLabel* Label1 = nullptr;         // "单击内容可修改"
  QLabel* Label2 = nullptr;         // hidden: the ContactPath
  QTreeWidget* ListView1 = nullptr; // "名称" and "内容", nine rows
  QLineEdit* Edit1 = nullptr;       // hidden in-place edit box
  QPushButton* Button1 = nullptr;   // 确定
  QPushButton* Button2 = nullptr;   // 取消

  static constexpr int kRows = 9;
  // The value of row I (from 0) as the row holds it, whatever its cell shows of it.
  QString Value(int i) const;
  // A value as typed.
  void SetValue(int i, const QString& value);
  // A stored value of the address book (UTF-8): while the row keeps it, it is stored back
  // byte for byte.
  void SetStoredValue(int i, const std::string& stored);
  // The nine values for the store: kept where the row still holds its stored value, else
  // typed (GBK, trimmed). False, with the message shown, when a changed row holds a
  // character GBK cannot hold.
  bool StoreValues(std::vector<addressbook::Value>* values);

  void FormCreate();
  void ListView1Click();
  void Edit1Exit();
  void Edit1MouseLeave();
  void Button1Click();
  void Button2Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Return ends the edit in a cell; only a focused button takes it.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The box's text becomes the value of the row it was opened on.
  void CommitEdit();
  int editedRow_ = -1;
  QString opened_;  // the box's text when it was opened
  std::optional<std::string> stored_[kRows];
};
