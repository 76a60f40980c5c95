// The address-book page of the main window, the group and contact editors and the
// picker that imports contacts into a send tab's list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "TForm1.h"
#include "TForm10.h"
#include "TForm2.h"
#include "TForm8.h"
#include "TForm9.h"
#include "address_book_view.h"
#include "forms.h"
#include "gbk.h"
#include "msgbox.h"
#include "recipient_model.h"
#include "hostile_books.h"
#include "test_support.h"

namespace {

using addressbook::Path;

// Both statics are built on the first call only, so each fixture's SetUp can call this again and
// again; the background message script then lives until the process exits.
QApplication* App() {
  static QApplication* app = testsupport::App();
  // Boxes outside a test's own script (the login window's notice check) never wait.
  static ui::ScriptedMessages background;
  return app;
}

// Builds a record of ten bar-separated fields: name, mobile, seven empty fields, then the path.
// For example, Rec("甲", "13800000001", "0,0") gives "甲|13800000001||||||||0,0", the form RecordOf
// returns.
std::string Rec(const std::string& name, const std::string& mobile, const std::string& path) {
  return name + "|" + mobile + "|||||||" + "|" + path;
}

// The element's attribute holds the caption the tree shows, and the record text is the element's
// content; TreeListingAndTheContactsOwnRow relies on both.
std::string Contact(const std::string& name, const std::string& mobile, const std::string& path) {
  return "<人员 备注=\"" + name + "\">" + Rec(name, mobile, path) + "</人员>";
}

// Root; a group with a contact and a level-2 group of two contacts; a contact on the root.
const std::string kBook = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<book caption=\"[通讯录]\">"
                          "<team 备注=\"[同事]\">" + Contact("甲", "13800000001", "0,0") +
                          "<人员 备注=\"[组内]\">" + Contact("乙", "13800000002", "0,1,0") +
                          Contact("丙", "13800000003", "0,1,1") + "</人员></team>" +
                          Contact("丁", "13800000004", "1") + "</book>\n";

// The nine values of the contact editor as typed (UTF-8 here, GBK for the store).
std::vector<addressbook::Value> TypedValues(const std::vector<std::string>& utf8) {
  // The vector is sized to kValueCount, so short input leaves the later values
  // default-constructed, and input beyond kValueCount is dropped by the loop bound.
  std::vector<addressbook::Value> v(addressbook::kValueCount);
  for (size_t i = 0; i < utf8.size() && i < v.size(); ++i) {
    std::string g;
    // A text with no GBK form fails the calling test and names the text, but the loop still goes
    // on to the next value.
    EXPECT_TRUE(gbk::FromUtf8(utf8[i], &g)) << utf8[i];
    v[i] = addressbook::Typed(g);
  }
  return v;
}

// Runs INSIDE while DIALOG is shown modally by START, then closes it if still open.
// Returns whether the dialog was shown.
bool WhileModal(QDialog* dialog, const std::function<void()>& start, const std::function<void()>& inside = {}) {
  // The timer is queued before START so that it fires inside the dialog's own modal loop, while
  // the dialog is visible; if START never shows the dialog, the timer runs later and shown stays
  // false.
  bool shown = false;
  // The dialog is the timer's context object, so the lambda is dropped if the dialog is destroyed
  // first.
  QTimer::singleShot(0, dialog, [&] {
    shown = dialog->isVisible();
    if (inside) inside();
    // Rejecting ends the modal loop, so START returns even when INSIDE left the dialog open.
    if (dialog->isVisible()) dialog->reject();
  });
  start();
  // Runs the timer when START entered no event loop, so that shown is settled before it is read
  // and before the captured references go out of scope.
  QCoreApplication::processEvents();
  return shown;
}

// Each test gets a fresh temporary install folder holding LinkmanBook/Contacts.xml; Open builds
// the main window and the three dialogs over that folder.
class AddressBookPage : public ::testing::Test {
 protected:
  // The install folder must be set and the LinkmanBook folder created before WriteBook, because
  // BookPath points inside it.
  void SetUp() override {
    App();
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("LinkmanBook")));
    TForm1::SetInstallFolder(dir_.path());
    WriteBook(kBook);
  }
  // The three dialogs are deleted before the main window and Form1, and every global is reset, so
  // the next test starts without dangling pointers.
  void TearDown() override {
    delete Form8;
    delete Form9;
    delete Form10;
    Form8 = nullptr;
    Form9 = nullptr;
    Form10 = nullptr;
    if (w) {
      w->KillStep = nullptr;
      delete w;
    }
    delete Form1;
    Form1 = nullptr;
    // Form2 is the same object as w, which was already deleted above, so it is only cleared.
    Form2 = nullptr;
    TForm1::SetInstallFolder(QString());
  }
  // The scripted message scope covers only the window's construction; whatever it showed is kept
  // in startupShown so that a test can check the load errors.
  void Open() {
    {
      ui::ScriptedMessages startup;  // the number database is missing here
      Form2 = w = new TForm2();
      startupShown = startup.Shown();
    }
    // Stops the main form's timer so that its ticks do not run between the steps of a test.
    if (Form1->Timer1) Form1->Timer1->SetEnabled(false);
    // Replaces both process hooks with no-ops, so that nothing the window runs during a test
    // reaches outside it.
    w->TerminateStep = [] {};
    w->KillStep = [](const std::string&) {};
    // The group editor, the contact editor and the picker are created after the main window.
    Form8 = new TForm8();
    Form9 = new TForm9();
    Form10 = new TForm10();
  }
  // The same file the install folder setting points the window at, so reads and writes here see
  // what the window stores.
  std::string BookPath() const { return (dir_.path() + "/LinkmanBook/Contacts.xml").toStdString(); }
  void WriteBook(const std::string& bytes) { testsupport::WriteBytes(BookPath(), bytes); }
  std::string BookBytes() const { return testsupport::ReadBytes(BookPath()); }

  // Returns null when no tree node has that path.
  QTreeWidgetItem* Node(const Path& p) const { return bookview::FindByPath(w->TreeView1, p); }
  // Making the item current is what refills the list, as the tests show after each Select.
  void Select(const Path& p) {
    QTreeWidgetItem* n = Node(p);
    ASSERT_NE(n, nullptr) << addressbook::FormatPath(p);
    w->TreeView1->setCurrentItem(n);
  }
  // The captions of the list's rows with their "姓名".
  std::vector<std::string> Listed() const {
    std::vector<std::string> out;
    // Column 1 holds the name; column 0 holds the path.
    for (int i = 0; i < w->ListView4->topLevelItemCount(); ++i)
      out.push_back(w->ListView4->topLevelItem(i)->text(1).toStdString());
    return out;
  }
  std::vector<std::string> Captions(const QTreeWidgetItem* n) const {
    std::vector<std::string> out;
    // Reads only the direct children's captions, not the deeper ones.
    for (int i = 0; i < n->childCount(); ++i) out.push_back(n->child(i)->text(0).toStdString());
    return out;
  }
  // Loads the file on its own, apart from the window, so the checks see what was really saved; a
  // load error fails the test and prints the error.
  addressbook::Book Reread() const {
    addressbook::Book b;
    std::string error;
    EXPECT_TRUE(b.Load(BookPath(), &error)) << error;
    return b;
  }
  // Rereads the whole file on each call.
  std::string RecordOf(const Path& p) const { return Reread().RecordText(p); }
  // Fills the contact editor's rows (UTF-8), the rest empty.
  static void Values(const std::vector<std::string>& v) {
    // Rows past the given values are set empty, so values left over from an earlier case never
    // remain.
    for (int i = 0; i < TForm9::kRows; ++i)
      Form9->SetValue(i, i < static_cast<int>(v.size()) ? QString::fromStdString(v[i]) : QString());
  }
  void RightClickOn(QTreeWidgetItem* item) {
    // Aims at the middle of the item's rectangle, in viewport coordinates, with the global
    // position mapped from it.
    const QPoint at = w->TreeView1->visualItemRect(item).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, w->TreeView1->viewport()->mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    // Only a press is sent, so any menu comes from the press handler alone.
    QApplication::sendEvent(w->TreeView1->viewport(), &press);
  }
  // Both popups are hidden so that the next case starts with none visible.
  void CloseMenus() {
    w->PopupMenu3->hide();
    w->PopupMenu4->hide();
  }

  // Removed together with its files when the fixture is destroyed.
  QTemporaryDir dir_;
  // The main window under test; Open also stores it in Form2.
  TForm2* w = nullptr;
  // The boxes shown while the window was being built, in order.
  std::vector<ui::MsgRecord> startupShown;
};

// The tree keeps the file's order; groups show their bracketed captions, and contacts show plain
// names.
TEST_F(AddressBookPage, TreeListingAndTheContactsOwnRow) {
  Open();
  ASSERT_EQ(w->TreeView1->topLevelItemCount(), 1);
  QTreeWidgetItem* root = w->TreeView1->topLevelItem(0);
  EXPECT_EQ(root->text(0), QStringLiteral("[通讯录]"));
  // The root holds one level-1 group and one contact.
  EXPECT_EQ(Captions(root), (std::vector<std::string>{"[同事]", "丁"}));
  EXPECT_EQ(Captions(root->child(0)), (std::vector<std::string>{"甲", "[组内]"}));
  EXPECT_EQ(Captions(root->child(0)->child(1)), (std::vector<std::string>{"乙", "丙"}));
  // Tree nodes can be renamed in place.
  EXPECT_TRUE(root->child(0)->flags() & Qt::ItemIsEditable);

  // Ten columns, one per record field; the path column is kept 1 pixel wide.
  EXPECT_EQ(w->ListView4->columnCount(), 10);
  EXPECT_EQ(w->ListView4->headerItem()->text(2), QStringLiteral("手机号码"));
  EXPECT_EQ(w->ListView4->columnWidth(0), 1);

  // Selecting the root lists all four contacts, nested ones included, in document order.
  Select({});
  EXPECT_EQ(Listed(), (std::vector<std::string>{"甲", "乙", "丙", "丁"}));
  // After a group is selected the list has no current row.
  EXPECT_EQ(w->ListView4->currentItem(), nullptr) << "a group's caption matches no row";
  // The level-2 group lists only its own two contacts, with the path in column 0 and the mobile in
  // column 2.
  Select({0, 1});
  EXPECT_EQ(Listed(), (std::vector<std::string>{"乙", "丙"}));
  EXPECT_EQ(w->ListView4->topLevelItem(0)->text(0), QStringLiteral("0,1,0"));
  EXPECT_EQ(w->ListView4->topLevelItem(1)->text(2), QStringLiteral("13800000003"));
  // Selecting a contact lists just that contact, makes its row current and selected, and moves the
  // focus to the list.
  Select({1});
  EXPECT_EQ(Listed(), (std::vector<std::string>{"丁"}));
  EXPECT_EQ(w->ListView4->currentItem(), w->ListView4->topLevelItem(0));
  EXPECT_TRUE(w->ListView4->currentItem()->isSelected());
  EXPECT_EQ(w->focusWidget(), w->ListView4);
}

TEST_F(AddressBookPage, LoadFailuresReportAndKeepWhatIsShown) {
  WriteBook("<book><team 备注=\"[a]\"/></book>");  // no attribute on the root
  Open();
  // The first box comes from the missing number database, the second from the book that could not
  // be read.
  ASSERT_EQ(startupShown.size(), 2u);
  EXPECT_TRUE(startupShown[1].text.contains(QStringLiteral("无法读取通讯录")));
  EXPECT_EQ(startupShown[1].icon, ui::MsgIcon::Error);
  // After a failed load the tree stays empty.
  EXPECT_EQ(w->TreeView1->topLevelItemCount(), 0);

  // The tree is cleared and filled again by hand, because the window loads only when it is built.
  WriteBook(kBook);
  w->TreeView1->clear();
  w->Treev1_Initialization();
  Select({0});
  ASSERT_EQ(Listed().size(), 3u);
  // The file is broken after the tree was filled, so the next selection must read it again and
  // fail.
  WriteBook("<book caption=\"x\"><team>");
  ui::ScriptedMessages msgs;
  // Selecting reads the file again: one error box.
  Select({1});
  ASSERT_EQ(msgs.Shown().size(), 1u);
  // The list keeps the rows it showed before the failed read.
  EXPECT_EQ(Listed().size(), 3u) << "the list keeps its rows";
  // A delete asks nothing and deletes nothing.
  msgs.Clear();
  // Deleting reads the file first; the read error is shown in place of the question.
  w->N10Click();
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_TRUE(msgs.Shown()[0].text.contains(QStringLiteral("无法读取通讯录")));
  // The broken bytes stay exactly as they were written.
  EXPECT_EQ(BookBytes(), "<book caption=\"x\"><team>");
  EXPECT_NE(Node({1}), nullptr);
}

// The menu follows the current node, not the node under the mouse, and a right click leaves the
// selection as it was.
TEST_F(AddressBookPage, RightClickOpensTheMenuOfTheSelectedNodeWithoutSelecting) {
  Open();
  // contactMenu expects PopupMenu4; otherwise PopupMenu3, with newGroup and deleteGroup giving the
  // expected states of N8 and N10.
  struct Case {
    Path node;
    bool contactMenu, newGroup, deleteGroup;
  } cases[] = {
      {{}, false, true, false}, {{0}, false, true, true}, {{0, 1}, false, false, true}, {{0, 1, 0}, true, true, true},
      {{1}, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(addressbook::FormatPath(c.node));
    Select(c.node);
    // The click lands on a node other than the selected one: the root, or node 1 when the root
    // itself is selected.
    QTreeWidgetItem* other = Node(c.node.empty() ? Path{1} : Path{});
    RightClickOn(other);
    EXPECT_EQ(bookview::Selected(w->TreeView1), Node(c.node)) << "a right click does not select";
    EXPECT_EQ(w->PopupMenu4->isVisible(), c.contactMenu);
    EXPECT_EQ(w->PopupMenu3->isVisible(), !c.contactMenu);
    // In the group menu, N8 is off at level 2 and N10 is off on the root, while N9 and N11 are
    // always on.
    if (!c.contactMenu) {
      EXPECT_EQ(w->N8->isEnabled(), c.newGroup);
      EXPECT_EQ(w->N10->isEnabled(), c.deleteGroup);
      EXPECT_TRUE(w->N9->isEnabled());
      EXPECT_TRUE(w->N11->isEnabled());
    }
    CloseMenus();
  }
  // A contact whose caption carries brackets is still a contact.
  WriteBook("<r a=\"[根]\"><人员 备注=\"[像组]\">" + Rec("像组", "1", "0") + "</人员></r>");
  w->TreeView1->clear();
  w->Treev1_Initialization();
  Select({0});
  // Calls the mouse-down handler directly, without a real event.
  w->TreeView1MouseDown(Qt::RightButton);
  EXPECT_TRUE(w->PopupMenu4->isVisible());
  CloseMenus();
  // With no node selected a right click opens neither menu.
  w->TreeView1->clearSelection();
  w->TreeView1MouseDown(Qt::RightButton);
  EXPECT_FALSE(w->PopupMenu3->isVisible() || w->PopupMenu4->isVisible()) << "nothing selected";
  Select({0});
  // A left click opens no menu.
  w->TreeView1MouseDown(Qt::LeftButton);
  EXPECT_FALSE(w->PopupMenu3->isVisible() || w->PopupMenu4->isVisible());
}

// The typed text is normalised by the node's kind: groups and the root get one pair of brackets,
// whatever was typed; contacts lose their brackets.
TEST_F(AddressBookPage, RenamingByLevel) {
  Open();
  // caption is what both the tree and the file must show afterwards.
  struct Case {
    Path node;
    const char* typed;
    const char* caption;
  } cases[] = {
      {{}, "新根", "[新根]"},       {{0}, "伙伴", "[伙伴]"},     {{0, 1}, "[[小组]]", "[小组]"},
      {{0, 1, 0}, "[乙乙]", "乙乙"}, {{1}, "丁丁", "丁丁"},
  };
  for (const Case& c : cases) {
    // Each rename is saved at once; Reread checks the file for each level.
    w->TreeView1Edited(Node(c.node), QString::fromUtf8(c.typed));
    EXPECT_EQ(Node(c.node)->text(0), QString::fromUtf8(c.caption)) << c.typed;
    EXPECT_EQ(Reread().Caption(c.node), c.caption) << c.typed << ": stored on every level";
  }
  // The record keeps its name; so does the list.
  EXPECT_EQ(RecordOf({1}), Rec("丁", "13800000004", "1"));
  Select({1});
  EXPECT_EQ(Listed(), (std::vector<std::string>{"丁"}));

  // Through the label editor: Enter accepts, Escape cancels.
  for (bool accept : {false, true}) {
    Select({0});
    w->N9Click();
    // N9 opens the tree's own line editor inside the viewport.
    auto* editor = w->TreeView1->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("编辑"));
    // The key goes straight to the line editor, where the tree's delegate decides whether to
    // commit.
    QKeyEvent key(QEvent::KeyPress, accept ? Qt::Key_Return : Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(editor, &key);
    // Lets the editor close and the edit reach the handler before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(Node({0})->text(0), accept ? QStringLiteral("[编辑]") : QStringLiteral("[伙伴]"));
    EXPECT_EQ(Reread().Caption({0}), accept ? "[编辑]" : "[伙伴]");
  }
}

// The delete asks OK/Cancel; OK removes the group with its nested group and contacts, and later
// paths move up.
TEST_F(AddressBookPage, DeletingAGroupTakesItsContactsAndLaterPathsFollow) {
  Open();
  Select({0});
  {
    ui::ScriptedMessages msgs;
    // Cancel is scripted here; the next block gives no answer and the group is deleted, as the
    // checks after it show.
    msgs.Answer(ui::kIdCancel);
    w->N10Click();
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("确定删除么？"));
    EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提醒"));
    EXPECT_EQ(msgs.Shown()[0].buttons, ui::MsgButtons::OkCancel);
  }
  // Byte for byte, so no write happened at all.
  EXPECT_EQ(BookBytes(), kBook) << "Cancel changes nothing";
  {
    ui::ScriptedMessages msgs;
    w->N10Click();
  }
  // None of the removed captions or names remains anywhere in the file.
  const std::string bytes = BookBytes();
  for (const char* gone : {"同事", "甲", "乙", "丙", "组内"}) EXPECT_EQ(bytes.find(gone), std::string::npos) << gone;
  QTreeWidgetItem* root = w->TreeView1->topLevelItem(0);
  EXPECT_EQ(Captions(root), (std::vector<std::string>{"丁"}));
  // The contact once at 1 is now found at 0, by its place in the file.
  EXPECT_EQ(bookview::PathOf(root->child(0)), (Path{0})) << "the node follows its element";
  // The contact once stored as 1 is edited where it stands now; the file keeps the rest.
  Select({0});
  EXPECT_EQ(Listed(), (std::vector<std::string>{"丁"}));
  // Opened from the list, the editor shows the current position 0, not the "1" still in the stored
  // record.
  EXPECT_TRUE(WhileModal(Form9, [&] { w->Button17Click(); }, [&] {
    EXPECT_EQ(Form9->Label2->text(), QStringLiteral("0"));
    EXPECT_EQ(Form9->Value(0), QStringLiteral("丁"));
    Form9->SetValue(2, QStringLiteral("老丁"));
    Form9->Button1Click();
    EXPECT_FALSE(Form9->isVisible());
  }));
  // Third field set; the stored path is rewritten to 0, and the record has ten fields as before.
  EXPECT_EQ(RecordOf({0}), "丁|13800000004|老丁||||||" "|0");
  // The contact was replaced in place, not added.
  EXPECT_EQ(Reread().ChildCount({}), 1);
  EXPECT_EQ(w->ListView4->topLevelItem(0)->text(3), QStringLiteral("老丁"));
}

// The contact's record says 1, but index 1 of the root is now the group, so storing at that path
// must be refused.
TEST_F(AddressBookPage, AStaleContactPathNeverWritesAGroup) {
  // Stored paths from before an earlier contact was deleted: 李 says 1, the group is at 1 now.
  WriteBook("<r a=\"[根]\">" + Contact("李", "2", "1") + "<team 备注=\"[组]\">" + Contact("王", "3", "2,0") +
            "</team></r>");
  // 王's record says "2,0" while it sits at 1,0.
  Open();
  Select({});
  ASSERT_EQ(Listed(), (std::vector<std::string>{"李", "王"}));
  const std::string before = BookBytes();
  Form9->setWindowTitle(QStringLiteral("修改联系人信息"));
  // Sets the path the editor would save to.
  Form9->Label2->setText(QStringLiteral("1"));  // the stale ContactPath
  Values({"李改", "9"});
  ui::ScriptedMessages msgs;
  // StoreEditedContact is called directly with the stale path; it returns false and shows one box.
  EXPECT_FALSE(w->StoreEditedContact("1", TypedValues({"李改", "9"})));
  EXPECT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(BookBytes(), before);
  // The group at 1 keeps its caption, so the contact data never landed on it.
  EXPECT_EQ(Node({1})->text(0), QStringLiteral("[组]"));
  // Opened from the list, the editor carries the row's own position.
  w->ListView4->setCurrentItem(w->ListView4->topLevelItem(0));
  // Opened from the list, Label2 shows the row's real position, so the save goes to 0.
  EXPECT_TRUE(WhileModal(Form9, [&] { w->Button17Click(); }, [&] {
    EXPECT_EQ(Form9->Label2->text(), QStringLiteral("0"));
    Form9->SetValue(0, QStringLiteral("李改"));
    Form9->Button1Click();
  }));
  // The new name in field one; the path field becomes 0.
  EXPECT_EQ(RecordOf({0}), "李改|2|||||||" "|0");
  // The other contact's record keeps its stale "2,0", because only the edited one is rewritten.
  EXPECT_EQ(RecordOf({1, 0}), Rec("王", "3", "2,0"));
  EXPECT_EQ(Node({0})->text(0), QStringLiteral("李改"));
  EXPECT_EQ(Node({1})->text(0), QStringLiteral("[组]"));
}

// Adding needs a selected group below level 3, and the contact editor opens with the next free
// path under it.
TEST_F(AddressBookPage, AddingAContact) {
  Open();
  {
    ui::ScriptedMessages msgs;
    // No node selected: asks for a group.
    w->TreeView1->clearSelection();
    w->N11Click();
    // N11 on a level-3 contact gives the group-level message.
    Select({0, 1, 0});
    w->N11Click();
    // Button10 on a contact that sits directly on the root is refused.
    Select({1});
    w->Button10Click();
    // All three refusals are plain notices, and none of them writes the file.
    ASSERT_EQ(msgs.Shown().size(), 3u);
    EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("请指定要增加联系人的分组"));
    EXPECT_EQ(msgs.Shown()[1].text, QStringLiteral("通讯录最多只能添加3个级别的分组！"));
    EXPECT_EQ(msgs.Shown()[2].text, QStringLiteral("该分组不能添加联系人"));
    for (const ui::MsgRecord& m : msgs.Shown()) EXPECT_EQ(m.caption, QStringLiteral("提示"));
    EXPECT_EQ(BookBytes(), kBook);
  }
  // On the root with two children: ContactPath 2, not selected afterwards.
  Select({});
  // Leaves stale values in the editor, to check that opening for an add clears them.
  Values({"old", "old"});
  // The new index is the root's child count, 2.
  EXPECT_TRUE(WhileModal(Form9, [&] { w->N11Click(); }, [&] {
    EXPECT_EQ(Form9->windowTitle(), QStringLiteral("添加联系人信息"));
    // The editor's path label for the new contact.
    EXPECT_EQ(Form9->Label2->text(), QStringLiteral("2"));
    EXPECT_TRUE(Form9->Value(0).isEmpty());
    // Spaces around the values are trimmed before storing.
    Values({" 戊 ", " 13800138000 "});
    Form9->Button1Click();
    EXPECT_FALSE(Form9->isVisible());
  }));
  // The record's path field holds the new position.
  EXPECT_EQ(RecordOf({2}), "戊|13800138000|||||||" "|2");
  EXPECT_NE(BookBytes().find("<人员 备注=\"戊\">"), std::string::npos);
  EXPECT_EQ(Captions(w->TreeView1->topLevelItem(0)).back(), "戊");
  // Adding on the root leaves the root selected; the refreshed list shows the new contact last.
  EXPECT_EQ(bookview::Selected(w->TreeView1), Node({}));
  EXPECT_EQ(Listed().back(), "戊");
  // In the level-2 group: 0,1,2, selected, listed alone.
  Select({0, 1});
  // The level-2 group has two contacts, so the new path is 0,1,2.
  EXPECT_TRUE(WhileModal(Form9, [&] { w->N11Click(); }, [&] {
    EXPECT_EQ(Form9->Label2->text(), QStringLiteral("0,1,2"));
    // The ninth value lands in the field just before the path.
    Values({"己", "1", "称", "", "", "", "", "", "100080"});
    Form9->Button1Click();
  }));
  // Unlike the root case, the new contact becomes the selection and the list shows it alone.
  EXPECT_EQ(RecordOf({0, 1, 2}), "己|1|称||||||100080|0,1,2");
  EXPECT_EQ(bookview::Selected(w->TreeView1), Node({0, 1, 2}));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"己"}));
}

// Each bad input keeps the editor open with one plain box naming the problem, and nothing is
// written.
TEST_F(AddressBookPage, ContactEditorChecks) {
  Open();
  Select({});
  // values are typed into the editor rows; message is the exact box text.
  struct Case {
    const char* what;
    std::vector<std::string> values;
    const char* message;
  } cases[] = {
      {"empty name", {"  ", "13800138000"}, "姓名不能为空"},
      {"brackets in the name", {"[甲]", "13800138000"}, "姓名不能含有“[”或“]”"},
      {"thirteen digits", {"甲", "1380013800012"}, "请输入正确的手机号"},
      {"a letter", {"甲", "1380013800a"}, "请输入正确的手机号"},
      {"a space inside", {"甲", "138 0013800"}, "请输入正确的手机号"},
      {"a bar in a value", {"甲", "13800138000", "", "a|b"}, "联系人信息不能含有“|”"},
      {"no GBK form", {"甲😀", "13800138000"}, "“姓名”含有无法保存的字符“😀”（U+1F600），请修改后再保存"},
  };
  // A fresh script for each case, so the count covers that case only.
  for (const Case& c : cases) {
    ui::ScriptedMessages msgs;
    bool open = false;
    // N11 on the root opens the editor for an add.
    EXPECT_TRUE(WhileModal(Form9, [&] { w->N11Click(); }, [&] {
      Values(c.values);
      Form9->Button1Click();
      open = Form9->isVisible();
    })) << c.what;
    // The editor must still be open after the refused save.
    EXPECT_TRUE(open) << c.what;
    ASSERT_EQ(msgs.Shown().size(), 1u) << c.what;
    EXPECT_EQ(msgs.Shown()[0].text, QString::fromUtf8(c.message)) << c.what;
    // The boxes have no icon.
    EXPECT_EQ(msgs.Shown()[0].icon, ui::MsgIcon::None) << c.what;
  }
  // After all the refusals the file is unchanged.
  EXPECT_EQ(BookBytes(), kBook);
  // Cancel stores nothing and keeps the rows.
  EXPECT_TRUE(WhileModal(Form9, [&] { w->N11Click(); }, [&] {
    // Typed values that would pass the checks.
    Values({"甲", "1"});
    // Button2 closes without saving.
    Form9->Button2Click();
  }));
  // Nothing stored.
  EXPECT_EQ(BookBytes(), kBook);
  // The editor keeps what was typed after a cancel.
  EXPECT_EQ(Form9->Value(0), QStringLiteral("甲"));
}

// A value row is edited in an overlaid line edit; every way of leaving it commits the text to the
// row.
TEST_F(AddressBookPage, InPlaceEditingKeepsWhatWasTyped) {
  Open();
  // Shown outside a modal loop so that the line edit can become visible.
  Form9->show();
  for (int i = 0; i < TForm9::kRows; ++i) Form9->SetValue(i, QStringLiteral("v%1").arg(i));
  for (int i = 0; i < TForm9::kRows; ++i) {
    SCOPED_TRACE(i);
    // Each row in turn, so every row's box position is checked.
    QTreeWidgetItem* row = Form9->ListView1->topLevelItem(i);
    Form9->ListView1->setCurrentItem(row);
    // The click opens Edit1 over the value column, aligned with the row's top, left edge at column
    // 0's width, 281 pixels wide.
    Form9->ListView1Click();
    ASSERT_TRUE(Form9->Edit1->isVisible());
    EXPECT_EQ(Form9->Edit1->text(), QStringLiteral("v%1").arg(i));
    EXPECT_EQ(Form9->Edit1->y(), Form9->ListView1->visualItemRect(row).top());
    EXPECT_EQ(Form9->Edit1->x(), Form9->ListView1->columnWidth(0));
    EXPECT_EQ(Form9->Edit1->width(), 281);
    Form9->Edit1->setText(QStringLiteral("typed%1").arg(i));
    // The mouse leaves, the box loses the focus, or another row is clicked.
    if (i % 3 == 0) {
      // Case 0: the mouse leaves the box.
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(Form9->Edit1, &leave);
    } else if (i % 3 == 1) {
      // Case 1: the box loses the focus.
      Form9->Edit1Exit();
    } else {
      // Case 2: another row is clicked, wrapping to row 0 after the last, and then the box is
      // left.
      Form9->ListView1->setCurrentItem(Form9->ListView1->topLevelItem((i + 1) % TForm9::kRows));
      Form9->ListView1Click();
      Form9->Edit1Exit();
    }
    // In each case the box is hidden and the typed text is kept in the row it was opened on.
    EXPECT_FALSE(Form9->Edit1->isVisible());
    EXPECT_EQ(Form9->Value(i), QStringLiteral("typed%1").arg(i));
  }
  // Hidden again before the modal flow below shows it.
  Form9->hide();

  // 确定 with the box still open stores what it holds.
  Select({});
  // The mobile row's box is still open when OK is pressed.
  EXPECT_TRUE(WhileModal(Form9, [&] { w->N11Click(); }, [&] {
    Values({"甲", "1"});
    Form9->ListView1->setCurrentItem(Form9->ListView1->topLevelItem(1));
    Form9->ListView1Click();
    Form9->Edit1->setText(QStringLiteral("13912345678"));
    // OK first commits the open box, so the stored mobile is the typed one.
    Form9->Button1Click();
  }));
  // Root had two children, so the new contact takes index 2.
  EXPECT_EQ(RecordOf({2}), "甲|13912345678|||||||" "|2");
}

// N12 and a double click on the list both open the editor for an existing contact; the save
// updates that contact's record, caption and row.
TEST_F(AddressBookPage, EditingFromTheTreeAndTheList) {
  Open();
  // From the tree, on a contact only.
  Select({0, 1, 1});
  // N12 on a contact opens the editor with its values and path.
  EXPECT_TRUE(WhileModal(Form9, [&] { w->N12Click(); }, [&] {
    EXPECT_EQ(Form9->windowTitle(), QStringLiteral("修改联系人信息"));
    EXPECT_EQ(Form9->Value(0), QStringLiteral("丙"));
    EXPECT_EQ(Form9->Value(1), QStringLiteral("13800000003"));
    // Label2 carries the path the save will use.
    EXPECT_EQ(Form9->Label2->text(), QStringLiteral("0,1,1"));
    Form9->SetValue(0, QStringLiteral("丙丙"));
    Form9->Button1Click();
  }));
  // Saving rewrites the record and also the node's caption, both in the file and in the tree.
  EXPECT_EQ(RecordOf({0, 1, 1}), "丙丙|13800000003|||||||" "|0,1,1");
  EXPECT_EQ(Reread().Caption({0, 1, 1}), "丙丙");
  EXPECT_EQ(Node({0, 1, 1})->text(0), QStringLiteral("丙丙"));
  Select({0});
  // N12 on a group opens nothing.
  EXPECT_FALSE(WhileModal(Form9, [&] { w->N12Click(); })) << "never on a group";

  // From the list under a selected group: the contact's own node changes, not the group's.
  Select({0});
  // Under group 0 the rows are 甲, 乙, 丙, so row 1 is 乙 at 0,1,0.
  w->ListView4->setCurrentItem(w->ListView4->topLevelItem(1));  // 乙
  // A double click opens the same editor for the current row.
  EXPECT_TRUE(WhileModal(Form9, [&] { w->ListView4DblClick(); }, [&] {
    EXPECT_EQ(Form9->Value(0), QStringLiteral("乙"));
    Form9->SetValue(0, QStringLiteral("乙乙"));
    Form9->Button1Click();
  }));
  // The selected group's caption is left alone.
  EXPECT_EQ(Node({0})->text(0), QStringLiteral("[同事]"));
  EXPECT_EQ(Node({0, 1, 0})->text(0), QStringLiteral("乙乙"));
  // The list row shows the new name without another selection.
  EXPECT_EQ(w->ListView4->topLevelItem(1)->text(1), QStringLiteral("乙乙"));
  EXPECT_EQ(Reread().Caption({0}), "[同事]");

  // Button17 with no current row only shows a notice.
  ui::ScriptedMessages msgs;
  w->ListView4->clearSelection();
  // Clearing the selection alone would leave a current row.
  w->ListView4->setCurrentItem(nullptr);
  w->Button17Click();
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("请选择通讯录联系信息表中的要修改的项"));
  EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提示"));
}

// The group editor adds a group under the selected node; the new element's name and the selection
// afterwards depend on the level.
TEST_F(AddressBookPage, GroupEditor) {
  Open();
  // added tells whether the selected node gains a child.
  struct Case {
    Path on;
    const char* typed;
    bool added;
  } cases[] = {
      {{}, "a", false}, {{}, " 家 ", true}, {{0}, "ab", true},
  };
  // The cases run in order: after the root gets one group, node 0 is still 同事.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Select(c.on);
    // The child count is taken before the editor opens.
    const int before = Node(c.on)->childCount();
    // N8 opens the group editor; OK closes it in all three cases.
    EXPECT_TRUE(WhileModal(Form8, [&] { w->N8Click(); }, [&] {
      Form8->Edit1->setText(QString::fromUtf8(c.typed));
      Form8->Button1Click();
      EXPECT_FALSE(Form8->isVisible());
    }));
    // The table records only the outcome: the one-letter name on the root adds no group, while the
    // other two add one.
    ASSERT_EQ(Node(c.on)->childCount(), before + (c.added ? 1 : 0));
  }
  // The new groups are empty elements, with the text trimmed and bracketed.
  const std::string bytes = BookBytes();
  // A level-1 group is stored as a team element.
  EXPECT_NE(bytes.find("<team 备注=\"[家]\"/>"), std::string::npos) << bytes;
  // A level-2 group is stored as a 人员 element, like the level-2 group in kBook.
  EXPECT_NE(bytes.find("<人员 备注=\"[ab]\"/>"), std::string::npos) << bytes;
  EXPECT_EQ(Node({2})->text(0), QStringLiteral("[家]"));
  EXPECT_EQ(Node({0, 2})->text(0), QStringLiteral("[ab]"));
  // Only the group added below the root becomes the selection.
  EXPECT_EQ(bookview::Selected(w->TreeView1), Node({0, 2})) << "selected below the root";
  // The group editor keeps the last typed name for the next time it opens.
  EXPECT_EQ(Form8->Edit1->text(), QStringLiteral("ab")) << "the name stays";
  // A contact can be added in the new group at once.
  EXPECT_TRUE(WhileModal(Form9, [&] { w->N11Click(); },
                         [&] { EXPECT_EQ(Form9->Label2->text(), QStringLiteral("0,2,0")); }));
  // Level 3: refused before the editor opens.
  Select({0, 1, 0});
  // A level-2 node's child would be a fourth level, so the editor never opens.
  ui::ScriptedMessages msgs;
  // The refusal comes before the modal dialog opens.
  EXPECT_FALSE(WhileModal(Form8, [&] { w->N8Click(); }));
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("通讯录最多只能添加3个级别的分组！"));
}

// Any write longer than 16 bytes fails while the file-size limit is lowered; each store must
// report the failure and leave the file and tree as they were.
TEST_F(AddressBookPage, AFailedSaveChangesNeitherFileNorWindow) {
  Open();
  Select({0});
  const std::string before = BookBytes();
  // The current limits are saved so that they can be restored.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Ignoring SIGXFSZ makes an oversize write fail with an error instead of killing the test
  // process.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit tiny = old;
  // Only the soft limit is lowered; the hard limit stays, so the old limit can be restored.
  tiny.rlim_cur = 16;
  ui::ScriptedMessages msgs;
  // The limit is set after the script is in place and before any store.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  w->TreeView1Edited(Node({0}), QStringLiteral("新名"));
  // Adds a contact as a third child of group 0.
  const bool added = w->StoreNewContact("0,2", TypedValues({"戊", "1"}));
  // Adds a group under the selected node, group 0.
  const bool grouped = w->StoreGroup("xy");
  // The delete asks first (no answer scripted), then its save fails.
  w->N10Click();
  // Restored before any check, so a failed assertion cannot leave the limit in place.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(added);
  EXPECT_FALSE(grouped);
  // Box 3 is the delete question; it is skipped by the loop below.
  ASSERT_EQ(msgs.Shown().size(), 5u);  // three failures, the question, its failure
  for (int i : {0, 1, 2, 4})
    EXPECT_TRUE(msgs.Shown()[i].text.startsWith(QStringLiteral("通讯录保存失败"))) << i;
  // The original file survives the failed writes byte for byte.
  EXPECT_EQ(BookBytes(), before);
  EXPECT_EQ(Node({0})->text(0), QStringLiteral("[同事]"));
  // The tree keeps the caption and the children.
  EXPECT_EQ(Node({0})->childCount(), 2);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"甲", "乙", "丙"}));
}

// Backup copies the book to the chosen name with ".xml" appended; restore takes a chosen file only
// if it loads as a book, then rebuilds the tree.
TEST_F(AddressBookPage, BackupAndRestore) {
  Open();
  // The path the fake dialog hands back; empty means the dialog was cancelled.
  QString answer;
  QString filter;
  // Both dialogs share one fake, which records the filter it was given.
  w->SaveDialog1Run = w->OpenDialog1Run = [&](const QString& f, QString* path) {
    filter = f;
    *path = answer;
    // Returns false on cancel, like a dialog closed without a choice.
    return !answer.isEmpty();
  };
  ui::ScriptedMessages msgs;
  // Backed up to backup.xml.xml, as the next checks read.
  answer = dir_.path() + "/backup.xml";
  w->Button27Click();
  // The backup dialog asks for all files, in the pipe-separated form DialogFilter converts.
  EXPECT_EQ(filter, QStringLiteral("所有文件(*.*)|*.*"));
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("通讯录备份成功"));
  EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("恭喜"));
  // The copy is byte for byte the current book.
  EXPECT_EQ(testsupport::ReadBytes((answer + ".xml").toStdString()), kBook) << "\".xml\" is always appended";
  msgs.Clear();
  // The folder does not exist, so the copy fails.
  answer = dir_.path() + "/no/such/folder/b";
  w->Button27Click();
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("通讯录备份失败，文件可能被其他程序使用"));
  EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提醒"));

  // Files that are no address book change nothing.
  const std::string other = "<r a=\"[别的]\"><team 备注=\"[组]\">" + Contact("戌", "1", "0,0") + "</team></r>";
  // A valid book with another root caption and one group.
  testsupport::WriteBytes(dir_.filePath("other.xml").toStdString(), other);
  // Broken XML.
  testsupport::WriteBytes(dir_.filePath("broken.xml").toStdString(), "<r a=\"x\"><team>");
  // A root without its caption attribute, which the load refuses as in
  // LoadFailuresReportAndKeepWhatIsShown.
  testsupport::WriteBytes(dir_.filePath("bare.xml").toStdString(), "<r><team/></r>");
  // A named pipe: the file exists but cannot be read as a regular file.
  ASSERT_EQ(mkfifo(dir_.filePath("fifo.xml").toLocal8Bit().constData(), 0600), 0);
  // Unreadable paths give the in-use message; readable files that are no book give the
  // invalid-book message.
  struct Case {
    const char* file;
    const char* message;
  } refused[] = {
      {"broken.xml", "通讯录恢复失败，所选文件不是有效的通讯录"},
      {"bare.xml", "通讯录恢复失败，所选文件不是有效的通讯录"},
      {"fifo.xml", "通讯录恢复失败，文件可能被其他程序使用"},
      {"missing.xml", "通讯录恢复失败，文件可能被其他程序使用"},
  };
  // Each refusal shows one box and leaves both the file and the tree's root caption as they were.
  for (const Case& c : refused) {
    msgs.Clear();
    answer = dir_.filePath(QString::fromUtf8(c.file));
    w->Button42Click();
    ASSERT_EQ(msgs.Shown().size(), 1u) << c.file;
    EXPECT_TRUE(msgs.Shown()[0].text.startsWith(QString::fromUtf8(c.message))) << c.file;
    EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提醒"));
    EXPECT_EQ(BookBytes(), kBook) << c.file;
    EXPECT_EQ(w->TreeView1->topLevelItem(0)->text(0), QStringLiteral("[通讯录]")) << c.file;
  }
  // The restore dialog asks for XML files.
  EXPECT_EQ(filter, QStringLiteral("所有文件(*.xml)|*.xml"));

  msgs.Clear();
  // A selection is made first, to check that the restore empties the list.
  Select({0});
  answer = dir_.filePath("other.xml");
  // The chosen file replaces the book byte for byte and the tree is rebuilt from it.
  w->Button42Click();
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("通讯录恢复成功"));
  EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("恭喜"));
  EXPECT_EQ(BookBytes(), other);
  EXPECT_EQ(w->TreeView1->topLevelItem(0)->text(0), QStringLiteral("[别的]"));
  EXPECT_EQ(Captions(w->TreeView1->topLevelItem(0)), (std::vector<std::string>{"[组]"}));
  // The restore leaves the list with no rows.
  EXPECT_EQ(w->ListView4->topLevelItemCount(), 0);

  msgs.Clear();
  // Both dialogs return false now.
  answer.clear();  // Cancel
  // A cancelled dialog shows no box.
  w->Button42Click();
  w->Button27Click();
  EXPECT_TRUE(msgs.Shown().empty());
}

// A restore that would empty a book holding contacts asks first and names how many would be lost.
TEST_F(AddressBookPage, RestoringAFileWithoutContactsOverABookWithThemAsksFirst) {
  // A file that loads but holds no contacts.
  testsupport::WriteBytes(dir_.filePath("picture.svg.xml").toStdString(), testsupport::books::Svg());
  testsupport::WriteBytes(dir_.filePath("empty.xml").toStdString(), "<r a=\"[空]\"><team 备注=\"[组]\"/></r>");
  Open();
  // The dialog always returns this file.
  w->OpenDialog1Run = [&](const QString&, QString* path) {
    *path = dir_.filePath("picture.svg.xml");
    return true;
  };
  {
    ui::ScriptedMessages msgs;
    // The question is answered with Cancel.
    msgs.Answer(ui::kIdCancel);
    w->Button42Click();
    ASSERT_EQ(msgs.Shown().size(), 1u) << "Cancel says nothing more";
    // The count 4 is kBook's contacts: 甲, 乙, 丙, 丁.
    EXPECT_EQ(msgs.Shown()[0].text,
              QStringLiteral("所选文件中没有联系人。恢复后，当前通讯录中的4个联系人将被清空。\r确定要恢复吗？"));
    EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提醒"));
    EXPECT_EQ(msgs.Shown()[0].buttons, ui::MsgButtons::OkCancel);
    // After a cancel the file and the tree are unchanged.
    EXPECT_EQ(BookBytes(), kBook);
    EXPECT_EQ(Captions(w->TreeView1->topLevelItem(0)), (std::vector<std::string>{"[同事]", "丁"}));
  }
  {
    // OK replaces the book; a book without contacts then replaces it without a question.
    ui::ScriptedMessages msgs;
    // OK lets the restore go on to its success notice.
    msgs.Answer(ui::kIdOk);
    w->Button42Click();
    // The question, then the success notice.
    ASSERT_EQ(msgs.Shown().size(), 2u);
    EXPECT_EQ(msgs.Shown()[1].text, QStringLiteral("通讯录恢复成功"));
    EXPECT_EQ(BookBytes(), testsupport::books::Svg());
    msgs.Clear();
    // The current book now has no contacts, so the next restore has nothing to warn about.
    w->OpenDialog1Run = [&](const QString&, QString* path) {
      *path = dir_.filePath("empty.xml");
      return true;
    };
    // One box only: no question.
    w->Button42Click();
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("通讯录恢复成功"));
    EXPECT_EQ(w->TreeView1->topLevelItem(0)->text(0), QStringLiteral("[空]"));
  }
}

// Text outside GBK is shown as loaded; a save writes back stored values that the user left as they
// were, and refuses only changed values GBK cannot hold.
TEST_F(AddressBookPage, TextGbkCannotHoldIsShownAndOnlyWhatTheUserChangedIsWritten) {
  // This book has names and values outside GBK.
  WriteBook(testsupport::books::NonGbk());
  Open();
  QTreeWidgetItem* root = w->TreeView1->topLevelItem(0);
  // The root caption keeps its character beyond the Basic Multilingual Plane.
  EXPECT_EQ(root->text(0), QStringLiteral("[𠀀的通讯录]"));
  EXPECT_EQ(Captions(root->child(0)), std::vector<std::string>{"𠀀生"});
  Select({0});
  ASSERT_EQ(Listed(), std::vector<std::string>{"𠀀生"});
  // Column 5 holds the address field, emoji included.
  EXPECT_EQ(w->ListView4->topLevelItem(0)->text(5), QStringLiteral("北京😀路"));

  // The mobile number changed from the list; every other value is written back as stored.
  w->ListView4->setCurrentItem(w->ListView4->topLevelItem(0));
  // Opened from the list; only the mobile row is changed.
  EXPECT_TRUE(WhileModal(Form9, [&] { w->Button17Click(); }, [&] {
    EXPECT_EQ(Form9->Value(0), QStringLiteral("𠀀生"));
    EXPECT_EQ(Form9->Value(3), QStringLiteral("𠀀@example.com"));
    // The surrounding spaces are trimmed on save.
    Form9->SetValue(1, QStringLiteral(" 13912345678 "));
    Form9->Button1Click();
    EXPECT_FALSE(Form9->isVisible());
  }));
  // Every other field is written back as stored, the characters outside GBK included, and the
  // record keeps ten fields.
  EXPECT_EQ(RecordOf({0, 0}), "𠀀生|13912345678|先生|𠀀@example.com|北京😀路|公司|010-1|||0,0");
  EXPECT_EQ(Reread().Caption({0, 0}), "𠀀生");
  EXPECT_EQ(Reread().Caption({}), "[𠀀的通讯录]");
  const std::string saved = BookBytes();
  // The XML declaration holds the only two question marks, so no character was replaced with '?'.
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '?'), 2) << "only the declaration's: no character replaced";
  EXPECT_EQ(w->ListView4->topLevelItem(0)->text(2), QStringLiteral("13912345678"));
  EXPECT_EQ(Node({0, 0})->text(0), QStringLiteral("𠀀生"));

  // A changed value that still holds such a character is refused, naming it; nothing is
  // written. Opened from the tree, a value left as it was still counts as unchanged.
  const std::string before = BookBytes();
  // This time the editor is opened from the tree.
  Select({0, 0});
  // One box is expected over the two saves below.
  ui::ScriptedMessages msgs;
  // First save: the changed address still holds the emoji and is refused; second save: the address
  // is retyped without it.
  EXPECT_TRUE(WhileModal(Form9, [&] { w->N12Click(); }, [&] {
    // Appends to the stored value, so the emoji remains in the changed text.
    Form9->SetValue(4, Form9->Value(4) + QStringLiteral("1号"));
    Form9->Button1Click();
    EXPECT_TRUE(Form9->isVisible());
    // Row 4 is the address.
    Form9->ListView1->setCurrentItem(Form9->ListView1->topLevelItem(4));
    Form9->ListView1Click();
    Form9->Edit1->setText(QStringLiteral("北京路1号"));
    // Leaving the box commits the text without the emoji.
    Form9->Edit1Exit();
    Form9->ListView1->setCurrentItem(Form9->ListView1->topLevelItem(0));
    // Row 0 holds the name outside GBK; the box is opened and left with the text unchanged.
    Form9->ListView1Click();  // opened and left as it was
    Form9->Edit1Exit();
    // This save goes through, since the name counts as unchanged.
    Form9->Button1Click();
  }));
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("“地址”含有无法保存的字符“😀”（U+1F600），请修改后再保存"));
  // The second save did write.
  EXPECT_NE(BookBytes(), before);
  // Only the address changed; the name outside GBK is kept.
  EXPECT_EQ(RecordOf({0, 0}), "𠀀生|13912345678|先生|𠀀@example.com|北京路1号|公司|010-1|||0,0");

  // Renaming: a caption accepted as it was changes nothing; a typed one GBK lacks is refused.
  const std::string now = BookBytes();
  // Rename checks follow.
  msgs.Clear();
  // The text typed equals the stored caption, so nothing is checked, shown or written.
  w->TreeView1Edited(Node({}), QStringLiteral("[𠀀的通讯录]"));
  EXPECT_TRUE(msgs.Shown().empty());
  // The typed name is new and holds characters GBK lacks.
  w->TreeView1Edited(Node({0}), QStringLiteral("𠀀𠀁组"));
  ASSERT_EQ(msgs.Shown().size(), 1u);
  // The box names the first character GBK cannot hold, with its code point.
  EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("名称含有无法保存的字符“𠀀”（U+20000），请修改后再保存"));
  EXPECT_EQ(BookBytes(), now);
  // The refused rename leaves the file and the caption as they were.
  EXPECT_EQ(Node({0})->text(0), QStringLiteral("[𠀀组]"));
}

// The mobile column in the list and in the picker is at least as wide as an 11-digit number plus 4
// pixels.
TEST_F(AddressBookPage, MobileNumbersShowWhole) {
  Open();
  // The metrics come from the list's own font.
  const QFontMetrics fm(w->ListView4->font());
  for (QTreeWidget* list : {w->ListView4, Form10->ListView1}) {
    // The same width check runs on both lists.
    EXPECT_GE(list->columnWidth(bookview::kMobileColumn), fm.horizontalAdvance(QStringLiteral("13800138000")) + 4);
    EXPECT_EQ(list->headerItem()->text(bookview::kMobileColumn), QStringLiteral("手机号码"));
  }
  // The other columns keep their widths.
  EXPECT_EQ(w->ListView4->columnWidth(1), 80);
  // The picker's column 3 keeps 100.
  EXPECT_EQ(Form10->ListView1->columnWidth(3), 100);
}

// DialogFilter turns pipe-separated description and pattern pairs into a Qt filter string.
TEST(AddressBookDialogs, ClassLibraryFiltersBecomeQtFilters) {
  // vcl is the pipe-separated input; qt is the expected Qt filter.
  struct Case {
    const char* vcl;
    const char* qt;
  } cases[] = {
      {"所有文件(*.*)|*.*", "所有文件(*.*)"},
      {"所有文件(*.xml)|*.xml", "所有文件(*.xml)"},
      {"文本文件(*.xls)|*.xls|所有文件(*.*)|*.*", "文本文件(*.xls);;所有文件(*.*)"},
      {"Pictures|*.jpg;*.gif", "Pictures (*.jpg *.gif)"},
  };
  // A description already naming its pattern is kept as is; pairs are joined by ";;"; otherwise
  // the pattern is added in parentheses with ";" turned into spaces.
  for (const Case& c : cases)
    EXPECT_EQ(bookview::DialogFilter(QString::fromUtf8(c.vcl)), QString::fromUtf8(c.qt)) << c.vcl;
}

// The picker, opened from a send tab.
class ContactPicker : public AddressBookPage {
 protected:
  // Makes the send tab current and returns its recipient controls: TabSheet3 for SMS, TabSheet9
  // for MMS.
  RecipientControls Tab(bool sms) {
    w->PageControl1->setCurrentWidget(sms ? w->TabSheet3 : w->TabSheet9);
    return sms ? w->SmsControls() : w->MmsControls();
  }
  // Selects exactly the given rows, clearing any earlier selection.
  void PickRows(const std::vector<int>& rows) {
    Form10->ListView1->clearSelection();
    for (int r : rows) Form10->ListView1->topLevelItem(r)->setSelected(true);
  }
  // Looks up a path in the picker's own tree, not the main window's.
  QTreeWidgetItem* PickerNode(const Path& p) const { return bookview::FindByPath(Form10->TreeView1, p); }
};

// The picker adds the mobile numbers of the picked rows to the active tab's list, in row order and
// after any entries already there.
TEST_F(ContactPicker, ImportsChosenNumbersIntoTheActiveTab) {
  Open();
  // The SMS tab.
  const RecipientControls c = Tab(true);
  // An entry already in the list.
  c.Model->Add("10086");
  bool shown = false;
  // The file dialog of the other import source is cancelled.
  w->OpenDialog1Execute = [](QString*) { return false; };  // its file dialog is cancelled
  // N2 must not open the picker.
  w->N2->trigger();  // another source: not the picker
  // N3 opens the picker over the SMS tab.
  EXPECT_TRUE(WhileModal(Form10, [&] { w->N3->trigger(); }, [&] {
    shown = true;
    ASSERT_EQ(Form10->TreeView1->topLevelItemCount(), 1);
    // The picker's tree is read-only.
    EXPECT_FALSE(Form10->TreeView1->topLevelItem(0)->flags() & Qt::ItemIsEditable);
    Form10->TreeView1->setCurrentItem(PickerNode({}));
    ASSERT_EQ(Form10->ListView1->topLevelItemCount(), 4);
    EXPECT_EQ(Form10->ListView1->headerItem()->text(6), QStringLiteral("公司地址"));
    EXPECT_TRUE(Form10->ListView1->selectedItems().isEmpty());
    // Picked out of order; the import follows the rows' order: 0, 2, 3.
    PickRows({3, 0, 2});
    Form10->Button3Click();
    EXPECT_FALSE(Form10->isVisible());
  }));
  EXPECT_TRUE(shown);
  // The new numbers follow the existing entry.
  EXPECT_EQ(c.Model->List().Entries(),
            (std::vector<std::string>{"10086", "13800000001", "13800000003", "13800000004"}));
  // The count covers the old entry and the new ones.
  EXPECT_EQ(c.CountLabel->text(), QStringLiteral("当前发送4个对象"));
  EXPECT_EQ(c.StatusLabel->text(), QStringLiteral("号码导入完毕"));
  EXPECT_TRUE(c.SendButton->isEnabled());
  EXPECT_FALSE(c.ProgressBar->isVisible());

  // The MMS tab with the VerificationNumber every 2 rows; a number already listed comes again.
  const RecipientControls m = Tab(false);
  // The verification number is switched on for the MMS tab.
  m.CheckBox->setChecked(true);
  m.VerifyEdit->setText(QStringLiteral(" 12345 "));
  // Every 2 numbers.
  m.IntervalCombo->setCurrentText(QStringLiteral("2"));
  // N3Click is the same as triggering the action.
  EXPECT_TRUE(WhileModal(Form10, [&] { w->N3Click(); }, [&] {
    Form10->TreeView1->setCurrentItem(PickerNode({}));
    // Button1 picks every row before Button3 imports.
    Form10->Button1Click();
    Form10->Button3Click();
  }));
  // The trimmed verification number goes before each group of two, so it comes first and again
  // after the second number, but not after the last pair.
  EXPECT_EQ(m.Model->List().Entries(), (std::vector<std::string>{"12345", "13800000001", "13800000002", "12345",
                                                                  "13800000003", "13800000004"}));
  // Each tab has its own model.
  EXPECT_EQ(c.Model->Count(), 4) << "the SMS list is untouched";
}

// Empty picks, a bad interval and a missing verification number stop the import with a box, and
// nothing is added.
TEST_F(ContactPicker, RefusalsAndSelection) {
  Open();
  // Both tabs give the same refusal, with different wording.
  for (bool sms : {true, false}) {
    const RecipientControls c = Tab(sms);
    ui::ScriptedMessages msgs;
    bool open = false;
    // A group is selected but no rows are picked.
    EXPECT_TRUE(WhileModal(Form10, [&] { w->N3Click(); }, [&] {
      // Group 0's rows are listed.
      Form10->TreeView1->setCurrentItem(PickerNode({0}));
      Form10->Button3Click();
      open = Form10->isVisible();
    }));
    // The picker stays open after the refusal.
    EXPECT_TRUE(open);
    ASSERT_EQ(msgs.Shown().size(), 1u);
    // The SMS text asks for contacts; the MMS text asks for items.
    EXPECT_EQ(msgs.Shown()[0].text, sms ? QStringLiteral("没有要导入的号码，请选择要导入的联系人")
                                        : QStringLiteral("没有要导入的号码，请选择要导入的项"));
    EXPECT_EQ(c.Model->Count(), 0);
  }

  // An interval that is no whole number stops before anything is added.
  const RecipientControls c = Tab(true);
  c.CheckBox->setChecked(true);
  c.VerifyEdit->setText(QStringLiteral("12345"));
  // Not a whole number.
  c.IntervalCombo->setCurrentText(QStringLiteral("abc"));
  ui::ScriptedMessages msgs;
  bool open = false;
  // Three rows are picked, so the interval check is reached.
  EXPECT_TRUE(WhileModal(Form10, [&] { w->N3Click(); }, [&] {
    Form10->TreeView1->setCurrentItem(PickerNode({0}));
    PickRows({0, 1, 2});
    // "取消选择" unselects the first selected row only.
    Form10->Button2Click();
    // Only row 0, the first selected row, is unselected.
    EXPECT_FALSE(Form10->ListView1->topLevelItem(0)->isSelected());
    EXPECT_TRUE(Form10->ListView1->topLevelItem(1)->isSelected());
    EXPECT_TRUE(Form10->ListView1->topLevelItem(2)->isSelected());
    // The import stops at the interval with an error box.
    Form10->Button3Click();
    open = Form10->isVisible();
    // With nothing selected, Button2 gives a notice.
    PickRows({});
    Form10->Button2Click();
  }));
  // The picker stays open after both boxes.
  EXPECT_TRUE(open);
  // The interval error, then the unselect notice.
  ASSERT_EQ(msgs.Shown().size(), 2u);
  // Only the interval check uses the error icon.
  EXPECT_EQ(msgs.Shown()[0].icon, ui::MsgIcon::Error);
  EXPECT_EQ(msgs.Shown()[1].text, QStringLiteral("请选择要取消的选中项"));
  EXPECT_EQ(c.Model->Count(), 0);
  // The start status was already set before the interval stopped the import, and it is left as it
  // was.
  EXPECT_EQ(c.StatusLabel->text(), QStringLiteral("开始导入号码，请稍后........"));

  // The precheck refuses before the picker opens; other pages open nothing.
  c.VerifyEdit->clear();
  // Verification is on but its number is now empty.
  msgs.Clear();
  // The precheck runs before the picker is shown.
  EXPECT_FALSE(WhileModal(Form10, [&] { w->N3Click(); }));
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("请输入验证号码！"));
  // The address-book page is not a send tab.
  w->PageControl1->setCurrentWidget(w->TabSheet4);
  // N3 shows nothing there.
  EXPECT_FALSE(WhileModal(Form10, [&] { w->N3Click(); }));
}

// Rows with too few fields are listed padded; a mobile that is only a space is skipped on import.
TEST_F(ContactPicker, EmptyMobileValuesAreNotImported) {
  WriteBook("<r a=\"[根]\"><人员 备注=\"短\">短</人员>" + Contact("有", "139", "1") +
            "<人员 备注=\"空\">空| |||||||||2</人员></r>");
  // The first record is only a name, and the third has a mobile made of one space.
  Open();
  const RecipientControls c = Tab(true);
  // The root lists all three contacts.
  EXPECT_TRUE(WhileModal(Form10, [&] { w->N3Click(); }, [&] {
    Form10->TreeView1->setCurrentItem(PickerNode({}));
    // The one-field record still gets a row.
    ASSERT_EQ(Form10->ListView1->topLevelItemCount(), 3) << "a short record is listed, padded";
    // Every row is picked.
    Form10->Button1Click();
    Form10->Button3Click();
  }));
  // Only the one real mobile number is added.
  EXPECT_EQ(c.Model->List().Entries(), std::vector<std::string>{"139"});
}

// Saves images of the page, the contact editor with its box open, the group editor and the picker,
// each with typed or picked content.
TEST_F(ContactPicker, Grabs) {
  Open();
  // The window is shown so that the grabs render real layouts.
  w->show();
  // TabSheet4 shows the address book.
  w->PageControl1->setCurrentWidget(w->TabSheet4);
  Select({0});
  QCoreApplication::processEvents();
  // The list shows group 0's contacts.
  EXPECT_TRUE(w->grab().save(testsupport::GrabPath(QStringLiteral("addressbook_page.png"))));
  Select({0, 1, 0});
  EXPECT_TRUE(WhileModal(Form9, [&] { w->N12Click(); }, [&] {
    // Row 2's box is opened.
    Form9->ListView1->setCurrentItem(Form9->ListView1->topLevelItem(2));
    Form9->ListView1Click();
    // The text is typed but not committed when the image is taken.
    Form9->Edit1->setText(QStringLiteral("乙先生"));
    EXPECT_TRUE(Form9->grab().save(testsupport::GrabPath(QStringLiteral("contact_editor.png"))));
  }));
  // Group 0 is selected, so the group editor opens under it.
  Select({0});
  EXPECT_TRUE(WhileModal(Form8, [&] { w->N8Click(); }, [&] {
    Form8->Edit1->setText(QStringLiteral("客户"));
    EXPECT_TRUE(Form8->grab().save(testsupport::GrabPath(QStringLiteral("group_editor.png"))));
  }));
  // The SMS tab, so that N3 opens the picker.
  w->PageControl1->setCurrentWidget(w->TabSheet3);
  EXPECT_TRUE(WhileModal(Form10, [&] { w->N3Click(); }, [&] {
    Form10->TreeView1->setCurrentItem(PickerNode({}));
    // Two rows are shown selected.
    PickRows({0, 2});
    EXPECT_TRUE(Form10->grab().save(testsupport::GrabPath(QStringLiteral("contact_picker.png"))));
  }));
  // Hidden before the window is deleted in TearDown.
  w->hide();
}

}  // namespace
