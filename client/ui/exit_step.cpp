#include "exit_step.h"

#include <QCoreApplication>
#include <QFileInfo>

std::string OwnExecutableName() {
  return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit().toStdString();
}

void EndOwnInstances(const std::string& exeName) {
  // Switched to the shared process routine once it is available.
  (void)exeName;
}
