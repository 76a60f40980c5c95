#pragma once
// Runs of consecutive recipient numbers.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TForm6 : public QDialog {
 public:
  explicit TForm6(QWidget* parent = nullptr);
  QLineEdit* Edit1 = nullptr;     // start number
  QLineEdit* Edit2 = nullptr;     // count
  QCheckBox* CheckBox1 = nullptr; // 末尾尾数必须是：
  QLineEdit* Edit3 = nullptr;     // fixed last digit
  QPushButton* Button1 = nullptr; // 确定
  QPushButton* Button2 = nullptr; // 取消

  void FormCreate();
  void Button1Click();
  void Button2Click();
  void CheckBox1Click();
  void Edit3Exit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
