#pragma once
// The windows a login test makes (the main window, the login window it creates, the
// connecting window), ended the same way by every such test.
#include <QString>

#include "TForm1.h"
#include "TForm2.h"
#include "TForm3.h"
#include "forms.h"

namespace clienttest {

inline void DestroyLoginForms() {
  delete Form3;
  delete Form1;
  delete Form2;
  Form1 = nullptr;
  Form2 = nullptr;
  Form3 = nullptr;
}

}  // namespace clienttest
