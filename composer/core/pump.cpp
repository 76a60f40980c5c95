/*
 * Dispatches the events waiting on the user-interface thread through Qt, doing nothing before the
 * application object exists.
 */
#include "pump.h"

#include <QCoreApplication>
#include <QEventLoop>

int PumpMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
  return 1;
}

int PumpMessagesExceptInput() {
  if (QCoreApplication::instance())
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return 1;
}
