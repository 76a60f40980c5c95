#include "font_preload.h"
#include "forms.h"
#include "login_keeper.h"
#include "secret_service.h"
#include "session_bus.h"
#include "suite_app.h"
#include "update_commit.h"

int main(int argc, char** argv) {
  bus::NeverAutolaunch();  // before any thread, and before Qt or libsecret reaches for a bus
  ui::UseChineseSystemLocale();            // before the font thread starts
  ui::FontConfigPreload fonts;
  ui::SuiteApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("smsdesk"));
  // Closing the login window never ends the program; only the main window's exit does.
  app.setQuitOnLastWindowClosed(false);
  // An update that ended midway is finished or undone before any file of it is read.
  extract::RepairUpdate(ui::ExecutableFolder().toStdString());
  fonts.Wait();
  CreateAllForms();
  const int code = app.exec();
  secret::FinishSecretJobs(secret::kServiceDeadlineMs);
  return code;
}
