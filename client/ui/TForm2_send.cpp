// SMS and MMS sending on the main window's send tabs.
#include "TForm2.h"

void TForm2::BuildSendControls() {}
