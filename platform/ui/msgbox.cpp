#include "msgbox.h"

#include "window_util.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace ui {
namespace {

MsgHandler& Handler() {
  static MsgHandler handler;
  return handler;
}

QString Lines(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar('\r'), QChar('\n'));
  return text;
}

// The given parent's window when it is shown; otherwise the active window or the first
// shown top-level window that is no popup or tool tip.
QWidget* ShownParent(QWidget* parent) {
  if (parent && parent->window()->isVisible()) return parent;
  QWidget* active = QApplication::activeWindow();
  if (active && active->isVisible()) return active;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = w->windowType();
    if (w->isVisible() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen) return w;
  }
  return nullptr;
}

int ShowDialog(const MsgRecord& r) {
  QMessageBox box(r.parent);
  box.setTextFormat(Qt::PlainText);
  box.setText(Lines(r.text));
  box.setWindowTitle(r.caption);
  switch (r.icon) {
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
  }
  QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
  QPushButton* cancel = nullptr;
  if (r.buttons == MsgButtons::OkCancel) {
    cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setEscapeButton(cancel);
  } else {
    box.setEscapeButton(ok);
  }
  box.setDefaultButton(ok);
  box.exec();
  if (cancel && box.clickedButton() != static_cast<QAbstractButton*>(ok)) return kIdCancel;
  return kIdOk;
}

}  // namespace

int MessageBox(QWidget* parent, const QString& text, const QString& caption, MsgButtons buttons,
               MsgIcon icon) {
  MsgRecord r{ShownText(text), caption, buttons, icon, ShownParent(parent)};
  if (Handler()) return Handler()(r);
  return ShowDialog(r);
}

void ShowMessage(const QString& text) {
  MessageBox(nullptr, text, ApplicationTitle(),
             MsgButtons::Ok, MsgIcon::None);
}

MsgHandler SetMessageHandler(MsgHandler handler) {
  MsgHandler old = Handler();
  Handler() = std::move(handler);
  return old;
}

ScriptedMessages::ScriptedMessages() {
  previous_ = SetMessageHandler([this](const MsgRecord& r) {
    shown_.push_back(r);
    if (answers_.empty()) return kIdOk;
    int a = answers_.front();
    answers_.pop_front();
    if (r.buttons == MsgButtons::Ok) return kIdOk;
    return a;
  });
}

ScriptedMessages::~ScriptedMessages() { SetMessageHandler(previous_); }

}  // namespace ui
