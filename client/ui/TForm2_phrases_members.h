// Members of TForm2 for the phrase library, included inside the class body.
// (No include guard: it is part of the class declaration.)
  void BuildPhraseControls();

  // Phrases tab: the type tree with "++" and "--", the phrase list and its buttons.
  QTreeWidget* TreeView2 = nullptr;
  QPushButton* Button19 = nullptr;  // "++"
  QPushButton* Button20 = nullptr;  // "--"
  class QTableWidget* ListView5 = nullptr;
  QPushButton* Button21 = nullptr;  // "增加短语"
  QPushButton* Button22 = nullptr;  // "修改短语"
  QPushButton* Button23 = nullptr;  // "删除短语"
  // SMS tab: "插入短语".
  QPushButton* Button14 = nullptr;

  // The phrase folder, ending in "/" (UTF-8).
  static std::string PhraseFolder();
  void LoadPhraseTypes(const std::string& folder);
  void LoadFirstPhraseList();
  // The path of the file the selected type was listed from; false when none is selected.
  bool SelectedPhraseFile(std::string* path) const;
  // The selected row's phrase (GBK, as in the file); false without a selected row.
  bool SelectedPhrase(std::string* phrase) const;
  // Whether a type node's trimmed text equals name (UTF-8).
  bool HasPhraseType(const std::string& name) const;
  // A new last root node for the type, listed from FILE (name + ".txt" when empty).
  void AddPhraseTypeNode(const std::string& name, const std::string& file = std::string());

  void TabSheet5Show();
  void TreeView2Change();
  void Button14Click();
  void Button19Click();
  void Button20Click();
  void Button21Click();
  void Button22Click();
  void Button23Click();
  void ListView5DblClick();
  // The editor in edit mode with the selected row's phrase; without one, noRow is shown.
  void EditSelectedPhrase(const QString& noRow, const QString& caption);

  bool phraseQuiet_ = false;  // while the tab is being shown, read failures are ignored
