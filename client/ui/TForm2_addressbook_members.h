// Members of TForm2 for the address-book page, included inside the class body.
// (No include guard: it is part of the class declaration.)
  void BuildAddressBook();

  // The address book in memory and its file, LinkmanBook/Contacts.xml in the install folder.
  addressbook::Book XMLDocument1;
  static std::string AddressBookFile();

  QLabel* Label12 = nullptr;         // "通讯录联系信息"
  class QTreeWidget* ListView4 = nullptr;  // contacts of the selected node, ten columns
  QPushButton* Button10 = nullptr;   // 新增联系人
  QPushButton* Button17 = nullptr;   // 修改联系人
  QPushButton* Button18 = nullptr;   // 删除联系人 (hidden, disabled)
  QPushButton* Button27 = nullptr;   // 通讯录备份
  QPushButton* Button42 = nullptr;   // 通讯录恢复
  QMenu* PopupMenu3 = nullptr;       // group menu
  QAction* N8 = nullptr;             // 新增分组
  QAction* N9 = nullptr;             // 重命名分组
  QAction* N10 = nullptr;            // 删除分组
  QAction* N11 = nullptr;            // 添加联系人
  QMenu* PopupMenu4 = nullptr;       // contact menu
  QAction* N12 = nullptr;            // 修改联系人
  QAction* N13 = nullptr;            // 删除联系人
  // The save and open dialogs with a class-library filter; true with the chosen path on OK
  // (tests replace them).
  std::function<bool(const QString& filter, QString* path)> SaveDialog1Run;
  std::function<bool(const QString& filter, QString* path)> OpenDialog1Run;

  void AddressTreeBuild();
  void TreeView1Change();
  // An accepted in-place edit of NODE's label with the typed text.
  void TreeView1Edited(class QTreeWidgetItem* node, const QString& typed);
  void TreeView1MouseDown(Qt::MouseButton button);
  void ListView4DblClick();
  void Button10Click();
  void Button17Click();
  void Button18Click();
  void Button27Click();
  void Button42Click();
  void N3Click();
  void N8Click();
  void N9Click();
  void N10Click();
  void N11Click();
  void N12Click();
  void N13Click();

  // What the editors store; each shows its own failure message and returns false.
  bool StoreGroup(const std::string& name);
  bool StoreNewContact(const std::string& contactPath, const std::vector<addressbook::Value>& values);
  bool StoreEditedContact(const std::string& contactPath, const std::vector<addressbook::Value>& values);
