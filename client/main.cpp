#include "forms.h"
#include "suite_app.h"

int main(int argc, char** argv) {
  ui::SuiteApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("smsdesk"));
  // Closing the login window never ends the program; only the main window's exit does.
  app.setQuitOnLastWindowClosed(false);
  CreateAllForms();
  return app.exec();
}
