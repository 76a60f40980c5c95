// Members of TForm2 for the skin menu, included inside the class body.
// (No include guard: it is part of the class declaration.)
  void BuildSkinMenu();

  // PopupMenu5's items, one per skin but the one only a setting chooses.
  QAction* N14 = nullptr;     // 蓝色经典
  QAction* N15 = nullptr;     // 暗蓝空间
  QAction* N16 = nullptr;     // 黑蓝浮雕
  QAction* N17 = nullptr;     // 黑夜绿光
  QAction* N18 = nullptr;     // 黄色玛瑙
  QAction* N19 = nullptr;     // 黄沙万里
  QAction* N22 = nullptr;     // 灰色金属
  QAction* N23 = nullptr;     // 灰色铅笔
  QAction* N24 = nullptr;     // 交相辉映
  QAction* Vista1 = nullptr;  // 经典Vista
  QAction* N25 = nullptr;     // 蓝色回忆
  QAction* N26 = nullptr;     // 蓝色天空
  QAction* N27 = nullptr;     // 绿波荡漾
  QAction* N28 = nullptr;     // 绿草如茵
  QAction* N29 = nullptr;     // 青蓝极光
  QAction* N31 = nullptr;     // 秋雨绵绵
  QAction* N32 = nullptr;     // 瑞气祥云
  QAction* N34 = nullptr;     // 雨后彩虹
  QAction* N35 = nullptr;     // 紫色荧光

  // One handler per skin: saves the choice, then loads the skin.
  void N14Click();
  void N15Click();
  void N16Click();
  void N17Click();
  void N18Click();
  void N19Click();
  void N22Click();
  void N23Click();
  void N24Click();
  void Vista1Click();
  void N25Click();
  void N26Click();
  void N27Click();
  void N28Click();
  void N29Click();
  void N30Click();  // 清新海风: no menu item calls it
  void N31Click();
  void N32Click();
  void N34Click();
  void N35Click();
  void ChooseSkin(int n);
