// The address-book page: the group tree, the contact list, their menus, the editors'
// stores, backup and restore, and the address-book source of the recipient menu.
#include <QCursor>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "TForm1.h"
#include "TForm10.h"
#include "TForm2.h"
#include "TForm8.h"
#include "TForm9.h"
#include "address_book_view.h"
#include "forms.h"
#include "gbk.h"
#include "msgbox.h"
#include "window_util.h"

namespace {

using addressbook::Path;

// There is one column per stored field, kFieldCount in all. The 编号 column is one pixel wide, so it
// keeps its text in the row while taking almost no room.
const bookview::Column kColumns[addressbook::kFieldCount] = {
    {"编号", 1},      {"姓名", 80},      {"手机号码", 80},  {"称呼", 80}, {"邮箱", 80},
    {"地址", 100},    {"公司名称", 100}, {"公司电话", 100}, {"传真", 80}, {"邮编", 80}};

// Takes a UTF-8 literal and titles the box 提示; Remind below takes a QString and titles it 提醒.
void Prompt(QWidget* parent, const char* text) {
  ui::MessageBox(parent, QString::fromUtf8(text), QStringLiteral("提示"));
}

void Remind(QWidget* parent, const QString& text) { ui::MessageBox(parent, text, QStringLiteral("提醒")); }

// A change that did not reach the file: a failed save, or nothing left to change.
void ReportChangeFailure(QWidget* parent, const addressbook::Book& book, const std::string& error) {
  // When the save itself did not fail, the book refused the change, so the user is asked to
  // reselect instead of being shown the error text.
  if (book.SaveFailed())
    Remind(parent, QStringLiteral("通讯录保存失败，文件未被修改：") + QString::fromLocal8Bit(error.c_str()));
  else
    Remind(parent, QStringLiteral("通讯录已被改变，请重新选择后再试"));
}

void ReportLoadFailure(const std::string& error) {
  // The error text is in the local 8-bit encoding, hence fromLocal8Bit.
  ui::ShowGeneralError(QStringLiteral("无法读取通讯录：") + QString::fromLocal8Bit(error.c_str()));
}

// Runs a file dialog with a class-library filter.
bool RunFileDialog(QWidget* parent, bool save, const QString& filter, QString* path) {
  QFileDialog dialog(parent);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Save mode accepts a name that does not exist yet; open mode accepts only an existing file.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // FILTER is in the pipe-separated form such as 所有文件(*.*)|*.*, and DialogFilter converts it for
  // setNameFilter.
  dialog.setNameFilter(bookview::DialogFilter(filter));
  // A cancel or an empty selection returns false and leaves PATH untouched.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  *path = dialog.selectedFiles().first();
  return true;
}

// Hands an accepted label edit to the window instead of writing it into the item.
class LabelEditDelegate : public QStyledItemDelegate {
 public:
  LabelEditDelegate(TForm2* form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}
  // The whole stored caption, whatever the node shows of it.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    QTreeWidgetItem* node = form_->TreeView1->itemFromIndex(index);
    // Editors that are not line edits, or indices without an item, get the default behaviour.
    if (!edit || !node) return QStyledItemDelegate::setEditorData(editor, index);
    // Typing is capped at xmldoc::kLimits.textSize characters.
    edit->setMaxLength(static_cast<int>(xmldoc::kLimits.textSize));
    edit->setText(QString::fromStdString(bookview::TextOf(node)));
  }
  // The model is never written here. The item's label changes only when TreeView1Edited stores the
  // rename, so a refused edit leaves the old label in place.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    QTreeWidgetItem* node = form_->TreeView1->itemFromIndex(index);
    if (edit && node) form_->TreeView1Edited(node, edit->text());
  }

 private:
  TForm2* form_;
};

// Right clicks on the tree open its menus and never select.
class TreeMouseFilter : public QObject {
 public:
  TreeMouseFilter(TForm2* form, QObject* parent) : QObject(parent), form_(form) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Right-button presses and double clicks are swallowed, so the view never moves the selection
    // on them. Only the press opens a menu, and that menu acts on the node already selected.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() == Qt::RightButton) {
        if (event->type() == QEvent::MouseButtonPress) form_->TreeView1MouseDown(me->button());
        return true;
      }
    }
    // Context-menu events are swallowed as well, so the only menu shown is the one
    // TreeView1MouseDown pops up.
    if (event->type() == QEvent::ContextMenu) return true;
    return QObject::eventFilter(watched, event);
  }

 private:
  TForm2* form_;
};

// A new last child of PARENT, selected unless PARENT is the root; CAPTION is stored text.
void AddTreeNode(QTreeWidget* tree, QTreeWidgetItem* parent, const std::string& caption, const Path& path,
                 bool contact) {
  addressbook::Node n;
  n.caption = caption;
  n.path = path;
  n.contact = contact;
  QTreeWidgetItem* item = bookview::AddNode(parent, n, true);
  parent->setExpanded(true);
  // A one-element path is a child of the root and is not selected. For example, a new group {2}
  // stays unselected, while {2,0} is selected. Selecting fires TreeView1Change, which reloads the
  // file and refills the list.
  if (path.size() > 1) tree->setCurrentItem(item);
}

}  // namespace

std::string TForm2::AddressBookFile() {
  // The path is rebuilt from InstallFolder on every call, and toStdString gives it as UTF-8.
  return (TForm1::InstallFolder() + QStringLiteral("/LinkmanBook/Contacts.xml")).toStdString();
}

void TForm2::BuildAddressBook() {
  Label12 = new QLabel(QStringLiteral("通讯录联系信息"), TabSheet4);
  Label12->setGeometry(216, 8, 200, 18);
  TreeView1->setGeometry(8, 8, 200, 356);
  TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
  // In-place editing starts on a click on the item that is already selected, on the edit key, or
  // through N9Click's editItem.
  TreeView1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  TreeView1->setItemDelegate(new LabelEditDelegate(this, TreeView1));
  TreeView1->setContextMenuPolicy(Qt::PreventContextMenu);
  // The filter sits on the viewport because mouse events over the items of a scroll-area view are
  // delivered to its viewport widget.
  TreeView1->viewport()->installEventFilter(new TreeMouseFilter(this, TreeView1));
  // Every selection change reloads the book from its file, as described in TreeView1Change.
  connect(TreeView1, &QTreeWidget::itemSelectionChanged, this, [this] { TreeView1Change(); });

  ListView4 = new QTreeWidget(TabSheet4);
  ListView4->setGeometry(216, 30, 384, 334);
  bookview::SetUpList(ListView4, kColumns, false);
  connect(ListView4, &QTreeWidget::itemDoubleClicked, this, [this] { ListView4DblClick(); });

  const struct {
    QPushButton** button;
    const char* caption;
    void (TForm2::*handler)();
  } buttons[] = {{&Button10, "新增联系人", &TForm2::Button10Click},
                 {&Button17, "修改联系人", &TForm2::Button17Click},
                 {&Button18, "删除联系人", &TForm2::Button18Click},
                 {&Button27, "通讯录备份", &TForm2::Button27Click},
                 {&Button42, "通讯录恢复", &TForm2::Button42Click}};
  int x = 216;
  for (const auto& b : buttons) {
    *b.button = new QPushButton(QString::fromUtf8(b.caption), TabSheet4);
    auto handler = b.handler;
    connect(*b.button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    // Button18 is left out of the row so that the visible buttons stay contiguous. Button10,
    // Button17, Button27 and Button42 land at x 216, 314, 412 and 510, and Button18 goes at 608.
    // It is then hidden and disabled, so contact deletion goes through the menus.
    if (b.button == &Button18) continue;
    (*b.button)->setGeometry(x, 372, 90, 28);
    // Each step is the 90-pixel width plus an 8-pixel gap.
    x += 98;
  }
  Button18->setGeometry(x, 372, 90, 28);
  Button18->hide();
  Button18->setEnabled(false);

  PopupMenu3 = new QMenu(this);
  // The actions are kept so that TreeView1MouseDown can enable or disable N8 and N10.
  N8 = PopupMenu3->addAction(QStringLiteral("新增分组"), this, [this] { N8Click(); });
  N9 = PopupMenu3->addAction(QStringLiteral("重命名分组"), this, [this] { N9Click(); });
  N10 = PopupMenu3->addAction(QStringLiteral("删除分组"), this, [this] { N10Click(); });
  N11 = PopupMenu3->addAction(QStringLiteral("添加联系人"), this, [this] { N11Click(); });
  PopupMenu4 = new QMenu(this);
  N12 = PopupMenu4->addAction(QStringLiteral("修改联系人"), this, [this] { N12Click(); });
  N13 = PopupMenu4->addAction(QStringLiteral("删除联系人"), this, [this] { N13Click(); });

  // These are the default dialog runners; the members can be replaced by assignment.
  SaveDialog1Run = [this](const QString& filter, QString* path) { return RunFileDialog(this, true, filter, path); };
  OpenDialog1Run = [this](const QString& filter, QString* path) { return RunFileDialog(this, false, filter, path); };

  // The address-book source of the recipient menu; other sources go where they went.
  auto previous = SourceMenuHook;
  // The previous hook is captured by value, so a hook set before this one still receives every
  // item except N3. A hook set later wraps this one in the same way.
  SourceMenuHook = [this, previous](QAction* item, const RecipientControls& c) {
    if (item == N3) {
      // With no Form10, the item does nothing.
      if (Form10) Form10->exec();
      return;
    }
    if (previous) previous(item, c);
  };
  // This is installed only when no initialisation hook exists yet, so a hook set earlier takes
  // precedence.
  if (!Treev1_InitializationHook) Treev1_InitializationHook = [](TForm2* f) { f->AddressTreeBuild(); };
}

void TForm2::AddressTreeBuild() {
  std::string error;
  // On a failed load the error is shown and the tree keeps whatever it held.
  if (!XMLDocument1.Load(AddressBookFile(), &error)) {
    ReportLoadFailure(error);
    return;
  }
  bookview::FillTree(TreeView1, XMLDocument1.Tree(), true);
}

void TForm2::TreeView1Change() {
  QTreeWidgetItem* node = bookview::Selected(TreeView1);
  // With no selection, for example right after a clear, the list keeps its rows.
  if (!node) return;
  std::string error;
  if (!XMLDocument1.Load(AddressBookFile(), &error)) {
    ReportLoadFailure(error);
    return;
  }
  const Path path = bookview::PathOf(node);
  // Emptied before the listing, so that the old rows and the new are never held together.
  ListView4->clear();
  bookview::FillRows(ListView4, XMLDocument1.List(path));
  // A group shows only its rows. A contact also has its own row made current and focused.
  if (!bookview::IsContact(node)) return;
  // A contact's own row.
  if (QTreeWidgetItem* row = bookview::FindByPath(ListView4, path)) {
    ListView4->setCurrentItem(row);
    ListView4->setFocus();
  }
}

void TForm2::TreeView1Edited(QTreeWidgetItem* node, const QString& typed) {
  std::string text;
  // FromUnicode fails when the typed text holds a character GBK cannot represent.
  if (!gbk::FromUnicode(typed, &text)) {
    // A caption left as it was keeps its stored characters.
    if (typed == QString::fromStdString(bookview::TextOf(node))) return;
    // The message names the first such character, so the user knows what to change.
    Remind(this, QStringLiteral("名称含有无法保存的字符%1，请修改后再保存").arg(bookview::FirstNonGbk(typed)));
    return;
  }
  // The stored caption is derived from the typed text and from whether the node is a group. That
  // result, converted to UTF-8, becomes the label, not the typed text.
  const std::string caption = addressbook::RenamedCaption(text, !bookview::IsContact(node));
  std::string error;
  // Rename writes the file; on a refusal the label stays as it was, because the delegate never
  // wrote it.
  if (!XMLDocument1.Rename(bookview::PathOf(node), caption, &error)) {
    ReportChangeFailure(this, XMLDocument1, error);
    return;
  }
  bookview::SetText(node, 0, gbk::ToUtf8(caption));
}

void TForm2::TreeView1MouseDown(Qt::MouseButton button) {
  if (button != Qt::RightButton) return;
  // The menu acts on the node already selected, since the filter stops a right click from
  // selecting. With no selection, no menu appears.
  QTreeWidgetItem* node = bookview::Selected(TreeView1);
  if (!node) return;
  // MenuFor picks the menu and the state of the two group items from the path and the node kind.
  // N9 and N11 are never changed here.
  const addressbook::MenuState m = addressbook::MenuFor(bookview::PathOf(node), bookview::IsContact(node));
  N8->setEnabled(m.newGroup);
  N10->setEnabled(m.deleteGroup);
  (m.contactMenu ? PopupMenu4 : PopupMenu3)->popup(QCursor::pos());
}

void TForm2::N8Click() {
  QTreeWidgetItem* node = bookview::Selected(TreeView1);
  if (!node || !Form8) return;
  // A node whose path already has kMaxLevel or more elements gets no child group.
  if (static_cast<int>(bookview::PathOf(node).size()) >= addressbook::kMaxLevel) {
    ui::ShowMessage(QStringLiteral("通讯录最多只能添加3个级别的分组！"));
    return;
  }
  Form8->exec();
}

void TForm2::N9Click() {
  // The delegate then routes the accepted text to TreeView1Edited.
  if (QTreeWidgetItem* node = bookview::Selected(TreeView1)) TreeView1->editItem(node, 0);
}

void TForm2::N10Click() {
  std::string error;
  // The book is reloaded before the question, so Remove works on the file as it is now.
  if (!XMLDocument1.Load(AddressBookFile(), &error)) {
    ReportLoadFailure(error);
    return;
  }
  if (ui::MessageBox(this, QStringLiteral("确定删除么？"), QStringLiteral("提醒"), ui::MsgButtons::OkCancel) !=
      ui::kIdOk)
    return;
  // The selection is read after the dialog closes; if it has gone, nothing is removed.
  QTreeWidgetItem* node = bookview::Selected(TreeView1);
  if (!node) return;
  const Path path = bookview::PathOf(node);
  // Remove gets both the path and the node's stored text. A refusal without a save error shows the
  // reselect message.
  if (!XMLDocument1.Remove(path, bookview::TextOf(node), &error)) {
    ReportChangeFailure(this, XMLDocument1, error);
    return;
  }
  // An empty path is the root. Removing it leaves nothing to show, so both views are cleared
  // instead of pruned.
  if (path.empty()) {
    TreeView1->clear();
    ListView4->clear();
    return;
  }
  bookview::RemovePath(ListView4, path);
  bookview::RemovePath(TreeView1, path);
}

// Deleting a contact, whether from its menu or Button18, goes through the same confirm-and-remove
// steps as deleting a group, acting on the tree selection.
void TForm2::N13Click() { N10Click(); }
void TForm2::Button18Click() { N13Click(); }
void TForm2::Button10Click() { N11Click(); }
void TForm2::ListView4DblClick() { Button17Click(); }

void TForm2::N11Click() {
  QTreeWidgetItem* node = bookview::Selected(TreeView1);
  // A missing Form9 gets the same message as a missing selection.
  if (!node || !Form9) {
    Prompt(this, "请指定要增加联系人的分组");
    return;
  }
  const Path path = bookview::PathOf(node);
  const addressbook::AddRefusal refusal = addressbook::CheckAddContact(path, bookview::IsContact(node));
  // TooDeep is tested before NotGroup.
  if (refusal == addressbook::AddRefusal::TooDeep) {
    Prompt(this, "通讯录最多只能添加3个级别的分组！");
    return;
  }
  Form9->setWindowTitle(QStringLiteral("添加联系人信息"));
  if (refusal == addressbook::AddRefusal::NotGroup) {
    Prompt(this, "该分组不能添加联系人");
    return;
  }
  // Clearing every row keeps values from an earlier edit out of the new contact.
  for (int i = 0; i < TForm9::kRows; ++i) Form9->SetValue(i, QString());
  Path contactPath = path;
  // The new contact's path is the group's path plus the group's current child count. For example,
  // group {1} with 4 children gives {1,4}. StoreNewContact parses a path of this form and drops
  // its last element to find the group.
  contactPath.push_back(XMLDocument1.ChildCount(path));
  Form9->Label2->setText(QString::fromLatin1(addressbook::FormatPath(contactPath).c_str()));
  Form9->exec();
}

void TForm2::N12Click() {
  QTreeWidgetItem* node = bookview::Selected(TreeView1);
  if (!node || !Form9) return;
  const Path path = bookview::PathOf(node);
  // A group node is ignored without a message.
  if (!XMLDocument1.IsContact(path)) return;
  const std::vector<std::string> fields = XMLDocument1.Fields(path);
  // Fields must hold at least TForm9::kRows entries.
  for (int i = 0; i < TForm9::kRows; ++i) Form9->SetStoredValue(i, fields[static_cast<size_t>(i)]);
  // The element's current position, which the store uses and writes as its ContactPath.
  Form9->Label2->setText(QString::fromLatin1(addressbook::FormatPath(path).c_str()));
  Form9->setWindowTitle(QStringLiteral("修改联系人信息"));
  Form9->exec();
}

void TForm2::Button17Click() {
  QTreeWidgetItem* row = ListView4->currentItem();
  const Path path = row ? bookview::PathOf(row) : Path();
  // A row must be current, selected and a contact in the book held in memory.
  if (!row || !row->isSelected() || !Form9 || !XMLDocument1.IsContact(path)) {
    Prompt(this, "请选择通讯录联系信息表中的要修改的项");
    return;
  }
  // The values come from the list's columns, starting at column 1, not from the file. Form9 row 0
  // takes column 1, 姓名.
  for (int i = 0; i < TForm9::kRows; ++i) Form9->SetStoredValue(i, bookview::TextOf(row, i + 1));
  Form9->Label2->setText(QString::fromLatin1(addressbook::FormatPath(path).c_str()));
  Form9->setWindowTitle(QStringLiteral("修改联系人信息"));
  Form9->exec();
}

bool TForm2::StoreGroup(const std::string& name) {
  QTreeWidgetItem* node = bookview::Selected(TreeView1);
  if (!node) return false;
  const Path parent = bookview::PathOf(node);
  Path added;
  std::string error;
  // The new group goes under the selected node, whatever its kind. The book reports the group's
  // path in ADDED.
  if (!XMLDocument1.AddGroup(parent, name, &added, &error)) {
    ReportChangeFailure(this, XMLDocument1, error);
    return false;
  }
  // The caption is read back from the book rather than taken from NAME. The node is selected
  // unless it is top-level.
  AddTreeNode(TreeView1, node, XMLDocument1.Caption(added), added, false);
  return true;
}

bool TForm2::StoreNewContact(const std::string& contactPath, const std::vector<addressbook::Value>& values) {
  Path path;
  // An unparsable path returns false with no message.
  if (!addressbook::ParsePath(contactPath, &path)) return false;
  // The parent is the path without its last element: {1,4} gives group {1}.
  const Path parent(path.begin(), path.end() - 1);
  Path added;
  std::string error;
  if (!XMLDocument1.AddContact(parent, values, contactPath, &added, &error)) {
    ReportChangeFailure(this, XMLDocument1, error);
    return false;
  }
  // The row and the tree node use ADDED as the book reports it, not the parsed path.
  bookview::AddRow(ListView4, added, XMLDocument1.Fields(added));
  // A tree node is added only when the group is present in the tree.
  if (QTreeWidgetItem* group = bookview::FindByPath(TreeView1, parent))
    AddTreeNode(TreeView1, group, XMLDocument1.Caption(added), added, true);
  return true;
}

bool TForm2::StoreEditedContact(const std::string& contactPath, const std::vector<addressbook::Value>& values) {
  Path path;
  if (!addressbook::ParsePath(contactPath, &path)) return false;
  std::string error;
  if (!XMLDocument1.EditContact(path, values, contactPath, &error)) {
    ReportChangeFailure(this, XMLDocument1, error);
    return false;
  }
  const std::vector<std::string> fields = XMLDocument1.Fields(path);
  // Every list row with that path is refreshed in place, not only the current one.
  for (QTreeWidgetItem* row : bookview::Items(ListView4))
    if (bookview::PathOf(row) == path) bookview::SetRowFields(row, fields);
  if (QTreeWidgetItem* node = bookview::FindByPath(TreeView1, path))
    bookview::SetText(node, 0, XMLDocument1.Caption(path));
  return true;
}

void TForm2::Button27Click() {
  QString chosen;
  if (!SaveDialog1Run || !SaveDialog1Run(QStringLiteral("所有文件(*.*)|*.*"), &chosen)) return;
  std::string error;
  // ".xml" is always appended, so "backup" becomes "backup.xml" and "a.xml" becomes "a.xml.xml".
  // The error detail is not shown.
  if (addressbook::CopyBookFile(AddressBookFile(), (chosen + QStringLiteral(".xml")).toStdString(), &error))
    ui::MessageBox(this, QStringLiteral("通讯录备份成功"), QStringLiteral("恭喜"));
  else
    Remind(this, QStringLiteral("通讯录备份失败，文件可能被其他程序使用"));
}

void TForm2::Button42Click() {
  QString chosen;
  if (!OpenDialog1Run || !OpenDialog1Run(QStringLiteral("所有文件(*.xml)|*.xml"), &chosen)) return;
  std::string error;
  // A file without a contact replaces a book that has some only when the user says so.
  const auto confirm = [this](int64_t contactsNow) {
    return ui::MessageBox(this,
                          QStringLiteral("所选文件中没有联系人。恢复后，当前通讯录中的%1个联系人将被清空。\r确定要恢复吗？")
                              .arg(contactsNow),
                          QStringLiteral("提醒"), ui::MsgButtons::OkCancel) == ui::kIdOk;
  };
  // On Restored, both views are emptied before Treev1_Initialization runs, so nothing of the old
  // book stays shown.
  switch (addressbook::RestoreBookFile(chosen.toStdString(), AddressBookFile(), confirm, &error)) {
    case addressbook::RestoreOutcome::Restored:
      TreeView1->clear();
      ListView4->clear();
      Treev1_Initialization();
      ui::MessageBox(this, QStringLiteral("通讯录恢复成功"), QStringLiteral("恭喜"));
      return;
    case addressbook::RestoreOutcome::NotABook:
      Remind(this, QStringLiteral("通讯录恢复失败，所选文件不是有效的通讯录：") +
                       QString::fromLocal8Bit(error.c_str()));
      return;
    // The user cancelled the confirmation, so nothing is shown.
    case addressbook::RestoreOutcome::Declined:
      return;
    // Unreadable and WriteFailed share one message.
    case addressbook::RestoreOutcome::Unreadable:
    case addressbook::RestoreOutcome::WriteFailed:
      Remind(this, QStringLiteral("通讯录恢复失败，文件可能被其他程序使用"));
      return;
  }
}

void TForm2::N3Click() {
  RecipientControls c;
  // TargetTab must find the recipient controls and VerificationPrecheck must pass before Form10
  // opens.
  if (!TargetTab(&c) || !VerificationPrecheck(c) || !Form10) return;
  Form10->exec();
}
