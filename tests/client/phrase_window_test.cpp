// The phrases tab, the type and phrase dialogs and the picker, on a phrase folder of
// the test's own: what the user sees and what the files hold afterwards.
#include <gtest/gtest.h>

#include <QDir>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TForm1.h"
#include "TForm11.h"
#include "TForm12.h"
#include "TForm16.h"
#include "TForm2.h"
#include "TForm7.h"
#include "forms.h"
#include "gbk.h"
#include "msgbox.h"
#include "read_only_dir.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// U turns a UTF-8 literal into a QString. G also encodes it to GBK, the encoding the phrase files
// are written and compared in here.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
std::string G(const char* utf8) { return gbk::FromUnicodeOrEmpty(U(utf8)); }

// Collects the text of column 1 of each row in row order, and checks on the way that column 0
// holds no text in every row.
QStringList Rows(const QTableWidget* list) {
  QStringList out;
  for (int r = 0; r < list->rowCount(); ++r) {
    EXPECT_EQ(list->item(r, 0)->text(), QString()) << "the first column stays empty";
    out << list->item(r, 1)->text();
  }
  return out;
}

// Top-level node texts in tree order, which the tests compare against the expected sort order.
QStringList Types(const QTreeWidget* tree) {
  QStringList out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) out << tree->topLevelItem(i)->text(0);
  return out;
}

// Each test gets a fresh temporary install folder whose "phrase" subfolder holds three GBK type
// files, and fresh forms built on it. TearDown deletes Form1 along with the forms created here and
// nulls every global form pointer, so the next SetUp starts from nothing.
class PhraseWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::App();
    ASSERT_TRUE(dir_.isValid());
    folder_ = fs::path(dir_.path().toStdString()) / "phrase";
    fs::create_directory(folder_);
    // "经典谚语" has a blank line, a space-only line and a padded line, so listing can be checked for
    // skipped blanks and kept padding. "b" repeats "hi" for the edit tests, and "A" against "b"
    // shows sorting ignores case.
    Write("经典谚语", "一年之计在于春\r\n   \r\n  千里之行，始于足下  \r\n");
    Write("b", "hi\r\nhello\r\nhi\r\n");
    Write("A", "first\r\n");
    // The install folder is set before any form is built, so the forms find this test's phrase
    // folder; TearDown sets it back to empty.
    TForm1::SetInstallFolder(dir_.path());
    {
      ui::ScriptedMessages start;  // the number database is missing here
      // The forms are built inside that scope, and msgs_ is cleared after it, so each test starts
      // with no recorded message.
      Form2 = new TForm2();
      // Form1's timer is switched off so it cannot fire while the tests run event loops through
      // dialogs.
      Form1->Timer1->SetEnabled(false);
      Form7 = new TForm7();
      Form11 = new TForm11();
      Form12 = new TForm12();
    }
    // Both steps are replaced with lambdas that do nothing, so they have no effect while Form2 is
    // used here.
    Form2->KillStep = [](const std::string&) {};
    Form2->TerminateStep = [] {};
    msgs_.Clear();
  }
  void TearDown() override {
    delete Form12;
    delete Form11;
    delete Form7;
    delete Form2;
    delete Form1;
    Form1 = nullptr;
    Form2 = nullptr;
    Form7 = nullptr;
    Form11 = nullptr;
    Form12 = nullptr;
    TForm1::SetInstallFolder(QString());
  }

  // Writes the GBK bytes of the text to "<type>.txt" in the phrase folder.
  void Write(const char* type, const char* utf8) { WriteBytes(File(type), G(utf8)); }
  fs::path File(const char* type) const { return folder_ / (std::string(type) + ".txt"); }
  // Starts from another tab so the assertion proves that Button3Click itself switches to the
  // phrase tab TabSheet5.
  void ShowTab() {
    Form2->PageControl1->setCurrentWidget(Form2->TabSheet2);
    Form2->Button3Click();
    ASSERT_EQ(Form2->PageControl1->currentWidget(), Form2->TabSheet5);
  }
  // There is no break, so with duplicate names the last matching node ends up current; tests that
  // need one particular duplicate set the item by index instead.
  void SelectType(const char* name) {
    for (int i = 0; i < Form2->TreeView2->topLevelItemCount(); ++i)
      if (Form2->TreeView2->topLevelItem(i)->text(0) == U(name))
        Form2->TreeView2->setCurrentItem(Form2->TreeView2->topLevelItem(i));
  }
  // Clearing first leaves exactly one selected row, whatever an earlier step selected.
  void SelectRow(QTableWidget* list, int row) {
    list->clearSelection();
    list->selectRow(row);
  }
  // A phrase typed into the editor and confirmed in MODE.
  void Save(const char* mode, const QString& text) {
    // Form12 acts on its title: "增加常用短语" adds the phrase, while another title makes Button1Click
    // do nothing, as the add test shows.
    Form12->setWindowTitle(U(mode));
    Form12->Memo1->setPlainText(text);
    // Shown first, so that isVisible afterwards tells whether Button1Click closed the dialog.
    Form12->show();
    Form12->Button1Click();
  }
  // Newest recorded message; callers only use it after at least one message was shown.
  const ui::MsgRecord& Last() const { return msgs_.Shown().back(); }
  // "修改短语" on the selected row; in the open editor MEANWHILE runs, the text is typed and
  // "确定" pressed CLICKS times. What was told, and whether the editor stayed open with it.
  struct Edited {
    QStringList told;
    bool stayed = false;
    QString text;
  };
  // The single-shot lambda is queued before Button22Click and runs inside the editor's event loop.
  // Button22Click returns only after Button2Click closes the editor, so the captured reference to
  // e is still alive when the lambda writes to it.
  Edited Edit(const QString& typed, const std::function<void()>& meanwhile, int clicks = 1) {
    Edited e;
    msgs_.Clear();
    QTimer::singleShot(0, Form12, [&] {
      EXPECT_EQ(Form12->windowTitle(), U("修改常用短语"));
      meanwhile();
      Form12->Memo1->setPlainText(typed);
      for (int i = 0; i < clicks; ++i) Form12->Button1Click();
      // Visibility and text are read before Button2Click closes the editor, so they show the state
      // right after the last confirm.
      e.stayed = Form12->isVisible();
      e.text = Form12->Memo1->toPlainText();
      Form12->Button2Click();
    });
    Form2->Button22Click();
    // msgs_ was cleared at the start, so told holds only the messages of this one edit.
    for (const ui::MsgRecord& m : msgs_.Shown()) e.told << m.text;
    return e;
  }

  // The temporary folder removes itself when the fixture ends.
  QTemporaryDir dir_;
  fs::path folder_;
  ui::ScriptedMessages msgs_;
};

TEST_F(PhraseWindows, TabListsSortedTypesAndTheFirstTypesPhrasesOnce) {
  // Runs twice, so reopening the tab is shown to rebuild the tree and list rather than append
  // duplicate nodes or rows.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ShowTab();
    // ASCII names come before Chinese ones, and "A" comes before "b" because letter case is
    // ignored.
    EXPECT_EQ(Types(Form2->TreeView2), (QStringList{"A", "b", U("经典谚语")}));
    ASSERT_NE(Form2->TreeView2->currentItem(), nullptr);
    EXPECT_EQ(Form2->TreeView2->currentItem()->text(0), QStringLiteral("A"));
    EXPECT_EQ(Rows(Form2->ListView5), QStringList{"first"});
  }
  SelectType("经典谚语");
  // The blank and space-only lines are not listed, and the padded line is shown untrimmed.
  EXPECT_EQ(Rows(Form2->ListView5), (QStringList{U("一年之计在于春"), U("  千里之行，始于足下  ")}));
  EXPECT_TRUE(msgs_.Shown().empty());

  // A type file that became unreadable: the list stays empty and the failure is told.
  fs::remove(File("b"));
  // A folder now stands where the file was, so the node remains but reading it fails.
  fs::create_directory(File("b"));
  SelectType("b");
  EXPECT_EQ(Form2->ListView5->rowCount(), 0);
  ASSERT_EQ(msgs_.Shown().size(), 1u);
  // Checked with startsWith because the message goes on after this fixed opening.
  EXPECT_TRUE(Last().text.startsWith(U("无法读取短语文件"))) << Last().text.toStdString();
}

TEST_F(PhraseWindows, NewTypeChecksItsName) {
  ShowTab();
  struct Case {
    const char* typed;
    const char* message;  // "" creates the type
  } cases[] = {
      {"   ", "短语类型名字不能为空！"},
      {"../x", "短语类型名字不能含有“/”、“\\”、“.”或控制字符，请修改。"},
      {"a.b", "短语类型名字不能含有“/”、“\\”、“.”或控制字符，请修改。"},
      {"a\\b", "短语类型名字不能含有“/”、“\\”、“.”或控制字符，请修改。"},
      {" b ", "短语类型名字不能重复，请修改。"},
      {"B", ""},
      {"  节日祝福 ", ""},
  };
  // " b " is refused as a duplicate of "b" after trimming, but "B" is accepted, so the duplicate
  // check keeps letter case. "  节日祝福 " is stored under its trimmed name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    msgs_.Clear();
    // Text is left in the field so the lambda can check that Button19 empties it before the dialog
    // opens.
    Form11->Edit1->setText(QStringLiteral("left over"));
    bool stayed = false;
    QTimer::singleShot(0, Form11, [&] {
      EXPECT_TRUE(Form11->Edit1->text().isEmpty());
      Form11->Edit1->setText(U(c.typed));
      Form11->Button1Click();
      // Read before Button2Click closes the dialog, so it shows whether Button1Click accepted the
      // name.
      stayed = Form11->isVisible();
      Form11->Button2Click();
    });
    Form2->Button19->click();  // empties the name and opens the dialog
    // The dialog stays open exactly when a message was expected, that is, when the name was
    // refused.
    EXPECT_EQ(stayed, *c.message != '\0');
    if (*c.message) {
      ASSERT_EQ(msgs_.Shown().size(), 1u);
      EXPECT_EQ(Last().text, U(c.message));
      EXPECT_EQ(Last().caption, U("提醒"));
    } else {
      EXPECT_TRUE(msgs_.Shown().empty());
    }
  }
  // Appended in order, unsorted, files created empty; nothing outside the folder.
  EXPECT_EQ(Types(Form2->TreeView2), (QStringList{"A", "b", U("经典谚语"), "B", U("节日祝福")}));
  EXPECT_EQ(ReadBytes(File("B")), "");
  EXPECT_EQ(ReadBytes(File("节日祝福")), "");
  // "../x" would have targeted the install folder above the phrase folder; no file appeared there.
  EXPECT_FALSE(fs::exists(folder_.parent_path() / "x.txt"));
  EXPECT_FALSE(fs::exists(folder_ / "a.b.txt"));

  // A type whose file exists but is not in the tree keeps its file.
  Write("kept", "keep me\r\n");
  // Confirmed directly without opening the dialog: "kept.txt" exists but has no node, so a node is
  // appended and the file's content survives.
  Form11->Edit1->setText(QStringLiteral("kept"));
  Form11->Button1Click();
  EXPECT_EQ(ReadBytes(File("kept")), G("keep me\r\n"));
  EXPECT_EQ(Types(Form2->TreeView2).last(), QStringLiteral("kept"));
}

// A type file that is a link is listed and used as the file it leads to; "++" with the
// name of something that is no type file says so and adds no node.
TEST_F(PhraseWindows, LinkedTypesAreListedAndUnusableNamesRefused) {
  // The link targets lie outside the phrase folder, beside it in the temporary folder.
  const fs::path elsewhere = fs::path(dir_.path().toStdString()) / "elsewhere";
  fs::create_directory(elsewhere);
  WriteBytes(elsewhere / "real.txt", "linked phrase\r\n");
  fs::create_directory(elsewhere / "folder");
  // Three links: to a regular file, to a folder, and to a file that does not exist.
  fs::create_symlink(elsewhere / "real.txt", File("linked"));
  fs::create_symlink(elsewhere / "folder", File("folder"));
  fs::create_symlink(elsewhere / "none.txt", File("dangling"));
  ShowTab();
  // Only the link to a regular file is listed, and it sorts by its own name "linked".
  EXPECT_EQ(Types(Form2->TreeView2), (QStringList{"A", "b", "linked", U("经典谚语")}));
  SelectType("linked");
  EXPECT_EQ(Rows(Form2->ListView5), QStringList{"linked phrase"});
  Save("增加常用短语", QStringLiteral("more"));
  // The append goes to the target file through the link, and the link itself stays a link.
  EXPECT_EQ(ReadBytes(elsewhere / "real.txt"), "linked phrase\r\nmore\r\n");
  EXPECT_TRUE(fs::is_symlink(File("linked")));
  EXPECT_TRUE(msgs_.Shown().empty());

  for (const char* name : {"folder", "dangling"}) {
    SCOPED_TRACE(name);
    msgs_.Clear();
    // Each name has a ".txt" entry in the folder that is not a usable file, so the dialog refuses
    // it and stays open.
    Form11->Edit1->setText(QString::fromUtf8(name));
    Form11->show();
    Form11->Button1Click();
    ASSERT_EQ(msgs_.Shown().size(), 1u);
    EXPECT_EQ(Last().text, U("短语文件“") + QString::fromUtf8(name) +
                               U(".txt”已存在，但不是可用的短语文件（不是普通文件，或超过1MB），请换一个名字。"));
    EXPECT_EQ(Last().caption, U("提醒"));
    EXPECT_TRUE(Form11->isVisible());
    Form11->hide();
  }
  EXPECT_EQ(Types(Form2->TreeView2), (QStringList{"A", "b", "linked", U("经典谚语")})) << "no node added";
  // Refusing the dangling name creates nothing at the link's target.
  EXPECT_FALSE(fs::exists(elsewhere / "none.txt"));
}

TEST_F(PhraseWindows, DeleteType) {
  ShowTab();
  // With no current node, Button20Click only asks for a selection.
  Form2->TreeView2->setCurrentItem(nullptr);
  Form2->Button20Click();
  EXPECT_EQ(Last().text, U("请选择要删除的短语项！"));

  SelectType("b");
  msgs_.Clear();
  // The scripted answer to the confirmation is Cancel, so the file must survive.
  msgs_.Answer(ui::kIdCancel);
  Form2->Button20Click();
  EXPECT_EQ(Last().text, U("确定要删除b短语类型么？"));
  EXPECT_EQ(Last().buttons, ui::MsgButtons::OkCancel);
  EXPECT_TRUE(fs::exists(File("b")));

  {
    // The folder is made read-only where the platform allows it; when it cannot be, Active is
    // false and this part is skipped.
    testsupport::ReadOnlyDir lock(folder_.string());
    if (lock.Active()) {
      msgs_.Clear();
      Form2->Button20Click();
      EXPECT_EQ(Last().text, U("删除失败，该文件可能正被其他程序使用"));
      EXPECT_EQ(Last().caption, U("提示"));
      EXPECT_TRUE(fs::exists(File("b")));
      // After the failed delete all three nodes are still listed.
      EXPECT_EQ(Types(Form2->TreeView2).size(), 3);
    }
  }

  msgs_.Clear();
  Form2->Button20Click();
  EXPECT_EQ(Last().text, U("删除成功"));
  EXPECT_EQ(Last().caption, U("恭喜"));
  EXPECT_FALSE(fs::exists(File("b")));
  // The node goes with the file, and the other nodes keep their order.
  EXPECT_EQ(Types(Form2->TreeView2), (QStringList{"A", U("经典谚语")}));
}

TEST_F(PhraseWindows, AddPhraseSeventyCharactersAndNoMore) {
  ShowTab();
  Form2->TreeView2->setCurrentItem(nullptr);
  // Adding without a selected type only tells the user to choose one.
  Form2->Button21Click();
  EXPECT_EQ(Last().text, U("请选择要修改的短语类型条目！"));
  EXPECT_EQ(Last().caption, U("提醒"));

  SelectType("A");
  QTimer::singleShot(0, Form12, [] {
    EXPECT_EQ(Form12->windowTitle(), U("增加常用短语"));
    EXPECT_TRUE(Form12->Memo1->toPlainText().isEmpty());
    Form12->Button2Click();
  });
  // Text is left in the editor to show that Button21Click opens it empty.
  Form12->Memo1->setPlainText(QStringLiteral("left over"));
  Form2->Button21Click();

  // 35 + 1 newline + 35 = 71 characters in all, yet this is accepted while 71 of one character is
  // refused, so the newline is not counted toward the limit of 70.
  const QString seventy = QString(35, QChar(0x6625)) + QLatin1Char('\n') + QString(35, QChar(0x590F));
  msgs_.Clear();
  Save("增加常用短语", QString(71, QChar(0x6625)));
  ASSERT_EQ(msgs_.Shown().size(), 1u);
  EXPECT_EQ(Last().text, U("短信短语字数不能超过70个字"));
  EXPECT_TRUE(Form12->isVisible()) << "the dialog stays open";
  EXPECT_EQ(ReadBytes(File("A")), "first\r\n");

  msgs_.Clear();
  Save("增加常用短语", seventy);
  EXPECT_TRUE(msgs_.Shown().empty());
  EXPECT_FALSE(Form12->isVisible());
  // The typed "\n" is stored as CR LF, so the file gains 35 chars, CR LF, 35 chars and a final CR
  // LF.
  const std::string stored = gbk::FromUnicodeOrEmpty(QString(35, QChar(0x6625)) + QStringLiteral("\r\n") +
                                                      QString(35, QChar(0x590F)));
  EXPECT_EQ(ReadBytes(File("A")), "first\r\n" + stored + "\r\n") << "stored as typed, with CR LF";
  // Three rows: "first" plus the two lines the CR LF inside the new phrase makes.
  EXPECT_EQ(Form2->ListView5->rowCount(), 3) << "listed again";

  // Another caption does nothing.
  Save("常用短语", QStringLiteral("x"));
  EXPECT_TRUE(Form12->isVisible());
  Form12->hide();

  // Nothing typed: told, nothing stored.
  for (const QString& blank : {QString(), QStringLiteral("  \n\t ")}) {
    // Both an empty text and one of only whitespace count as nothing typed.
    msgs_.Clear();
    Save("增加常用短语", blank);
    ASSERT_EQ(msgs_.Shown().size(), 1u);
    EXPECT_EQ(Last().text, U("短语内容为空，请输入短语"));
    EXPECT_TRUE(Form12->isVisible());
    EXPECT_EQ(ReadBytes(File("A")), "first\r\n" + stored + "\r\n");
  }

  // The type's folder gone: told, and the typed text kept.
  fs::remove_all(folder_);
  // With the whole phrase folder removed, the add fails, the editor stays open and the typed "x"
  // remains in it.
  msgs_.Clear();
  Save("增加常用短语", QStringLiteral("x"));
  EXPECT_EQ(msgs_.Shown().at(0).text, U("增加短语失败，找不到指定文件"));
  EXPECT_TRUE(Form12->isVisible());
  EXPECT_EQ(Form12->Memo1->toPlainText(), QStringLiteral("x"));
  Form12->hide();
}

TEST_F(PhraseWindows, EditPhraseChangesEveryEqualLine) {
  ShowTab();
  SelectType("b");
  ASSERT_EQ(Rows(Form2->ListView5), (QStringList{"hi", "hello", "hi"}));

  // Button22Click and a double click with no row selected show different texts and captions.
  Form2->ListView5->clearSelection();
  Form2->Button22Click();
  EXPECT_EQ(Last().text, U("请选择要修改的短语内容条目！"));
  EXPECT_EQ(Last().caption, U("提醒"));
  Form2->ListView5DblClick();
  EXPECT_EQ(Last().text, U("请选择要修改的短语条目！"));
  EXPECT_EQ(Last().caption, U("提示"));

  // Row 2 is the second "hi"; because edits match whole lines, both "hi" lines change.
  SelectRow(Form2->ListView5, 2);
  // No Button2Click here: a successful confirm closes the editor itself, which lets
  // ListView5DblClick return.
  QTimer::singleShot(0, Form12, [] {
    EXPECT_EQ(Form12->windowTitle(), U("修改常用短语"));
    EXPECT_EQ(Form12->Memo1->toPlainText(), QStringLiteral("hi"));
    Form12->Memo1->setPlainText(QStringLiteral("$1 (.*) \\"));
    Form12->Button1Click();
  });
  msgs_.Clear();
  Form2->ListView5DblClick();
  EXPECT_TRUE(msgs_.Shown().empty());
  // "$1", "(.*)" and the backslash are stored literally, not read as a pattern or a backreference.
  EXPECT_EQ(ReadBytes(File("b")), "$1 (.*) \\\r\nhello\r\n$1 (.*) \\\r\n");
  EXPECT_EQ(Rows(Form2->ListView5), (QStringList{"$1 (.*) \\", "hello", "$1 (.*) \\"}));

  // A type file removed meanwhile: told, nothing created.
  SelectRow(Form2->ListView5, 1);
  msgs_.Clear();
  // The type file is removed while the editor is open, before the confirm.
  const Edited gone = Edit(QStringLiteral("x"), [this] { fs::remove(File("b")); });
  ASSERT_FALSE(gone.told.isEmpty());
  EXPECT_EQ(gone.told.front(), U("修改短语失败，找不到phrase文件夹，请创建该文件夹"));
  EXPECT_TRUE(gone.stayed);
  // The failed edit did not create the file again.
  EXPECT_FALSE(fs::exists(File("b")));
}

// The file rewritten from outside while the editor is open, without the phrase: "确定"
// tells it, again at every click, and keeps the typed text; the file is left as it is.
// Deleting a phrase that is gone is told as a failure too.
TEST_F(PhraseWindows, APhraseChangedFromOutsideIsToldAndTheTypedTextKept) {
  ShowTab();
  SelectType("b");
  SelectRow(Form2->ListView5, 1);  // hello
  const char* gone = "修改短语失败，原短语已不在短语文件中（文件可能已被其他程序修改），修改的内容没有保存";
  // The file is rewritten without "hello" while the editor is open, and confirm is pressed twice;
  // each press reports the same failure.
  const Edited e = Edit(QStringLiteral("hello world"), [this] { Write("b", "hi\r\nhi there\r\n"); }, 2);
  EXPECT_EQ(e.told, (QStringList{U(gone), U(gone)}));
  EXPECT_TRUE(e.stayed);
  EXPECT_EQ(e.text, QStringLiteral("hello world"));
  EXPECT_EQ(ReadBytes(File("b")), "hi\r\nhi there\r\n");
  // After the failure the list shows the file as it now is.
  EXPECT_EQ(Rows(Form2->ListView5), (QStringList{"hi", "hi there"})) << "listed as the file now is";

  SelectRow(Form2->ListView5, 0);  // hi
  Write("b", "yo\r\n");
  msgs_.Clear();
  // The file no longer holds "hi" when the delete is confirmed.
  Form2->Button23Click();
  // Two messages: the confirmation question first, then the failure.
  ASSERT_EQ(msgs_.Shown().size(), 2u);
  EXPECT_EQ(Last().text, U("删除失败，该短语已不在短语文件中（文件可能已被其他程序修改）"));
  EXPECT_EQ(Last().caption, U("提醒"));
  EXPECT_EQ(ReadBytes(File("b")), "yo\r\n");
  EXPECT_EQ(Rows(Form2->ListView5), QStringList{"yo"});
}

TEST_F(PhraseWindows, DeletePhraseEmptiesItsLines) {
  ShowTab();
  SelectType("b");
  Form2->ListView5->clearSelection();
  Form2->Button23Click();
  EXPECT_EQ(Last().text, U("请选择要删除的短语内容项！"));

  SelectRow(Form2->ListView5, 0);
  msgs_.Clear();
  // Cancel at the confirmation, so the file must stay byte for byte.
  msgs_.Answer(ui::kIdCancel);
  Form2->Button23Click();
  EXPECT_EQ(Last().text, U("确定要删除该短语内容么？"));
  EXPECT_EQ(ReadBytes(File("b")), "hi\r\nhello\r\nhi\r\n");

  {
    testsupport::ReadOnlyDir lock(folder_.string());
    if (lock.Active()) {
      msgs_.Clear();
      Form2->Button23Click();
      EXPECT_EQ(Last().text, U("删除失败，该文件可能正被其他程序使用"));
      EXPECT_EQ(Last().caption, U("提醒"));
      EXPECT_EQ(ReadBytes(File("b")), "hi\r\nhello\r\nhi\r\n");
      // Row 0 is selected again, so the last delete acts on "hi" whether or not the failed attempt
      // changed the selection.
      SelectRow(Form2->ListView5, 0);
    }
  }

  msgs_.Clear();
  Form2->Button23Click();
  EXPECT_EQ(Last().text, U("删除成功"));
  EXPECT_EQ(Last().caption, U("恭喜"));
  // Both "hi" lines are emptied but keep their CR LF; the empty lines are kept in the file and not
  // listed.
  EXPECT_EQ(ReadBytes(File("b")), "\r\nhello\r\n\r\n");
  EXPECT_EQ(Rows(Form2->ListView5), QStringList{"hello"});
}

TEST_F(PhraseWindows, PickerInsertsIntoTheSmsText) {
  // Created with the default type listed, trimmed.
  EXPECT_EQ(Form7->ComboBox1->currentText(), U("经典谚语"));
  // Unlike the phrase tab, the picker shows the padded phrase trimmed and lists the same type.
  EXPECT_EQ(Rows(Form7->ListView1), (QStringList{U("一年之计在于春"), U("千里之行，始于足下")}));

  Form2->Memo1->clear();
  // Both insert paths with no row selected: the button tells the user, and the double click leaves
  // the SMS text empty.
  Form7->ListView1->clearSelection();
  Form7->Button1Click();
  EXPECT_EQ(Last().text, U("请选择要导入的常用短语条目"));
  EXPECT_EQ(Last().caption, U("提示"));
  Form7->ListView1DblClick();
  EXPECT_TRUE(Form2->Memo1->toPlainText().isEmpty());

  SelectRow(Form7->ListView1, 1);
  Form7->show();
  // Button1Click inserts the phrase and hides the picker.
  Form7->Button1Click();
  EXPECT_FALSE(Form7->isVisible());
  SelectRow(Form7->ListView1, 0);
  Form7->ListView1DblClick();
  // Each insert goes on a new line after the text already there.
  EXPECT_EQ(Form2->Memo1->toPlainText(), U("千里之行，始于足下\n一年之计在于春"));
  // 16 = 9 + 7 characters of the two phrases; the newline between them is not counted.
  EXPECT_EQ(Form2->Label10->text(), U("当前长度为16字"));

  // A type added since start-up appears when the list drops down; choosing it lists it.
  Write("新", "line one\nline two\r\n");
  // Dropping the list down rereads the folder, so the type written since start-up becomes the
  // fourth entry.
  Form7->ComboBox1DropDown();
  ASSERT_EQ(Form7->ComboBox1->count(), 4);
  const int i = Form7->ComboBox1->findText(U("新"));
  ASSERT_GE(i, 0);
  Form7->ComboBox1->setCurrentIndex(i);
  Form7->ComboBox1Select();
  // The file uses LF alone, which is not a line break here, so both lines join into one phrase.
  EXPECT_EQ(Rows(Form7->ListView1), QStringList{"line oneline two"});
  SelectRow(Form7->ListView1, 0);
  Form2->Memo1->setPlainText(QStringLiteral("x"));
  Form7->Button1Click();
  // The phrase goes on a new line after the existing "x".
  EXPECT_EQ(Form2->Memo1->toPlainText(), QStringLiteral("x\nline oneline two"));
}

TEST_F(PhraseWindows, InsertButtonOpensThePickerOnTheSmsTab) {
  // The insert button sits on the SMS tab TabSheet3 with this label.
  EXPECT_EQ(Form2->Button14->parentWidget(), Form2->TabSheet3);
  EXPECT_EQ(Form2->Button14->text(), U("插入短语"));
  bool shown = false;
  // Runs inside the picker's event loop, so shown records that the picker was visible;
  // Button2Click then closes it so the click returns.
  QTimer::singleShot(0, Form7, [&] {
    shown = Form7->isVisible();
    Form7->Button2Click();
  });
  Form2->Button14->click();
  EXPECT_TRUE(shown);
}

// Saves screenshots of the phrase tab, the SMS tab, the picker and a password window to GrabPath
// files; only the saving itself is checked.
TEST_F(PhraseWindows, GrabsForALook) {
  Form2->Label6->setText(QStringLiteral("3"));
  Form2->show();
  ShowTab();
  SelectType("经典谚语");
  SelectRow(Form2->ListView5, 1);
  EXPECT_TRUE(Form2->grab().save(testsupport::GrabPath(QStringLiteral("phrase_tab.png"))));
  Form2->Button2Click();
  Form2->Memo1->setPlainText(U("一年之计在于春"));
  EXPECT_TRUE(Form2->grab().save(testsupport::GrabPath(QStringLiteral("phrase_sms_tab.png"))));
  SelectRow(Form7->ListView1, 0);
  EXPECT_TRUE(Form7->grab().save(testsupport::GrabPath(QStringLiteral("phrase_picker.png"))));
  // A TForm16 on the stack with both fields filled, grabbed without being shown.
  TForm16 password;
  password.Edit1->setText(QStringLiteral("demo"));
  password.Edit2->setText(QStringLiteral("demo123"));
  EXPECT_TRUE(password.grab().save(testsupport::GrabPath(QStringLiteral("password_window.png"))));
  Form2->hide();
}

// The shipped types open on 节日祝福 (GBK order); every node lists, changes and deletes the
// file it was listed from; a file over the cap is not listed, and one at the cap takes no more.
TEST_F(PhraseWindows, EachTypeUsesTheFileItWasListedFrom) {
  fs::remove_all(folder_);
  fs::create_directory(folder_);
  // Copies the data files from the test source folder given by SUITE_SOURCE_DIR.
  for (const auto& e : fs::directory_iterator(SUITE_SOURCE_DIR "/data/phrase")) fs::copy(e.path(), folder_);
  ShowTab();
  EXPECT_EQ(Types(Form2->TreeView2), (QStringList{U("节日祝福"), U("经典谚语"), U("商务问候"), U("温馨提醒")}));
  // The first node in GBK order is selected when the tab opens, and its phrases are listed.
  EXPECT_EQ(Form2->TreeView2->currentItem()->text(0), U("节日祝福"));
  EXPECT_GT(Form2->ListView5->rowCount(), 0);

  fs::remove_all(folder_);
  fs::create_directory(folder_);
  // "a.txt" and "a.b.txt" both list as a type named "a". "over.txt" is one byte above 1 MB.
  // "full.txt" is 1048572 + 2 = 1048574 bytes, 2 below 1 MB.
  WriteBytes(folder_ / "a.txt", "from a\r\n");
  WriteBytes(folder_ / "a.b.txt", "from a.b\r\n");
  WriteBytes(folder_ / "Up.TXT", "upper\r\n");
  WriteBytes(folder_ / "over.txt", std::string(1024 * 1024 + 1, 'x'));
  WriteBytes(folder_ / "full.txt", std::string(1024 * 1024 - 4, 'x') + "\r\n");
  msgs_.Clear();
  ShowTab();
  // "over" is not listed. Of the two "a" nodes, the first lists "a.b.txt" and the second "a.txt",
  // as the next checks show.
  EXPECT_EQ(Types(Form2->TreeView2), (QStringList{"a", "a", "full", "Up"}));
  Form2->TreeView2->setCurrentItem(Form2->TreeView2->topLevelItem(1));
  EXPECT_EQ(Rows(Form2->ListView5), QStringList{"from a"});
  Form2->TreeView2->setCurrentItem(Form2->TreeView2->topLevelItem(0));
  EXPECT_EQ(Rows(Form2->ListView5), QStringList{"from a.b"});
  SelectType("Up");
  EXPECT_EQ(Rows(Form2->ListView5), QStringList{"upper"});
  Save("增加常用短语", QStringLiteral("more"));
  // The append keeps the upper-case extension of the listed file and creates no "Up.txt".
  EXPECT_EQ(ReadBytes(folder_ / "Up.TXT"), "upper\r\nmore\r\n");
  EXPECT_FALSE(fs::exists(folder_ / "Up.txt"));
  EXPECT_TRUE(msgs_.Shown().empty());

  SelectType("full");
  // "more" + CR LF is 6 bytes: 1048574 + 6 = 1048580 is over the cap, so nothing is written.
  Save("增加常用短语", QStringLiteral("more"));
  ASSERT_EQ(msgs_.Shown().size(), 1u);
  EXPECT_EQ(Last().text, U("增加短语失败，该短语文件已达到1MB的大小上限"));
  EXPECT_EQ(fs::file_size(folder_ / "full.txt"), 1024u * 1024 - 2);

  // Deleting the first "a" removes a.b.txt, the file it lists.
  Form2->TreeView2->setCurrentItem(Form2->TreeView2->topLevelItem(0));
  msgs_.Clear();
  // The first node is the "a" that lists "a.b.txt", so that is the file deleted.
  Form2->Button20Click();
  EXPECT_EQ(Last().text, U("删除成功"));
  EXPECT_FALSE(fs::exists(folder_ / "a.b.txt"));
  EXPECT_EQ(ReadBytes(folder_ / "a.txt"), "from a\r\n");
  EXPECT_EQ(Types(Form2->TreeView2), (QStringList{"a", "full", "Up"}));

  // The picker lists the types the same way and opens each one's own file.
  Form7->ComboBox1DropDown();
  // Three types after the delete; index 2 is "Up", whose file now also holds the added "more".
  ASSERT_EQ(Form7->ComboBox1->count(), 3);
  Form7->ComboBox1->setCurrentIndex(2);
  Form7->ComboBox1Select();
  EXPECT_EQ(Rows(Form7->ListView1), (QStringList{"upper", "more"}));
}

}  // namespace
