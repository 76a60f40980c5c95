#include "suite_app.h"

int main(int argc, char** argv) {
  ui::SuiteApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Vexorin"));
  return 0;
}
