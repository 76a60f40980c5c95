#include "TForm1.h"
#include "suite_app.h"

int main(int argc, char** argv) {
  ui::SuiteApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Aptrove"));
  TForm1 form;
  if (form.Ended()) return 0;
  form.show();
  return app.exec();
}
