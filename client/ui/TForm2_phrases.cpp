// The phrases tab: the type tree, the phrase list and its buttons, and "插入短语" on the
// SMS tab.
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTableWidget>

#include "TForm1.h"
#include "TForm11.h"
#include "TForm12.h"
#include "TForm2.h"
#include "TForm7.h"
#include "forms.h"
#include "msgbox.h"
#include "phrase_view.h"
#include "phrases.h"
#include "recipient_batch.h"

namespace {

// Builds the phrases tab and keeps its tree of phrase types in step with the files of the phrase
// folder under the install folder. Each type node stores under kFileRole the file it was listed
// from, and every read or delete uses that file rather than the shown name. Showing the tab
// reloads the types and the first type's phrases with phraseQuiet_ set, and selecting a type
// refills the phrase list from its file. Adding types and phrases, and editing phrases, are handed
// to the dialogs Form11 and Form12; Form7 handles insertion. Deletions are done here, and the list
// is re-read afterwards.
constexpr int kFileRole = Qt::UserRole;  // the file the type was listed from

// The stored bytes convert back unchanged, so the path matches what ListTypes reported.
std::string FileOf(const QTreeWidgetItem* node) {
  return node->data(0, kFileRole).toByteArray().toStdString();
}

}  // namespace

void TForm2::BuildPhraseControls() {
  TreeView2 = new QTreeWidget(TabSheet5);
  TreeView2->setGeometry(8, 8, 170, 350);
  TreeView2->setHeaderHidden(true);
  TreeView2->setRootIsDecorated(false);
  Button19 = new QPushButton(QStringLiteral("++"), TabSheet5);
  Button19->setGeometry(8, 366, 80, 28);
  Button20 = new QPushButton(QStringLiteral("--"), TabSheet5);
  Button20->setGeometry(98, 366, 80, 28);
  ListView5 = phraseview::MakeList(TabSheet5, 25);
  ListView5->setGeometry(186, 8, 412, 350);
  Button21 = new QPushButton(QStringLiteral("增加短语"), TabSheet5);
  Button21->setGeometry(290, 366, 96, 28);
  Button22 = new QPushButton(QStringLiteral("修改短语"), TabSheet5);
  Button22->setGeometry(396, 366, 96, 28);
  Button23 = new QPushButton(QStringLiteral("删除短语"), TabSheet5);
  Button23->setGeometry(502, 366, 96, 28);
  Button14 = new QPushButton(QStringLiteral("插入短语"), TabSheet3);
  Button14->setGeometry(448, 240, 100, 26);

  connect(TreeView2, &QTreeWidget::currentItemChanged, this, [this] { TreeView2Change(); });
  connect(ListView5, &QTableWidget::cellDoubleClicked, this, [this] { ListView5DblClick(); });
  connect(Button14, &QPushButton::clicked, this, [this] { Button14Click(); });
  connect(Button19, &QPushButton::clicked, this, [this] { Button19Click(); });
  connect(Button20, &QPushButton::clicked, this, [this] { Button20Click(); });
  connect(Button21, &QPushButton::clicked, this, [this] { Button21Click(); });
  connect(Button22, &QPushButton::clicked, this, [this] { Button22Click(); });
  connect(Button23, &QPushButton::clicked, this, [this] { Button23Click(); });
  // The types are reloaded each time the phrases tab becomes current, so files changed meanwhile
  // are picked up.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (PageControl1->currentWidget() == TabSheet5) TabSheet5Show();
  });
}

// The folder is rebuilt on each call from TForm1::InstallFolder and always ends with a slash.
std::string TForm2::PhraseFolder() { return (TForm1::InstallFolder() + QStringLiteral("/phrase/")).toStdString(); }

void TForm2::LoadPhraseTypes(const std::string& folder) {
  // Blocking stops currentItemChanged from calling TreeView2Change while the tree is being cleared
  // and refilled.
  const QSignalBlocker block(TreeView2);
  TreeView2->clear();
  for (const phrases::TypeFile& t : phrases::ListTypes(folder)) AddPhraseTypeNode(t.name, t.file);
}

void TForm2::AddPhraseTypeNode(const std::string& name, const std::string& file) {
  auto* node = new QTreeWidgetItem(TreeView2, {QString::fromStdString(name)});
  // An empty file name falls back to the name plus ".txt", so a type "问候" maps to "问候.txt".
  node->setData(0, kFileRole, QByteArray::fromStdString(file.empty() ? name + ".txt" : file));
}

void TForm2::LoadFirstPhraseList() {
  ListView5->setRowCount(0);
  // With no types, the list is simply left empty.
  if (TreeView2->topLevelItemCount() == 0) return;
  phraseview::Fill(ListView5,
                   phraseview::ReadPhrases(phrases::FilePath(PhraseFolder(), FileOf(TreeView2->topLevelItem(0))),
                                           phraseQuiet_),
                   false);
}

// When no type is selected it returns false and leaves PATH untouched.
bool TForm2::SelectedPhraseFile(std::string* path) const {
  const QTreeWidgetItem* node = TreeView2->currentItem();
  if (!node) return false;
  *path = phrases::FilePath(PhraseFolder(), FileOf(node));
  return true;
}

bool TForm2::SelectedPhrase(std::string* phrase) const { return phraseview::Selected(ListView5, phrase); }

// The trimmed shown text of each type is compared with NAME exactly as given.
bool TForm2::HasPhraseType(const std::string& name) const {
  for (int i = 0; i < TreeView2->topLevelItemCount(); ++i)
    if (TrimEntry(TreeView2->topLevelItem(i)->text(0).toStdString()) == name) return true;
  return false;
}

void TForm2::TabSheet5Show() {
  // The flag covers the whole reload, including the TreeView2Change that setCurrentItem below can
  // trigger once signals are unblocked.
  phraseQuiet_ = true;
  LoadPhraseTypes(PhraseFolder());
  LoadFirstPhraseList();
  TreeView2->setFocus();
  // The first type is selected only when nothing is current, so its phrases match the list
  // LoadFirstPhraseList filled.
  if (TreeView2->topLevelItemCount() > 0 && !TreeView2->currentItem())
    TreeView2->setCurrentItem(TreeView2->topLevelItem(0));
  phraseQuiet_ = false;
}

void TForm2::TreeView2Change() {
  ListView5->setRowCount(0);
  std::string path;
  if (!SelectedPhraseFile(&path)) return;
  phraseview::Fill(ListView5, phraseview::ReadPhrases(path, phraseQuiet_), false);
}

void TForm2::Button14Click() {
  if (Form7) Form7->exec();
}

void TForm2::Button19Click() {
  if (!Form11) return;
  // Edit1 is cleared so the dialog opens empty.
  Form11->Edit1->clear();
  Form11->exec();
}

void TForm2::Button20Click() {
  const QString caption = QStringLiteral("提醒");
  QTreeWidgetItem* node = TreeView2->currentItem();
  if (!node) {
    ui::MessageBox(this, QStringLiteral("请选择要删除的短语项！"), caption);
    return;
  }
  // Cancel returns focus to the tree and deletes nothing.
  if (ui::MessageBox(this, QStringLiteral("确定要删除") + node->text(0) + QStringLiteral("短语类型么？"), caption,
                     ui::MsgButtons::OkCancel) != ui::kIdOk) {
    TreeView2->setFocus();
    return;
  }
  // The file the node was listed from (a.b.txt lists as "a", and a trimmed name could be
  // another type's file).
  if (!phrases::DeleteTypeFile(PhraseFolder(), FileOf(node))) {
    ui::MessageBox(this, QStringLiteral("删除失败，该文件可能正被其他程序使用"), QStringLiteral("提示"));
    return;
  }
  // The node is removed only after its file was deleted, so a failed delete leaves the tree as it
  // was.
  delete node;
  ui::MessageBox(this, QStringLiteral("删除成功"), QStringLiteral("恭喜"));
}

void TForm2::Button21Click() {
  if (!TreeView2->currentItem()) {
    ui::MessageBox(this, QStringLiteral("请选择要修改的短语类型条目！"), QStringLiteral("提醒"));
    return;
  }
  if (!Form12) return;
  // The title is set from TForm12::kAddMode and the memo cleared before the dialog is shown.
  Form12->setWindowTitle(QString::fromUtf8(TForm12::kAddMode));
  Form12->Memo1->clear();
  Form12->exec();
}

void TForm2::Button22Click() {
  EditSelectedPhrase(QStringLiteral("请选择要修改的短语内容条目！"), QStringLiteral("提醒"));
}

void TForm2::ListView5DblClick() {
  EditSelectedPhrase(QStringLiteral("请选择要修改的短语条目！"), QStringLiteral("提示"));
}

// Shared by the edit button and double-click; only the texts of the no-selection message differ.
void TForm2::EditSelectedPhrase(const QString& noRow, const QString& caption) {
  std::string phrase;
  if (!SelectedPhrase(&phrase)) {
    ui::MessageBox(this, noRow, caption);
    return;
  }
  if (Form12) Form12->OpenForEdit(phrase);
}

void TForm2::Button23Click() {
  const QString caption = QStringLiteral("提醒");
  std::string phrase, path;
  if (!SelectedPhrase(&phrase)) {
    ui::MessageBox(this, QStringLiteral("请选择要删除的短语内容项！"), caption);
    return;
  }
  if (ui::MessageBox(this, QStringLiteral("确定要删除该短语内容么？"), caption, ui::MsgButtons::OkCancel) !=
      ui::kIdOk) {
    ListView5->setFocus();
    return;
  }
  const phrases::Change c =
      SelectedPhraseFile(&path) ? phrases::DeletePhrase(path, phrase) : phrases::Change::Failed;
  if (c == phrases::Change::Done)
    ui::MessageBox(this, QStringLiteral("删除成功"), QStringLiteral("恭喜"));
  else if (c == phrases::Change::NotFound)
    ui::MessageBox(this, QStringLiteral("删除失败，该短语已不在短语文件中（文件可能已被其他程序修改）"), caption);
  else
    ui::MessageBox(this, QStringLiteral("删除失败，该文件可能正被其他程序使用"), caption);
  // The list is re-read after every outcome, failures included.
  TreeView2Change();  // the list as the file now holds it
}
