/*
 * Sends each sound warning, cut to 400 characters, to a warning box queued on the application
 * object's thread rather than shown inside the sink's call.
 */
#include "sound_ui.h"

#include <QApplication>
#include <QString>

#include "msgbox.h"
#include "sound_warning.h"
#include "window_util.h"

void InstallSoundWarnings() {
  SetWarningSink([](const std::string& text) {
    const QString t = QString::fromUtf8(text.c_str()).left(400);
    QMetaObject::invokeMethod(
        qApp, [t] { ui::MessageBox(nullptr, t, ui::ApplicationTitle(), ui::MsgButtons::Ok, ui::MsgIcon::Warning); },
        Qt::QueuedConnection);
  });
}
