/*
 * Reply dialog showing the received text read-only, the number in Label4 and a live length hint
 * under the reply memo. "确定" turns the reply into GBK with CR LF line ends and checks it with
 * sending::CheckReplySend. It then hands number and text to the sending window and arms its
 * Timer3, whose handler sends the reply and then closes this dialog. Until then the dialog stays
 * open with the reply.
 */
#include "TForm13.h"

#include <stdexcept>

#include "TForm15.h"
#include "forms.h"
#include "fun_common.h"
#include "gbk.h"
#include "msgbox.h"
#include "send_logic.h"
#include "window_util.h"

namespace {

// Length hint of a text that GBK may not hold: every character counted, CR and LF too.
QString HintOf(const QString& crlfText) {
  std::string g;
  // In GBK the hint comes from FormatLengthHint over the bytes; otherwise it counts UTF-16 units,
  // so "ab\r\nc" gives "当前长度为5字".
  if (gbk::FromUnicode(crlfText, &g)) return gbk::ToUnicode(FormatLengthHint(g));
  return QStringLiteral("当前长度为%1字").arg(crlfText.size());
}

}  // namespace

TForm13::TForm13(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("短信回复"));
  setFixedSize(420, 330);

  auto* received = new QLabel(QStringLiteral("收到的短信："), this);
  received->setGeometry(12, 10, 120, 18);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setGeometry(12, 30, 396, 80);
  Memo1->setReadOnly(true);

  auto* to = new QLabel(QStringLiteral("回复号码："), this);
  to->setGeometry(12, 118, 70, 18);
  Label4 = new QLabel(this);
  Label4->setGeometry(84, 118, 200, 18);

  auto* reply = new QLabel(QStringLiteral("回复内容："), this);
  reply->setGeometry(12, 140, 120, 18);
  Memo2 = new QPlainTextEdit(this);
  Memo2->setGeometry(12, 160, 396, 90);
  Label5 = new QLabel(this);
  Label5->setGeometry(12, 254, 200, 18);
  Label6 = new QLabel(QStringLiteral("单条中短信息允许发送信息文字总长度为70字  "), this);
  Label6->setGeometry(12, 274, 396, 18);

  Button1 = new QPushButton(QStringLiteral("确定"), this);
  Button1->setGeometry(236, 296, 80, 26);
  Button2 = new QPushButton(QStringLiteral("取消"), this);
  Button2->setGeometry(328, 296, 80, 26);
  // Neither button becomes the default when focused, so Enter does not press them.
  Button1->setAutoDefault(false);
  Button2->setAutoDefault(false);

  ui::PlainTextLabels(this);
  connect(Memo2, &QPlainTextEdit::textChanged, this, [this] { Memo2Change(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  FormCreate();
}

void TForm13::FormCreate() {
  ui::CentreOnScreen(this);
  // Run once here because textChanged fires only on changes; the hint then shows the empty memo's
  // length before any typing.
  Memo2Change();
}

bool TForm13::ReplyText(std::string* out) const {
  QString t = Memo2->toPlainText();
  // CR LF pairs are first reduced to LF so they do not become CR CR LF; "a\r\nb\nc" becomes
  // "a\nb\nc", then "a\r\nb\r\nc". Memo2Change does the same, so the hint measures the text that
  // is sent.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return gbk::FromUnicode(t, out);
}

void TForm13::Memo2Change() {
  QString t = Memo2->toPlainText();
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  Label5->setText(HintOf(t));
}

void TForm13::Button1Click() {
  std::string text;
  const bool held = ReplyText(&text);
  // held is false when a character has no GBK form; CheckReplySend then decides the message shown.
  const sending::ReplyCheck check = sending::CheckReplySend(text, held);
  if (!check.ok) {
    ui::MessageBox(this, gbk::ToUnicode(check.message), QStringLiteral("提醒"));
    Memo2->setFocus();
    return;
  }
  try {
    // A null sending window is turned into an exception so that it gets the same message as other
    // failures in this block.
    if (!Form15) throw std::runtime_error("no sending window");
    Form15->PendingReplyNumber = gbk::FromUnicodeOrEmpty(Label4->text());
    Form15->PendingReplyContent = text;
    Form15->ShowSending(this);
    // The send itself happens later, when Timer3 fires, in TForm15::Timer3Timer.
    Form15->Timer3->SetEnabled(true);
  } catch (const std::exception&) {
    ui::MessageBox(this, QStringLiteral("程序文件丢失，请重新安装。"), QStringLiteral("提醒"));
  }
}

void TForm13::Button2Click() { close(); }
