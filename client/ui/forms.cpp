#include "forms.h"

#include "TForm1.h"
#include "TForm10.h"
#include "TForm11.h"
#include "TForm12.h"
#include "TForm13.h"
#include "TForm15.h"
#include "TForm16.h"
#include "TForm17.h"
#include "TForm18.h"
#include "TForm2.h"
#include "TForm20.h"
#include "TForm21.h"
#include "TForm3.h"
#include "TForm4.h"
#include "TForm6.h"
#include "TForm7.h"
#include "TForm8.h"
#include "TForm9.h"
#include "skin_engine.h"
#include "window_util.h"

TForm1* Form1 = nullptr;
TForm2* Form2 = nullptr;
TForm3* Form3 = nullptr;
TForm4* Form4 = nullptr;
TForm6* Form6 = nullptr;
TForm7* Form7 = nullptr;
TForm8* Form8 = nullptr;
TForm9* Form9 = nullptr;
TForm10* Form10 = nullptr;
TForm11* Form11 = nullptr;
TForm12* Form12 = nullptr;
TForm13* Form13 = nullptr;
TForm15* Form15 = nullptr;
TForm16* Form16 = nullptr;
TForm17* Form17 = nullptr;
TForm18* Form18 = nullptr;
TForm20* Form20 = nullptr;
TForm21* Form21 = nullptr;

void CreateAllForms() {
  // The login window loads the chosen skin while the main window is being created, and
  // builds the number-search city tree after the first successful login.
  if (!TForm1::LoadSkinHook) TForm1::LoadSkinHook = skinengine::LoadSkin;
  if (!TForm3::CityTreeStep)
    TForm3::CityTreeStep = [] {
      return !Form2 || Form2->TreeView3->topLevelItemCount() > 0 || Form2->Treev3_Initialization();
    };
  // TForm2's creation creates and shows the login window first.
  Form2 = new TForm2();
  Form3 = new TForm3();
  Form4 = new TForm4();
  Form6 = new TForm6();
  Form7 = new TForm7();
  Form8 = new TForm8();
  Form9 = new TForm9();
  Form10 = new TForm10();
  Form11 = new TForm11();
  Form12 = new TForm12();
  Form13 = new TForm13();
  Form15 = new TForm15();
  Form16 = new TForm16();
  Form17 = new TForm17();
  Form18 = new TForm18();
  Form20 = new TForm20();
  Form21 = new TForm21();
  // No label of the client shows rich text: much of what they show comes from outside.
  for (QWidget* w : std::initializer_list<QWidget*>{Form1, Form2, Form3, Form4, Form6, Form7, Form8, Form9, Form10,
                                                    Form11, Form12, Form13, Form15, Form16, Form17, Form18, Form20,
                                                    Form21})
    ui::PlainTextLabels(w);
}
