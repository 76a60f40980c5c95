// The skin menu of "更换风格": one item per skin; each saves the choice, then loads it.
#include <QMenu>

#include "TForm1.h"
#include "TForm2.h"
#include "company_ini.h"
#include "gbk.h"
#include "skin_engine.h"
#include "skins.h"
#include "window_util.h"

// Adds one PopupMenu5 item per entry of skins::MenuOrder: item i shows skin order[i]'s name, calls
// handlers[i] and is stored through items[i]. MenuOrder must give at most 19 numbers, each one
// known to skins::Find, because both arrays and s are used unchecked.
void TForm2::BuildSkinMenu() {
  QAction** items[] = {&N14, &N15, &N16, &N17, &N18, &N19, &N22, &N23, &N24, &Vista1,
                       &N25, &N26, &N27, &N28, &N29, &N31, &N32, &N34, &N35};
  using Handler = void (TForm2::*)();
  const Handler handlers[] = {&TForm2::N14Click,    &TForm2::N15Click, &TForm2::N16Click, &TForm2::N17Click,
                              &TForm2::N18Click,    &TForm2::N19Click, &TForm2::N22Click, &TForm2::N23Click,
                              &TForm2::N24Click,    &TForm2::Vista1Click, &TForm2::N25Click, &TForm2::N26Click,
                              &TForm2::N27Click,    &TForm2::N28Click, &TForm2::N29Click, &TForm2::N31Click,
                              &TForm2::N32Click,    &TForm2::N34Click, &TForm2::N35Click};
  const std::vector<int> order = skins::MenuOrder();
  for (size_t i = 0; i < order.size(); ++i) {
    const skins::Skin* s = skins::Find(order[i]);
    Handler h = handlers[i];
    // The object name comes from the skin's menuItem text, read as Latin-1.
    QAction* a = PopupMenu5->addAction(QString::fromUtf8(s->name), this, [this, h] { (this->*h)(); });
    a->setObjectName(QString::fromLatin1(s->menuItem));
    *items[i] = a;
  }
  // A skin loaded before this window existed reaches its title band and status strip too.
  if (const skins::Skin* s = skins::Find(skinengine::CurrentSkin())) skinengine::SkinBands(this, *s);
}

// Saves n first and loads the skin only after a good save. With no settings store, err keeps "no
// settings store" for the message. With LoadSkinHook unset, the choice is saved but nothing is
// loaded.
void TForm2::ChooseSkin(int n) {
  CompanyIni* ini = CurrentCompanyIni();
  std::string err = "no settings store";
  // A failed save keeps the file, the store and the skin as they were.
  if (!ini || !skins::SaveChoice(*ini, n, &err)) {
    ui::ShowGeneralError(QStringLiteral("无法保存 Company_Info.ini：") + QString::fromUtf8(err.c_str()));
    return;
  }
  if (TForm1::LoadSkinHook) TForm1::LoadSkinHook(n);
}

// Each handler passes a fixed skin number from 0 to 19; 15 is passed only by N30Click.
void TForm2::N14Click() { ChooseSkin(0); }
void TForm2::N15Click() { ChooseSkin(1); }
void TForm2::N16Click() { ChooseSkin(2); }
void TForm2::N17Click() { ChooseSkin(3); }
void TForm2::N18Click() { ChooseSkin(4); }
void TForm2::N19Click() { ChooseSkin(5); }
void TForm2::N22Click() { ChooseSkin(6); }
void TForm2::N23Click() { ChooseSkin(7); }
void TForm2::N24Click() { ChooseSkin(8); }
void TForm2::Vista1Click() { ChooseSkin(9); }
void TForm2::N25Click() { ChooseSkin(10); }
void TForm2::N26Click() { ChooseSkin(11); }
void TForm2::N27Click() { ChooseSkin(12); }
void TForm2::N28Click() { ChooseSkin(13); }
void TForm2::N29Click() { ChooseSkin(14); }
void TForm2::N30Click() { ChooseSkin(15); }
void TForm2::N31Click() { ChooseSkin(16); }
void TForm2::N32Click() { ChooseSkin(17); }
void TForm2::N34Click() { ChooseSkin(18); }
void TForm2::N35Click() { ChooseSkin(19); }
