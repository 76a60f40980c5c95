/*
 * Shows a contact's nine values as rows of a two-column list and lays one hidden line edit over
 * the clicked row's value cell for in-place editing. Each row keeps its full value in Qt::UserRole
 * of column 1, while the cell shows it capped. Rows filled from the book also keep their stored
 * UTF-8 bytes in stored_, so an unchanged row goes back as Kept instead of being encoded again. On
 * 确定 the values are converted, checked by CheckContact and stored through Form2 as a new or an
 * edited contact, at the path held in the hidden Label2.
 */
#include "TForm9.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>

#include "TForm2.h"
#include "address_book.h"
#include "address_book_view.h"
#include "forms.h"
#include "fun_common.h"
#include "gbk.h"
#include "msgbox.h"
#include "recipient_batch.h"
#include "window_util.h"

namespace {

// FormCreate adds one row per caption in this order, and StoreValues names a failing row by its
// caption.
const char* const kRowCaptions[TForm9::kRows] = {"姓名", "手机号码", "称呼",    "邮箱", "地址",
                                                 "公司名称", "公司电话", "传真", "邮编"};

// The message for each refusal of CheckContact; None gives an empty text, which Button1Click never
// shows.
const char* RefusalText(addressbook::ContactRefusal r) {
  switch (r) {
    case addressbook::ContactRefusal::NameEmpty:
      return "姓名不能为空";
    case addressbook::ContactRefusal::NameBrackets:
      return "姓名不能含有“[”或“]”";
    case addressbook::ContactRefusal::MobileInvalid:
      return "请输入正确的手机号";
    case addressbook::ContactRefusal::ValueBar:
      return "联系人信息不能含有“|”";
    case addressbook::ContactRefusal::None:
      break;
  }
  return "";
}

}  // namespace

TForm9::TForm9(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("联系人信息"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(430, 330);
  Label1 = new QLabel(QStringLiteral("单击内容可修改"), this);
  Label1->setGeometry(12, 8, 200, 18);
  Label2 = new QLabel(this);
  Label2->hide();
  ListView1 = new QTreeWidget(this);
  ListView1->setGeometry(12, 30, 406, 244);
  ListView1->setColumnCount(2);
  ListView1->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("内容")});
  ListView1->setColumnWidth(0, 100);
  ListView1->setColumnWidth(1, 300);
  ListView1->setRootIsDecorated(false);
  ListView1->setItemsExpandable(false);
  ListView1->setUniformRowHeights(true);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView1->setStyleSheet(bookview::GridLines());
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(13);
  ListView1->setFont(f);
  // A child of the viewport, so its geometry uses the same coordinates as visualItemRect.
  Edit1 = new QLineEdit(ListView1->viewport());
  Edit1->setFixedWidth(281);
  // Any stored value whole: the book's texts are at most this long.
  Edit1->setMaxLength(static_cast<int>(xmldoc::kLimits.textSize));
  Edit1->hide();
  // The filter lets eventFilter commit the edit when the box loses the focus or the mouse leaves
  // it.
  Edit1->installEventFilter(this);
  Button1 = new QPushButton(QStringLiteral("确定"), this);
  Button1->setGeometry(110, 288, 90, 28);
  Button2 = new QPushButton(QStringLiteral("取消"), this);
  Button2->setGeometry(230, 288, 90, 28);
  connect(ListView1, &QTreeWidget::itemClicked, this, [this] { ListView1Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  FormCreate();
}

void TForm9::FormCreate() {
  for (const char* caption : kRowCaptions)
    ListView1->addTopLevelItem(new QTreeWidgetItem({QString::fromUtf8(caption), QString()}));
  ui::CentreOnScreen(this);
}

// Reads the UserRole copy, not the cell text, which bookview::Shown may have cut; a row index out
// of range gives an empty string.
QString TForm9::Value(int i) const {
  const QTreeWidgetItem* row = ListView1->topLevelItem(i);
  return row ? row->data(1, Qt::UserRole).toString() : QString();
}

void TForm9::SetValue(int i, const QString& value) {
  QTreeWidgetItem* row = ListView1->topLevelItem(i);
  if (!row) return;
  row->setText(1, bookview::Shown(value));
  row->setData(1, Qt::UserRole, value);
  // A value set here no longer counts as the stored one, so StoreValues encodes it again.
  stored_[i].reset();
}

void TForm9::SetStoredValue(int i, const std::string& stored) {
  SetValue(i, QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size())));
  // SetValue has just cleared stored_[i], so the bytes are kept only if they are set after that
  // call.
  if (i >= 0 && i < kRows) stored_[i] = stored;
}

bool TForm9::StoreValues(std::vector<addressbook::Value>* values) {
  values->clear();
  for (int i = 0; i < kRows; ++i) {
    const QString v = Value(i);
    // An untouched row set from stored bytes "abc" gives Kept("abc") byte for byte; any other row
    // goes through GBK conversion.
    if (stored_[i] && v == QString::fromUtf8(stored_[i]->data(), static_cast<qsizetype>(stored_[i]->size()))) {
      values->push_back(addressbook::Kept(*stored_[i]));
      continue;
    }
    std::string typed;
    // Stops at the first row GBK cannot encode; VALUES then holds only the rows before it.
    if (!gbk::FromUnicode(v, &typed)) {
      ui::ShowMessage(QStringLiteral("“%1”含有无法保存的字符%2，请修改后再保存")
                          .arg(QString::fromUtf8(kRowCaptions[i]), bookview::FirstNonGbk(v)));
      return false;
    }
    values->push_back(addressbook::Typed(TrimEntry(typed)));
  }
  return true;
}

// Opens the box only on a selected current row. An open edit is committed first, so its text
// reaches its own row before editedRow_ moves.
void TForm9::ListView1Click() {
  QTreeWidgetItem* row = ListView1->currentItem();
  if (!row || !row->isSelected()) return;
  CommitEdit();
  editedRow_ = ListView1->indexOfTopLevelItem(row);
  const QRect cell = ListView1->visualItemRect(row);
  Edit1->setText(Value(editedRow_));
  // Taken from the box after setText, so it equals the box text even if the maximum length cut the
  // value.
  opened_ = Edit1->text();
  // Covers column 1 of the row: x is column 0's width, and the top and height come from the row's
  // rectangle.
  Edit1->setGeometry(ListView1->columnWidth(0), cell.top(), 281, cell.height());
  Edit1->show();
  Edit1->setFocus();
  Edit1->selectAll();
}

void TForm9::CommitEdit() {
  // A box left as it was keeps the row's stored value.
  if (editedRow_ >= 0 && Edit1->text() != opened_) SetValue(editedRow_, Edit1->text());
  // Cleared so that a second commit, such as a focus-out after Return, writes nothing.
  editedRow_ = -1;
}

void TForm9::Edit1Exit() {
  CommitEdit();
  Edit1->hide();
}

// Hiding the box keeps what was typed in it.
void TForm9::Edit1MouseLeave() {
  CommitEdit();
  Edit1->hide();
}

void TForm9::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && !qobject_cast<QPushButton*>(focusWidget())) {
    if (Edit1->isVisible()) {
      Edit1Exit();
      // The list takes the focus back from the hidden box.
      ListView1->setFocus();
    }
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TForm9::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit1) {
    // Both checks test isVisible, because Edit1Exit hides the box and hiding it can raise another
    // of these events.
    if (event->type() == QEvent::FocusOut && Edit1->isVisible()) Edit1Exit();
    if (event->type() == QEvent::Leave && Edit1->isVisible()) Edit1MouseLeave();
  }
  return QDialog::eventFilter(watched, event);
}

void TForm9::Button1Click() {
  // An open edit is committed first, so the typed text is part of the values.
  if (Edit1->isVisible()) Edit1Exit();
  std::vector<addressbook::Value> values;
  if (!StoreValues(&values)) return;
  const addressbook::ContactRefusal refusal = addressbook::CheckContact(values);
  if (refusal != addressbook::ContactRefusal::None) {
    ui::ShowMessage(QString::fromUtf8(RefusalText(refusal)));
    return;
  }
  // The hidden label's path is split on commas. A path with no pieces, or more than kMaxLevel
  // pieces, closes the dialog without storing.
  const std::string contactPath = TrimEntry(gbk::FromUnicodeOrEmpty(Label2->text()));
  const size_t pieces = SplitByDelimiter(contactPath, ",").size();
  if (pieces == 0 || pieces > static_cast<size_t>(addressbook::kMaxLevel)) {
    close();
    return;
  }
  if (!Form2) return;
  // Only this exact title means adding; any other title stores an edit.
  const bool adding = windowTitle() == QStringLiteral("添加联系人信息");
  const bool stored = adding ? Form2->StoreNewContact(contactPath, values)
                             : Form2->StoreEditedContact(contactPath, values);
  // A refused store keeps the dialog open with its values.
  if (stored) close();
}

void TForm9::Button2Click() {
  // The box's text is committed to its row even on cancel, but nothing is stored.
  if (Edit1->isVisible()) Edit1Exit();
  close();
}
