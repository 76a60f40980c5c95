#pragma once
// Phrase editor: one phrase in Memo1. Its caption is its mode, set by the caller:
// "增加常用短语" adds to the selected type, "修改常用短语" replaces the selected phrase.
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

#include <string>

class TForm12 : public QDialog {
 public:
  explicit TForm12(QWidget* parent = nullptr);

  static constexpr char kAddMode[] = "增加常用短语";
  static constexpr char kEditMode[] = "修改常用短语";

  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* Button1 = nullptr;  // "确定"
  QPushButton* Button2 = nullptr;  // "取消"

  void FormCreate();
  // The memo takes the focus at every opening, so that typing goes into it at once.
  void FormShow();
  // Edit mode with PHRASE (GBK) in the memo, shown modally; "确定" then replaces PHRASE.
  void OpenForEdit(const std::string& phrase);
  void Button1Click();
  void Button2Click();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  std::string editing_;  // the phrase OpenForEdit opened with
};
