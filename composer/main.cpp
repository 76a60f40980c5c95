#include "composer_app.h"
#include "font_preload.h"
#include "recorder.h"
#include "session_bus.h"
#include "sound_ui.h"
#include "suite_app.h"

static CComposerApp theApp;

int main(int argc, char** argv) {
  bus::NeverAutolaunch();  // before any thread, and before Qt or libsecret reaches for a bus
  ui::UseChineseSystemLocale();            // before the font thread starts
  ui::FontConfigPreload fonts;
  ui::SuiteApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Vexorin"));
  InstallSoundWarnings();
  fonts.Wait();
  {
    RecorderScope recorder;  // both sound threads, gone before the application object
    theApp.InitInstance();
  }
  return 0;
}
