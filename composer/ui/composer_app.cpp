/*
 * Starts the composer: takes the working folder from the executable's location, installs the
 * record-dialog hook, then runs the editor modally as the main window until it closes.
 */
#include "composer_app.h"

#include <sys/stat.h>

#include "app_paths.h"
#include "composer_dlg.h"
#include "picture_settings.h"
#include "record_dlg.h"
#include "skin_dialog.h"
#include "suite_app.h"

void PrepareAppFolder() {
  ::mkdir(AppFile("MakeTemp").c_str(), 0755);  // that it exists or cannot be made is not reported
  picture_settings::LoadFile(AppFile(picture_settings::kFileName));
}

bool CComposerApp::InitInstance() {
  g_strAppFolder = ui::ExecutableFolder().toStdString();
  PrepareAppFolder();
  CComposerDlg::RunRecordDialog = RunRecordDialog;
  CComposerDlg dlg;
  skin::SetMainWindow(&dlg);
  dlg.DoModal();
  skin::SetMainWindow(nullptr);
  return false;
}
