#include "msgbox.h"

#include "window_util.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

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

// Room a title bar takes beside its caption: the window menu's icon, the minimise, maximise
// and close buttons and the margins (openbox's default layout; others take less).
constexpr int kTitleBarRoom = 120;

// Width a title bar needs to show caption whole, in a bold title font. However long a
// caption from outside, at most half the screen and 900 pixels: within the width a message
// box allows itself, so that its text and buttons are never cut.
int CaptionWidth(const QString& caption) {
  QFont font = QApplication::font();
  font.setBold(true);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int most = std::min(screen ? screen->availableGeometry().width() / 2 : 500, 900);
  return std::min(QFontMetrics(font).horizontalAdvance(caption) + kTitleBarRoom, most);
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
  // As wide as its caption needs, or the window manager cuts the caption down to "···".
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(CaptionWidth(r.caption), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  box.exec();
  if (cancel && box.clickedButton() != static_cast<QAbstractButton*>(ok)) return kIdCancel;
  return kIdOk;
}

}  // namespace

int MessageBox(QWidget* parent, const QString& text, const QString& caption, MsgButtons buttons,
               MsgIcon icon) {
  // The given parent itself when its window is shown.
  QWidget* shown = ShownWindow(parent);
  MsgRecord r{ShownText(text), caption, buttons, icon, parent && shown == parent->window() ? parent : shown};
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
