#pragma once
// The composer program: start-up, then the editor runs modally until it closes.
#include <string>

class CComposerApp {
 public:
  // Runs the whole program; always false (no message loop follows).
  bool InitInstance();
};

// Creates the working folder "MakeTemp" in g_strAppFolder and reads MMSParam.dat from it.
void PrepareAppFolder();
