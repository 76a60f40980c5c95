// Members of TForm2 for the number-search page, included inside the class body.
// (No include guard: it is part of the class declaration.)
  void BuildLookup();

  class QLineEdit* Edit2 = nullptr;  // mobile number, at most 11 characters
  QPushButton* Button24 = nullptr;   // 查询
  QLineEdit* Edit3 = nullptr;        // area code, at most 4 characters
  QPushButton* Button25 = nullptr;   // 查询
  QLineEdit* Edit4 = nullptr;        // 省份
  QLineEdit* Edit5 = nullptr;        // 城市
  QLineEdit* Edit6 = nullptr;        // 卡型
  QLineEdit* Edit7 = nullptr;        // 长途区号
  class QRadioButton* RadioButton1 = nullptr;  // 所有号码
  QRadioButton* RadioButton2 = nullptr;        // 移动号码
  QRadioButton* RadioButton3 = nullptr;        // 联通号码
  QRadioButton* RadioButton4 = nullptr;        // 电信号码
  QTreeWidget* TreeView3 = nullptr;            // provinces and their cities
  class QListWidget* ListView6 = nullptr;      // the city's segments
  QLabel* Label20 = nullptr;                   // totals
  // "CityInfo.dat" beside the executable (tests point it elsewhere).
  std::string CityInfoFile;

  // Opens the number database ADOConnection1 on PATH; a failure is told in Chinese, and
  // every look-up then says so.
  void OpenNumberDb(const std::string& path);
  // Builds TreeView3 from CityInfoFile; false when the file cannot be read.
  bool Treev3_Initialization();
  // Key handlers of Edit2 and Edit3; true when the key is dropped.
  bool Edit2KeyPress(const QKeyEvent* e);
  bool Edit3KeyPress(const QKeyEvent* e);
  void Button24Click();
  void Button25Click();
  void TreeView3Change(class QTreeWidgetItem* node);
  void RadioButton1Click();
  void RadioButton2Click();
  void RadioButton3Click();
  void RadioButton4Click();
