#pragma once
// "文字短信内容/彩信标题": the text or title of one past send, read-only.
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

class TForm20 : public QDialog {
 public:
  explicit TForm20(QWidget* parent = nullptr);

  QLabel* Label1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;  // read-only, vertical scroll bar
  QPushButton* Button1 = nullptr;   // "关闭"

  void FormCreate();
  void Button1Click();
};
