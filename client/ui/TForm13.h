#pragma once
// Reply window "短信回复": the received text, the reply and the number replied to. Created
// once and reused, so a reply typed earlier stays until something clears it.
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <string>

class TForm13 : public QDialog {
 public:
  explicit TForm13(QWidget* parent = nullptr);

  QPlainTextEdit* Memo1 = nullptr;  // the received text, read-only
  QPlainTextEdit* Memo2 = nullptr;  // the reply
  QLabel* Label4 = nullptr;         // the number replied to
  QLabel* Label5 = nullptr;         // length hint
  QLabel* Label6 = nullptr;         // fixed note
  QPushButton* Button1 = nullptr;   // "确定"
  QPushButton* Button2 = nullptr;   // "取消"

  void FormCreate();
  void Memo2Change();
  void Button1Click();
  void Button2Click();

  // The reply as GBK with CR LF line ends; false when a character has no GBK form.
  bool ReplyText(std::string* out) const;
};
