#include "composer_app.h"
#include "suite_app.h"

static CComposerApp theApp;

int main(int argc, char** argv) {
  ui::SuiteApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Vexorin"));
  theApp.InitInstance();
  return 0;
}
