#include "exit_step.h"

#include <QCoreApplication>

#include "fun_common.h"
#include "login_keeper.h"
#include "secret_service.h"

std::string OwnExecutableName() {
  return ExtractBaseNameWithDot(QCoreApplication::applicationFilePath().toLocal8Bit().toStdString()) + "exe";
}

void EndOwnInstances(const std::string& exeName) {
  // The process ends here: what the keyring was asked to do is done first.
  secret::FinishSecretJobs(secret::kServiceDeadlineMs);
  KillProcessByName(exeName);
}
