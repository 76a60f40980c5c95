/*
 * Shows the release notice read-only with the "以后不再显示" box, whose state is kept in the company
 * INI. FormCreate sets the box from the first value of section "showNotic" without firing its
 * handler. Each toggle then writes "hide" or "show" under key "boo". AppendMemoLine adds GBK text
 * with its line breaks normalised.
 */
#include "TForm17.h"

#include <QKeySequence>
#include <QScrollBar>
#include <QShortcut>

#include "company_ini.h"
#include "gbk.h"
#include "window_util.h"

TForm17::TForm17(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("系统公告"));
  setFixedSize(318, 187);
  setModal(true);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setGeometry(0, 0, 318, 145);
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette p = Memo1->palette();
  p.setColor(QPalette::Base, QColor(227, 227, 227));  // light 3-D face
  Memo1->setPalette(p);
  CheckBox1 = new QCheckBox(QStringLiteral("以后不再显示"), this);
  CheckBox1->move(8, 160);
  CheckBox1->adjustSize();
  connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
  // The window has no button: Return and Enter close it, as Escape does.
  for (int key : {Qt::Key_Return, Qt::Key_Enter})
    connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, &QDialog::accept);
  FormCreate();
}

void TForm17::FormCreate() {
  std::string first;
  CompanyIni* ini = CurrentCompanyIni();
  // The box starts checked only when an INI exists, its first value in "showNotic" can be read,
  // and that value equals "hide".
  bool hide = ini && ini->ValueAt("showNotic", 0, &first) && first == "hide";
  // Blocking signals keeps the initial setChecked from writing the same value straight back to the
  // INI.
  CheckBox1->blockSignals(true);
  CheckBox1->setChecked(hide);
  CheckBox1->blockSignals(false);
  ui::CentreOnScreen(this);
}

void TForm17::CheckBox1Click() {
  CompanyIni* ini = CurrentCompanyIni();
  if (!ini) return;
  ini->WriteString("showNotic", "boo", CheckBox1->isChecked() ? "hide" : "show");  // failure ignored
}

void TForm17::AppendMemoLine(const std::string& line) {
  QString text = gbk::ToUnicode(line);
  // "\n\r" pairs are replaced first so each becomes one break, then any lone '\r' becomes '\n'.
  // For example, "a\n\rb\r" becomes "a\nb\n", and the chop gives "a\nb", because appendPlainText
  // already starts a new paragraph.
  text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  Memo1->appendPlainText(text);
}
