#pragma once
// Notice window "系统公告": the release notice's text and the "以后不再显示" box, whose
// state lives in "Company_Info.ini" (section "showNotic", key "boo").
#include <QCheckBox>
#include <QDialog>
#include <QPlainTextEdit>

#include <string>
#include <vector>

class TForm17 : public QDialog {
 public:
  explicit TForm17(QWidget* parent = nullptr);

  QPlainTextEdit* Memo1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;

  void FormCreate();
  void CheckBox1Click();
  // Appends one memo line (GBK); LF CR pairs inside it are line breaks.
  void AppendMemoLine(const std::string& line);
};
