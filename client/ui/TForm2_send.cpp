// SMS and MMS sending on the main window's send tabs, and the reply to a received SMS.
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include <stdexcept>

#include "TForm1.h"
#include "TForm13.h"
#include "TForm15.h"
#include "TForm2.h"
#include "forms.h"
#include "fun_common.h"
#include "gbk.h"
#include "msgbox.h"
#include "process.h"
#include "record_table.h"
#include "recipient_model.h"
#include "send_logic.h"
#include "window_util.h"

namespace {

// Starting text of both length hints, Label10 on the SMS tab and Label31 on the MMS tab, until
// their memos first change.
const char kHintAtStart[] = "当前长度为0字。";

// Normalises line ends to CR LF: existing CR LF pairs are first folded to LF so they are not
// doubled, then every LF is widened. Example: "a\r\nb\nc" becomes "a\nb\nc", then "a\r\nb\r\nc"; a
// lone CR is left as it is.
QString Crlf(QString t) {
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return t;
}

// Characters without line breaks, for a text that GBK cannot hold.
int CountWithoutBreaks(const QString& t) {
  // Counts UTF-16 units, so a character outside the Basic Multilingual Plane counts as two;
  // "ab\r\nc" gives 3.
  int n = 0;
  for (QChar c : t)
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) ++n;
  return n;
}

void Prompt(QWidget* parent, const std::string& gbkText) {
  ui::MessageBox(parent, gbk::ToUnicode(gbkText), QStringLiteral("提示"));
}

bool FieldGbk(const QLineEdit* e, std::string* out) { return gbk::FromUnicode(e->text(), out); }

std::string PathOf(const QString& p) { return p.toUtf8().toStdString(); }


}  // namespace

// Button15 and Button35 are connected here but not created here, so they must already exist when
// this runs.
void TForm2::BuildSendControls() {
  // SMS tab, below the recipient list.
  auto* smsNote = new QLabel(QStringLiteral("短信内容："), TabSheet3);
  smsNote->setGeometry(8, 248, 100, 18);
  Memo1 = new QPlainTextEdit(TabSheet3);
  Memo1->setGeometry(8, 268, 590, 98);
  Label10 = new QLabel(QString::fromUtf8(kHintAtStart), TabSheet3);
  Label10->setGeometry(8, 376, 300, 18);
  connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { Memo1Change(); });
  connect(Button15, &QPushButton::clicked, this, [this] { Button15Click(); });
  // Tab goes from the text to its send button.
  setTabOrder(Memo1, Button15);

  // MMS tab: title, file, composer.
  Label28 = new QLabel(QStringLiteral("彩信标题（最长为30个字符）"), TabSheet9);
  Label28->setGeometry(8, 248, 250, 18);
  Label31 = new QLabel(QString::fromUtf8(kHintAtStart), TabSheet9);
  Label31->setGeometry(290, 248, 148, 18);
  Label31->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Memo3 = new QPlainTextEdit(TabSheet9);
  Memo3->setGeometry(8, 268, 430, 46);
  auto* fileNote = new QLabel(QStringLiteral("彩信文件："), TabSheet9);
  fileNote->setGeometry(8, 322, 70, 22);
  Edit9 = new QLineEdit(TabSheet9);
  Edit9->setGeometry(78, 322, 290, 22);
  Edit9->setReadOnly(true);
  Button34 = new QPushButton(QStringLiteral("浏览"), TabSheet9);
  Button34->setGeometry(374, 321, 64, 24);
  Button37 = new QPushButton(QStringLiteral("制作彩信"), TabSheet9);
  Button37->setGeometry(448, 268, 100, 26);
  connect(Memo3, &QPlainTextEdit::textChanged, this, [this] { Memo3Change(); });
  connect(Button34, &QPushButton::clicked, this, [this] { Button34Click(); });
  connect(Button35, &QPushButton::clicked, this, [this] { Button35Click(); });
  connect(Button37, &QPushButton::clicked, this, [this] { Button37Click(); });

  OpenDialog2Execute = [this](QString* chosen) {
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    // "*.*" means every file; here that takes "*", since names need no dot.
    dialog.setNameFilters({QStringLiteral("所有文件(*.*) (*)"), QStringLiteral("qxm文件(*.qxm) (*.qxm)")});
    // Reopens at the last chosen file, even one that was then refused.
    if (!OpenDialog2FileName.isEmpty()) dialog.selectFile(OpenDialog2FileName);
    // Cancel, or OK with no file, returns false and leaves chosen untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    *chosen = dialog.selectedFiles().first();
    return true;
  };

  // Received-SMS tab.
  Button28 = new QPushButton(QStringLiteral("回复短信"), TabSheet8);
  Button28->setGeometry(400, 372, 96, 28);
  connect(Button28, &QPushButton::clicked, this, [this] { Button28Click(); });
}

bool TForm2::MemoText(const QPlainTextEdit* memo, std::string* out) {
  return gbk::FromUnicode(Crlf(memo->toPlainText()), out);
}

// When GBK holds the text, the hint is built from its GBK bytes with line breaks removed.
// Otherwise it falls back to counting the characters other than CR and LF.
void TForm2::Memo1Change() {
  std::string text;
  if (MemoText(Memo1, &text))
    Label10->setText(gbk::ToUnicode(FormatLengthHint(StripLineBreaks(text))));
  else
    Label10->setText(QStringLiteral("当前长度为%1字").arg(CountWithoutBreaks(Memo1->toPlainText())));
}

// Gathers the tab's state into SmsCheckInput and lets CheckSmsSend decide. Refuse shows its
// message, AskParts asks OK/Cancel, and anything else hands check.job to the sending window and
// starts its Timer1.
void TForm2::Button15Click() {
  Label30->clear();
  sending::SmsCheckInput in;
  in.verifyOn = CheckBox1->isChecked();
  in.verifyHeld = FieldGbk(Edit1, &in.verifyText);
  in.count = static_cast<size_t>(SmsControls().Model->Count());
  in.textHeld = MemoText(Memo1, &in.text);
  const sending::SmsCheck check = sending::CheckSmsSend(in);
  if (check.step == sending::Step::Refuse) {
    Prompt(this, check.message);
    if (check.clearVerify) Edit1->clear();
    return;
  }
  // Only OK continues; Cancel returns the focus to the text and sends nothing.
  if (check.step == sending::Step::AskParts &&
      ui::MessageBox(this, gbk::ToUnicode(check.message), QStringLiteral("提醒"),
                     ui::MsgButtons::OkCancel) != ui::kIdOk) {
    Memo1->setFocus();
    return;
  }
  try {
    // A missing sending window is thrown so that it ends in the same reinstall message as any
    // std::exception raised while handing over the job.
    if (!Form15) throw std::runtime_error("no sending window");
    Label30->clear();
    Form15->PendingSms = check.job;
    Form15->ShowSending(this);
    Form15->Timer1->SetEnabled(true);
  } catch (const std::exception&) {
    ui::MessageBox(this, QStringLiteral("程序文件丢失，请重新安装。"), QStringLiteral("提示"));
  }
}

// A cancelled dialog changes nothing. Otherwise the choice is remembered first, and only a file
// that MeasureMmsFile reports as Fits reaches Edit9; the other two outcomes clear it.
void TForm2::Button34Click() {
  QString chosen;
  if (!OpenDialog2Execute || !OpenDialog2Execute(&chosen)) return;
  OpenDialog2FileName = chosen;
  switch (sending::MeasureMmsFile(PathOf(chosen))) {
    case sending::FileSize::Fits:
      Edit9->setText(chosen);
      break;
    case sending::FileSize::TooLarge:
      Prompt(this, sending::Text("彩信文件文件过大！"));
      Edit9->clear();
      break;
    case sending::FileSize::Unmeasurable:
      Prompt(this, sending::Text("彩信文件路径地址不正确"));
      Edit9->clear();
      break;
  }
}

// Keeps the MMS title within what CutTitle allows and refreshes Label31 from the cut's hint.
void TForm2::Memo3Change() {
  std::string title;
  if (!MemoText(Memo3, &title)) {
    // Refused at the send; the hint still counts what was typed.
    Label31->setText(QStringLiteral("当前长度为%1字").arg(Crlf(Memo3->toPlainText()).size()));
    return;
  }
  const sending::TitleCut cut = sending::CutTitle(title);
  if (cut.cut) {
    Prompt(this, sending::Text("彩信标题超过30字，系统将保留前30个文字信息"));
    QString kept = gbk::ToUnicode(cut.title);
    kept.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    {
      // Blocks textChanged so that setting the cut text does not run Memo3Change again.
      const QSignalBlocker block(Memo3);
      Memo3->setPlainText(kept);
    }
    // setPlainText moves the cursor, so it is put back at the end and typing continues after the
    // kept title.
    QTextCursor end = Memo3->textCursor();
    end.movePosition(QTextCursor::End);
    Memo3->setTextCursor(end);
  }
  Label31->setText(gbk::ToUnicode(cut.hint));
}

// Follows Button15Click but has no OK/Cancel step. CheckMmsSend gets both the last dialog choice
// and Edit9's text, which is empty after a refused file. An accepted job goes to
// Form15->PendingMms, and Form15's Timer2 is started.
void TForm2::Button35Click() {
  Label32->clear();
  sending::MmsCheckInput in;
  in.verifyOn = CheckBox2->isChecked();
  in.verifyHeld = FieldGbk(Edit8, &in.verifyText);
  in.dialogFile = PathOf(OpenDialog2FileName);
  in.count = static_cast<size_t>(MmsControls().Model->Count());
  in.titleHeld = MemoText(Memo3, &in.title);
  in.path = PathOf(Edit9->text());
  const sending::MmsCheck check = sending::CheckMmsSend(in);
  if (check.step == sending::Step::Refuse) {
    // The focus goes to the title before the message, when the check points at it.
    if (check.focusTitle) Memo3->setFocus();
    Prompt(this, check.message);
    if (check.clearVerify) Edit8->clear();
    return;
  }
  try {
    if (!Form15) throw std::runtime_error("no sending window");
    Form15->PendingMms = check.job;
    Form15->ShowSending(this);
    Form15->Timer2->SetEnabled(true);
  } catch (const std::exception&) {
    ui::MessageBox(this, QStringLiteral("程序文件丢失，请重新安装。"), QStringLiteral("提示"));
  }
}

// Starts the composer from the install folder; a false start and any std::exception both end in
// the not-installed message.
void TForm2::Button37Click() {
  bool started = false;
  try {
    const QString path = TForm1::InstallFolder() + QStringLiteral("/Vexmora/Vexorin");
    started = proc::Start({PathOf(path)});
  } catch (const std::exception&) {
    started = false;
  }
  if (!started)
    ui::MessageBox(this, QStringLiteral("Vexmora制作软件未安装，安装后可以制作彩信"), QStringLiteral("提示"));
}

// Opens Form13 modally for the selected received SMS. It fills Form13's memo with the row's full
// content and its number label with the sender, and clears the reply text.
void TForm2::Button28Click() {
  if (ListView7Rows->Count() == 0) {
    ui::MessageBox(this, QStringLiteral("当前收到短信记录为空，请先查询"), QStringLiteral("提醒"));
    return;
  }
  const int row = FirstSelectedRow(ListView7);
  // A missing Form13 gives the same message as no selection.
  if (row < 0 || !Form13) {
    ui::MessageBox(this, QStringLiteral("请选择要回复的短信"), QStringLiteral("提醒"));
    return;
  }
  const auto r = static_cast<size_t>(row);
  Form13->Memo1->setPlainText(ListView7Rows->Full(r, records::kReceivedContent));
  Form13->Memo2->clear();
  ui::SetShownText(Form13->Label4, ListView7Rows->Full(r, records::kReceivedNumber));
  Form13->exec();
}

// Fills Form13 as Button28Click does, but returns silently when nothing is selected, and
// Form13->Memo2 keeps whatever it held.
void TForm2::ListView7DblClick() {
  const int row = FirstSelectedRow(ListView7);
  if (row < 0 || !Form13) return;
  const auto r = static_cast<size_t>(row);
  Form13->Memo1->setPlainText(ListView7Rows->Full(r, records::kReceivedContent));
  ui::SetShownText(Form13->Label4, ListView7Rows->Full(r, records::kReceivedNumber));
  Form13->exec();
}
