// Members of TForm2 for SMS and MMS sending, included inside the class body.
// (No include guard: it is part of the class declaration.)
  void BuildSendControls();

  // "class X*" here declares X at namespace scope: the class header does not include it.

  // SMS tab: the text and its length hint.
  class QPlainTextEdit* Memo1 = nullptr;
  QLabel* Label10 = nullptr;  // "当前长度为0字。"

  // MMS tab: title, its hint and note, the file path, browse and composer buttons.
  QPlainTextEdit* Memo3 = nullptr;
  QLabel* Label31 = nullptr;  // "当前长度为0字。"
  QLabel* Label28 = nullptr;  // "彩信标题（最长为30个字符）"
  QLineEdit* Edit9 = nullptr;       // read-only, filled by the file dialog
  QPushButton* Button34 = nullptr;  // "浏览"
  QPushButton* Button37 = nullptr;  // "制作彩信"
  // The file dialog: the file it last chose (kept even when the choice was refused), and
  // the step that runs it (true with the chosen path on OK; tests replace it).
  QString OpenDialog2FileName;
  std::function<bool(QString*)> OpenDialog2Execute;

  // Received-SMS tab: "回复短信" for the list's row (the list is the records page's).
  QPushButton* Button28 = nullptr;

  void Button15Click();
  void Memo1Change();
  void Button34Click();
  void Memo3Change();
  void Button35Click();
  void Button37Click();
  void Button28Click();
  void ListView7DblClick();
  // A multi-line edit's text as GBK with CR LF line ends; false when GBK cannot hold it.
  static bool MemoText(const class QPlainTextEdit* memo, std::string* out);
