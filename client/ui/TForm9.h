#pragma once
// Contact editor: the nine values of a contact edited in place, stored as a new or a
// changed contact of the address book.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <string>
#include <vector>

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
  // The value of row I (from 0) as the row holds it.
  QString Value(int i) const;
  void SetValue(int i, const QString& value);
  // GBK values are set exactly, whatever a cell shows of them.
  void SetValueGbk(int i, const std::string& value);

  void FormCreate();
  void ListView1Click();
  void Edit1Exit();
  void Edit1MouseLeave();
  void Button1Click();
  void Button2Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The box's text becomes the value of the row it was opened on.
  void CommitEdit();
  int editedRow_ = -1;
};
