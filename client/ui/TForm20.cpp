/*
 * Builds a fixed-size, read-only dialog that shows one message text or title in a scrolling
 * plain-text box with a single close button. The constructor lays out the controls, connects the
 * button and centres the window.
 */
#include "TForm20.h"

#include "window_util.h"

TForm20::TForm20(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("文字短信内容/彩信标题"));
  setFixedSize(332, 207);
  Label1 = new QLabel(QStringLiteral("文字短信内容/彩信标题"), this);
  Label1->setGeometry(12, 8, 300, 18);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setGeometry(12, 30, 308, 132);
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Button1 = new QPushButton(QStringLiteral("关闭"), this);
  Button1->setGeometry(126, 170, 80, 28);
  // The click goes through Button1Click, which closes the dialog.
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  FormCreate();
}

void TForm20::FormCreate() { ui::CentreOnScreen(this); }

void TForm20::Button1Click() { close(); }
