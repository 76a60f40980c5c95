#include "TForm1.h"
#include "session_bus.h"
#include "suite_app.h"

int main(int argc, char** argv) {
  bus::NeverAutolaunch();  // before any thread, and before Qt or libsecret reaches for a bus
  ui::SuiteApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Aptrove"));
  TForm1 form;
  if (form.Ended()) return 0;
  form.show();
  return app.exec();
}
