#include "exit_step.h"

#include <QCoreApplication>

#include "fun_common.h"

std::string OwnExecutableName() {
  return ExtractBaseNameWithDot(QCoreApplication::applicationFilePath().toLocal8Bit().toStdString()) + "exe";
}

void EndOwnInstances(const std::string& exeName) { KillProcessByName(exeName); }
