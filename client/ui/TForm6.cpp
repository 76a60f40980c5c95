/*
 * Generates a run of consecutive recipient numbers from a start number and a count, optionally
 * keeping only numbers ending in one digit, and imports them into Form2's target tab. Key presses
 * in the three edits pass through eventFilter, which drops some keys and reminds about an empty
 * last digit when the focus leaves Edit3. Button1Click checks the digit and then the start number
 * before touching Form2. After StartImport it checks the start's digits and the count, builds the
 * batch with BuildRun and finishes the import. The dialog closes both on success and on a failed
 * parse or build.
 */
#include "TForm6.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "TForm2.h"
#include "digit_keys.h"
#include "forms.h"
#include "fun_common.h"
#include "gbk.h"
#include "msgbox.h"
#include "recipient_batch.h"
#include "window_util.h"

namespace {

void Remind(QWidget* parent, const char* text) {
  ui::MessageBox(parent, QString::fromUtf8(text), QStringLiteral("提醒"));
}

// The field's GBK text as typed; a character GBK cannot hold gives "?", which fails every check.
std::string Typed(const QLineEdit* e) {
  std::string out;
  return gbk::FromUnicode(e->text(), &out) ? out : std::string("?");
}

}  // namespace

TForm6::TForm6(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("产生连续接收号码"));
  setFixedSize(300, 190);
  auto* l1 = new QLabel(QStringLiteral("起始号码："), this);
  l1->setGeometry(20, 20, 80, 22);
  Edit1 = new QLineEdit(this);
  Edit1->setGeometry(100, 20, 170, 22);
  // Eleven characters for the start number, four for the count (so at most 9999) and one for the
  // last digit.
  Edit1->setMaxLength(11);
  auto* l2 = new QLabel(QStringLiteral("生成个数："), this);
  l2->setGeometry(20, 54, 80, 22);
  Edit2 = new QLineEdit(this);
  Edit2->setGeometry(100, 54, 170, 22);
  Edit2->setMaxLength(4);
  CheckBox1 = new QCheckBox(QStringLiteral("末尾尾数必须是："), this);
  CheckBox1->setGeometry(20, 88, 140, 22);
  Edit3 = new QLineEdit(this);
  Edit3->setGeometry(160, 88, 40, 22);
  Edit3->setMaxLength(1);
  Edit3->setEnabled(false);
  Button1 = new QPushButton(QStringLiteral("确定"), this);
  Button1->setGeometry(60, 140, 80, 28);
  Button2 = new QPushButton(QStringLiteral("取消"), this);
  Button2->setGeometry(160, 140, 80, 28);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
  for (QLineEdit* e : {Edit1, Edit2, Edit3}) e->installEventFilter(this);
  FormCreate();
}

void TForm6::FormCreate() { ui::CentreOnScreen(this); }

void TForm6::CheckBox1Click() {
  const bool on = CheckBox1->isChecked();
  Edit3->setEnabled(on);
  // The digit is cleared on every toggle, so re-checking the box never brings back an old digit.
  Edit3->clear();
  if (on) Edit3->setFocus();
}

void TForm6::Edit3Exit() {
  if (TrimEntry(Typed(Edit3)).empty()) Remind(this, "尾数不能为空，请输入号码尾数");
}

void TForm6::Button2Click() { reject(); }

void TForm6::Button1Click() {
  const bool fixed = CheckBox1->isChecked();
  const std::string digit = Typed(Edit3);
  if (fixed && TrimEntry(digit).empty()) {
    Remind(this, "尾数不能为空，请输入号码尾数");
    return;
  }
  // A pasted letter would make every generated entry no number at all.
  if (fixed && !(digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9')) {
    Remind(this, "尾数必须是0到9之间的数字，请重新输入号码尾数");
    return;
  }
  const std::string start = Typed(Edit1);
  if (!IsMobileNumber(TrimEntry(start))) {
    Remind(this, TrimEntry(start).empty() ? "起始号码输入不能为空！" : "请输入正确的11位起始号码手机号");
    return;
  }
  RecipientControls c;
  if (!Form2 || !Form2->TargetTab(&c)) return;
  Form2->StartImport(c, 0);
  // After StartImport, each early exit hides the tab's progress bar before returning.
  if (!IsDigitString(start)) {
    c.ProgressBar->hide();
    ui::ShowMessage(QStringLiteral("起始号码输入错误，请核对！"));
    return;
  }
  std::string count;
  // Only the exact text "0" becomes a count of 1; "00" or " 0" go through Typed and parsing as
  // typed.
  if (Edit2->text() == QLatin1String("0")) {
    count = "1";
  } else {
    count = Typed(Edit2);
    if (TrimEntry(count).empty()) {
      c.ProgressBar->hide();
      Remind(this, "生成个数不能为空！");
      return;
    }
  }
  long long n = 0;
  Batch batch;
  RunSetting run{start, count, fixed, digit};
  if (!ParseWholeNumber(count, &n) || !BuildRun(run, Form2->Verification(c), &batch)) {
    // No whole number: the run ends before anything is added.
    c.ProgressBar->hide();
    accept();
    return;
  }
  c.StatusLabel->setText(QStringLiteral("开始导入号码，请稍后........"));
  // Edit2's four-character limit keeps n within int for the cast; zero or below gives the range
  // 0..0.
  c.ProgressBar->setRange(0, n > 0 ? static_cast<int>(n) : 0);
  Form2->FinishImport(c, batch, QStringLiteral("导入号码完毕。"));
  c.ProgressBar->hide();
  // Both tabs' send buttons are refreshed, not only the tab that was imported into.
  Form2->UpdateSendButton(Form2->SmsControls());
  Form2->UpdateSendButton(Form2->MmsControls());
  accept();
}

// Watches only Edit1, Edit2 and Edit3. A dropped key is consumed, and every other event goes on to
// QDialog's filter.
bool TForm6::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == Edit1 || watched == Edit2 || watched == Edit3) && event->type() == QEvent::KeyPress &&
      IsDroppedNumberKey(static_cast<QKeyEvent*>(event)))
    return true;  // Edit1KeyPress, Edit2KeyPress, Edit3KeyPress: the key is dropped
  if (watched == Edit3 && event->type() == QEvent::FocusOut && IsMoveOn(static_cast<QFocusEvent*>(event)))
    Edit3Exit();
  return QDialog::eventFilter(watched, event);
}
