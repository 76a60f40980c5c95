/*
 * Lets the user insert a stored phrase into Form2's SMS text. The combo box lists phrase types,
 * keeps each type's file as item data, and is re-read from TForm2::PhraseFolder before each
 * drop-down. Choosing a type loads that file into the list. OK or a double-click takes the
 * selected phrase, strips its line breaks, appends it to Form2->Memo1 and closes the dialog.
 */
#include "TForm7.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTableWidget>

#include "TForm2.h"
#include "forms.h"
#include "fun_common.h"
#include "gbk.h"
#include "msgbox.h"
#include "phrase_view.h"
#include "phrases.h"
#include "window_util.h"

// OnDropDown runs before the popup opens, so the refreshed list is what appears.
void TPhraseCombo::showPopup() {
  if (OnDropDown) OnDropDown();
  QComboBox::showPopup();
}

TForm7::TForm7(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("从短信库中插入短语"));
  setFixedSize(480, 360);
  auto* label = new QLabel(QStringLiteral("短语类型："), this);
  label->setGeometry(12, 14, 70, 22);
  ComboBox1 = new TPhraseCombo(this);
  ComboBox1->setGeometry(84, 12, 200, 24);
  ComboBox1->setEditable(true);
  // Typed text never becomes an item and no completion is offered; the edit text only names a type
  // to look up.
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->setCompleter(nullptr);
  ComboBox1->setEditText(QString::fromUtf8(phrases::kDefaultType));
  ListView1 = phraseview::MakeList(this, 25);
  ListView1->setGeometry(12, 44, 456, 260);
  Button1 = new QPushButton(QStringLiteral("确定"), this);
  Button1->setGeometry(280, 316, 88, 28);
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("取消"), this);
  Button2->setGeometry(380, 316, 88, 28);
  ComboBox1->OnDropDown = [this] { ComboBox1DropDown(); };
  connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Select(); });
  connect(ListView1, &QTableWidget::cellDoubleClicked, this, [this] { ListView1DblClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  FormCreate();
}

void TForm7::FormCreate() {
  ui::CentreOnScreen(this);
  ListPhraseTypes(TForm2::PhraseFolder());
  ComboBox1->setEditText(QString::fromUtf8(phrases::kDefaultType));
  // The file of the first listed type of that name.
  const QString typed = ComboBox1->currentText();
  const int i = ComboBox1->findText(typed, Qt::MatchExactly | Qt::MatchCaseSensitive);
  // When no item matches the typed name, the file is that name plus ".txt".
  ListPhrases(i >= 0 ? ComboBox1->itemData(i).toByteArray().toStdString() : typed.toStdString() + ".txt");
}

void TForm7::ListPhraseTypes(const std::string& folder) {
  const QString text = ComboBox1->currentText();
  // Signals stay blocked while the items are rebuilt. The index is then left at -1 and the earlier
  // edit text restored, so a refresh does not change the typed type.
  const QSignalBlocker block(ComboBox1);
  ComboBox1->clear();
  for (const phrases::TypeFile& t : phrases::ListTypes(folder))
    ComboBox1->addItem(QString::fromStdString(t.name), QByteArray::fromStdString(t.file));
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->setEditText(text);
}

void TForm7::ListPhrases(const std::string& file) {
  phraseview::Fill(ListView1, phraseview::ReadPhrases(phrases::FilePath(TForm2::PhraseFolder(), file), false), true);
}

void TForm7::ComboBox1DropDown() { ListPhraseTypes(TForm2::PhraseFolder()); }

void TForm7::ComboBox1Select() {
  // The list is emptied first, so an index of -1 leaves it empty.
  ListView1->setRowCount(0);
  const int i = ComboBox1->currentIndex();
  if (i < 0) return;
  ListPhrases(ComboBox1->itemData(i).toByteArray().toStdString());
}

void TForm7::Insert(const std::string& phrase) {
  // With no Form2 or no Memo1 the phrase is dropped, yet the dialog still closes; appendPlainText
  // adds the phrase as a new paragraph.
  if (Form2 && Form2->Memo1) Form2->Memo1->appendPlainText(gbk::ToUnicode(StripLineBreaks(phrase)));
  close();
}

void TForm7::Button1Click() {
  std::string phrase;
  if (!phraseview::Selected(ListView1, &phrase)) {
    ui::MessageBox(this, QStringLiteral("请选择要导入的常用短语条目"), QStringLiteral("提示"));
    return;
  }
  Insert(phrase);
}

void TForm7::ListView1DblClick() {
  std::string phrase;
  if (phraseview::Selected(ListView1, &phrase)) Insert(phrase);
}

void TForm7::Button2Click() { close(); }
