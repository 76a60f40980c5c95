// Recipient lists of the send tabs: typed numbers, number runs, the VerificationNumber,
// deleting and clearing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "TForm1.h"
#include "TForm2.h"
#include "TForm4.h"
#include "TForm6.h"
#include "forms.h"
#include "msgbox.h"
#include "recipient_batch.h"
#include "recipient_model.h"
#include "test_support.h"

namespace {

using Entries = std::vector<std::string>;

// Both statics are set up on the first call only, so the application exists before the background
// script is made; every later call returns the same pointer.
QApplication* App() {
  static QApplication* app = testsupport::App();
  // Boxes outside a test's own script (the login window's notice check) never wait.
  static ui::ScriptedMessages background;
  return app;
}

// Gives each test fresh forms: Form2 is the window under test, reached through w, while Form4
// (typed numbers) and Form6 (number runs) are the dialogs that feed its lists. Tests choose a send
// tab with Tab, which both makes that tab current and returns its controls, because the source
// items and dialogs act on whichever send tab is current.
class Recipients : public ::testing::Test {
 protected:
  // App must run before any widget is made. Form2 is built inside its own ScriptedMessages scope,
  // so boxes raised while it is constructed are answered there and never reach a test's script.
  void SetUp() override {
    App();
    {
      ui::ScriptedMessages startup;  // the number database is missing here
      Form2 = new TForm2();
    }
    // Form1 is dereferenced here without being made in this fixture, so it must already point at a
    // live form once Form2 is built.
    if (Form1->Timer1) Form1->Timer1->SetEnabled(false);  // no release-notice check here
    Form4 = new TForm4();
    Form6 = new TForm6();
    w = Form2;
    // The terminate and kill hooks are replaced with empty callables, so the window can call them
    // during a test without effect.
    w->TerminateStep = [] {};
    w->KillStep = [](const std::string&) {};
  }
  // The dialogs and Form1 are deleted before the main window, and each global is set to null so
  // the next SetUp starts from nothing. KillStep is dropped just before w is deleted.
  void TearDown() override {
    delete Form4;
    delete Form6;
    delete Form1;
    Form4 = nullptr;
    Form6 = nullptr;
    Form1 = nullptr;
    w->KillStep = nullptr;
    delete w;
    Form2 = nullptr;
  }
  // TabSheet3 is the SMS tab and TabSheet9 the MMS tab. The page is made current before the
  // controls are returned, since handlers pick their target from the current tab.
  RecipientControls Tab(bool sms) {
    w->PageControl1->setCurrentWidget(sms ? w->TabSheet3 : w->TabSheet9);
    return sms ? w->SmsControls() : w->MmsControls();
  }
  // Turns the VerificationNumber on by checking the box, enabling the field and setting both texts
  // directly. setChecked does not emit clicked, so the box's click handler never runs here; that
  // handler warns when the list is not empty, as tested below. The interval goes in as free text,
  // so values that are no whole number can be entered.
  void Verify(const RecipientControls& c, const char* number, const char* interval) {
    c.CheckBox->setChecked(true);
    c.VerifyEdit->setEnabled(true);
    c.VerifyEdit->setText(QString::fromUtf8(number));
    c.IntervalCombo->setCurrentText(QString::fromUtf8(interval));
  }
  // The entries the tab's model holds, in list order.
  static Entries Listed(const RecipientControls& c) { return c.Model->List().Entries(); }
  // Joins the lines with single LF separators and no final line end, the text the typed-number
  // memo receives.
  static QString Join(const std::vector<std::string>& lines) {
    QString t;
    for (size_t i = 0; i < lines.size(); ++i) t += (i ? "\n" : "") + QString::fromStdString(lines[i]);
    return t;
  }
  // Runs the dialog's typed-number step with the duplicate question answered.
  void Typed(const std::vector<std::string>& lines, int answer) {
    // Fills the memo and calls the OK handler directly. The answer is queued before the call, so
    // the first box shown takes it, and that box must be the duplicate question with OK and
    // Cancel.
    Form4->Memo1->setPlainText(Join(lines));
    ui::ScriptedMessages msgs;
    msgs.Answer(answer);
    Form4->Button1Click();
    ASSERT_GE(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("是否过滤重复号码？"));
    EXPECT_EQ(msgs.Shown()[0].buttons, ui::MsgButtons::OkCancel);
  }
  // Each number is "1391234" followed by the last four digits of 10000 + firstSuffix + i. For
  // example, i = 0 gives 13912340000 and i = 249 gives 13912340249. The numbers stay distinct only
  // while firstSuffix + i is below 10000; past that, the four digits repeat.
  static std::vector<std::string> Numbers(int n, int firstSuffix = 0) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("1391234" + std::to_string(10000 + firstSuffix + i).substr(1));
    return out;
  }
  // Points at Form2 for the whole test and is deleted in TearDown.
  TForm2* w = nullptr;
};

// ---- typed numbers ----

TEST_F(Recipients, TypedNumbersTable) {
  const std::string m = "13912345678";
  // Each case gives the memo's lines, the answer to the duplicate question and the list expected
  // afterwards. Empty lines and entries that are not 1 to 12 digits after trimming are dropped. OK
  // removes later exact copies of a whole entry and keeps the first one.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int answer;
    Entries expected;
  } cases[] = {
      {"duplicates kept on Cancel", {m, "abc", "", m}, ui::kIdCancel, {m, m}},
      {"duplicates filtered on OK", {m, "abc", "", m}, ui::kIdOk, {m}},
      {"whole-entry duplicates only", {"139", m, "139"}, ui::kIdOk, {"139", m}},
      {"1 to 12 digits pass, 13 are skipped", {"123", "1234567890123", "123456789012"}, ui::kIdCancel,
       {"123", "123456789012"}},
      {"entries are trimmed", {"  13912345678 \t"}, ui::kIdCancel, {m}},
      {"letters inside a number fail", {"1391234567a", "13 912345678"}, ui::kIdCancel, {}},
      {"no character GBK cannot hold gets in", {"😀139", "139"}, ui::kIdCancel, {"139"}},
  };
  // Every case runs on both tabs. The target list is cleared first so the expected lists are
  // exact, and the other tab's list is saved to prove the dialog writes only to the current tab.
  for (bool sms : {true, false}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.name) + (sms ? " (SMS)" : " (MMS)"));
      RecipientControls c = Tab(sms);
      c.Model->Clear();
      RecipientControls other = sms ? w->MmsControls() : w->SmsControls();
      const Entries otherBefore = Listed(other);
      Typed(k.lines, k.answer);
      EXPECT_EQ(Listed(c), k.expected);
      EXPECT_EQ(Listed(other), otherBefore);  // only the target tab's list changes
      // The count follows the result after filtering: two for the first case and one for the
      // second. The status text is the same whether the duplicates were filtered or kept.
      EXPECT_EQ(c.CountLabel->text(), QStringLiteral("当前发送%1个对象").arg(k.expected.size()));
      EXPECT_EQ(c.StatusLabel->text(), QStringLiteral("导入号码完毕,已过滤重复号码"));
      // The send button is enabled only when the result is not empty, and the progress bar is
      // hidden again once the step ends.
      EXPECT_EQ(c.SendButton->isEnabled(), !k.expected.empty());
      EXPECT_TRUE(c.ProgressBar->isHidden());
    }
  }
}

TEST_F(Recipients, TypedNumbersWithVerificationNumber) {
  const std::string v = "13800000000";
  struct Case {
    const char* name;
    int lines;
    int failingLine;  // counting from 1; 0: none
    std::vector<size_t> vAt;  // positions of V in the result
  } cases[] = {
      {"fewer lines than the interval: V first", 5, 0, {0}},
      {"250 lines: V before lines 1, 101, 201", 250, 0, {0, 101, 202}},
      {"line 101 fails: V only before line 1", 250, 101, {0}},
      {"line 1 fails: no V at all", 250, 1, {}},
      {"exactly the interval", 100, 0, {0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RecipientControls c = Tab(true);
    c.Model->Clear();
    // The number is typed with spaces around it, yet the result is searched for the bare number,
    // so the inserted V is trimmed.
    Verify(c, " 13800000000 ", "100");
    std::vector<std::string> lines = Numbers(k.lines);
    if (k.failingLine) lines[k.failingLine - 1] = "x";
    Typed(lines, ui::kIdCancel);
    Entries got = Listed(c);
    // Every passing line plus every V. A failing line removes one entry, so the line-101 case
    // gives 250 - 1 + 1 = 250, and exactly 100 lines give 100 + 1 = 101.
    ASSERT_EQ(got.size(), static_cast<size_t>(k.lines) - (k.failingLine ? 1 : 0) + k.vAt.size());
    std::vector<size_t> at;
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i] == v) at.push_back(i);
    EXPECT_EQ(at, k.vAt);
  }
}

// The interval text contains a non-ASCII character, so it is no whole number. The step adds
// nothing, hides the bar and closes the dialog, which was shown first so that its closing can be
// seen. The duplicate question is still asked first, as Typed asserts.
TEST_F(Recipients, TypedNumbersWithBadIntervalAddNothingAndHideTheBar) {
  RecipientControls c = Tab(true);
  Verify(c, "13800000000", "1百");
  Form4->show();
  Typed({"13912345678"}, ui::kIdOk);
  EXPECT_EQ(c.Model->Count(), 0);
  EXPECT_TRUE(c.ProgressBar->isHidden());
  EXPECT_FALSE(Form4->isVisible());
}

// N1 on the MMS tab opens the dialog modally. The check therefore runs from a zero-delay timer
// queued beforehand, which fires inside the dialog's own event loop. Leftover memo text and a
// cleared hint label are set up first to prove that opening resets both.
TEST_F(Recipients, TypedNumbersDialogStartsEmpty) {
  Tab(false);
  Form4->Memo1->setPlainText("left over");
  Form4->Label2->clear();
  bool checked = false;
  QTimer::singleShot(0, Form4, [&] {
    checked = Form4->isVisible() && Form4->Memo1->toPlainText().isEmpty() &&
              Form4->Label2->text() == QStringLiteral("注：每行输入一个手机号码，每个号码回车结尾。");
    Form4->Memo1->setPlainText("13912345678\n13912345679");
    // No answer is queued, but the two numbers are distinct, so either answer to the duplicate
    // question gives the same list.
    ui::ScriptedMessages msgs;
    Form4->Button1->click();
  });
  // The timer has run and the dialog has closed by the time trigger returns, so checked and the
  // list can be read right after.
  w->N1->trigger();
  EXPECT_TRUE(checked);
  EXPECT_EQ(Listed(w->MmsControls()), (Entries{"13912345678", "13912345679"}));
}

// ---- the source menu's precheck and target ----

TEST_F(Recipients, PrecheckBlocksEverySource) {
  // Field texts that must stop every source before it opens: blank or spaces-only text gives the
  // missing-number reminder, and any non-digit character, including a decimal point, gives the
  // wrong-number reminder.
  struct Case {
    const char* field;
    const char* message;
  } cases[] = {{"", "请输入验证号码！"},
               {"  ", "请输入验证号码！"},
               {"139abc", "验证号码错误，请输入正确的号码！"},
               {"1380.000", "验证号码错误，请输入正确的号码！"}};
  int hookCalls = 0;
  // Counts the source actions that get past the precheck; the count must stay zero through every
  // case.
  w->SourceMenuHook = [&](QAction*, const RecipientControls&) { ++hookCalls; };
  for (bool sms : {true, false}) {
    for (const Case& k : cases) {
      // All seven source items are tried on both tabs. Verify checks the box, and then the field
      // is overwritten with the case's text.
      for (QAction* item : {w->N1, w->N4, w->N2, w->N3, w->N33, w->N5, w->N6}) {
        SCOPED_TRACE(std::string(k.field) + " / " + item->text().toStdString());
        RecipientControls c = Tab(sms);
        Verify(c, "", "100");
        c.VerifyEdit->setText(QString::fromUtf8(k.field));
        bool opened = false;
        // Closes either dialog if one did open and records that it did. processEvents after
        // trigger lets the timer fire when no dialog loop runs.
        QTimer::singleShot(0, [&] {
          for (QDialog* d : {static_cast<QDialog*>(Form4), static_cast<QDialog*>(Form6)})
            if (d->isVisible()) {
              opened = true;
              d->reject();
            }
        });
        ui::ScriptedMessages msgs;
        item->trigger();
        QCoreApplication::processEvents();
        // Exactly one reminder is shown, with the reminder caption, and no dialog opened.
        ASSERT_EQ(msgs.Shown().size(), 1u);
        EXPECT_EQ(msgs.Shown()[0].text, QString::fromUtf8(k.message));
        EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提醒"));
        EXPECT_FALSE(opened);
      }
    }
  }
  EXPECT_EQ(hookCalls, 0);
  // Unchecked box: no precheck; the hook learns the target tab.
  RecipientControls c = Tab(false);
  c.CheckBox->setChecked(false);
  const RecipientControls* seen = nullptr;
  RecipientControls got;
  w->SourceMenuHook = [&](QAction*, const RecipientControls& t) {
    got = t;
    seen = &got;
  };
  w->N6->trigger();
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(got.ListBox, w->ListBox2);
}

TEST_F(Recipients, SourcesDoNothingOffTheSendTabs) {
  // TabSheet2 is neither send tab. The first three source items then open no dialog, reach no hook
  // and show no message.
  w->PageControl1->setCurrentWidget(w->TabSheet2);
  bool opened = false;
  QTimer::singleShot(0, [&] {
    for (QDialog* d : {static_cast<QDialog*>(Form4), static_cast<QDialog*>(Form6)})
      if (d->isVisible()) {
        opened = true;
        d->reject();
      }
  });
  int hookCalls = 0;
  w->SourceMenuHook = [&](QAction*, const RecipientControls&) { ++hookCalls; };
  ui::ScriptedMessages msgs;
  for (QAction* item : {w->N1, w->N4, w->N2}) item->trigger();
  QCoreApplication::processEvents();
  EXPECT_FALSE(opened);
  EXPECT_EQ(hookCalls, 0);
  EXPECT_TRUE(msgs.Shown().empty());
}

// ---- number runs ----

struct RunCase {
  const char* name;
  const char* start;
  const char* count;
  bool fixed;
  const char* digit;
  Entries expected;
};

TEST_F(Recipients, RunsTable) {
  // The counter wraps inside the trailing digits and never carries into the digits before them.
  // For example, start ...95 with count 10 goes 95 to 99 and then 00 to 04, and ...9998 with count
  // 3 gives 98, 99, 90. With a fixed digit, the first entry is the start as typed, and each later
  // entry steps the digit before it and ends in the fixed digit, so ...005 is followed by ...018
  // through ...098. A count of 0 gives the start alone, while 00 gives nothing.
  const RunCase cases[] = {
      {"wraps from 95 inside two digits", "13912345695", "10", false, "",
       {"13912345695", "13912345696", "13912345697", "13912345698", "13912345699", "13912345600",
        "13912345601", "13912345602", "13912345603", "13912345604"}},
      {"fixed last digit: start itself, then ..018 to ..098", "13912345005", "10", true, "8",
       {"13912345005", "13912345018", "13912345028", "13912345038", "13912345048", "13912345058",
        "13912345068", "13912345078", "13912345088", "13912345098"}},
      {"count 0 gives the start number", "13912345678", "0", false, "", {"13912345678"}},
      {"count 00 gives nothing", "13912345678", "00", false, "", {}},
      {"one-digit count wraps the last digit", "13912345677", "5", false, "",
       {"13912345677", "13912345678", "13912345679", "13912345670", "13912345671"}},
      {"first entry unchanged although its last digit differs", "13912345675", "2", true, "3",
       {"13912345675", "13912345683"}},
      {"four-digit field never carries into the prefix", "13912349998", "3", false, "",
       {"13912349998", "13912349999", "13912349990"}},
  };
  // Each case runs on both tabs with the dialog shown first, so its being closed afterwards proves
  // that success closes it. No message may appear.
  for (const RunCase& k : cases) {
    for (bool sms : {true, false}) {
      SCOPED_TRACE(std::string(k.name) + (sms ? " (SMS)" : " (MMS)"));
      RecipientControls c = Tab(sms);
      c.Model->Clear();
      Form6->Edit1->setText(k.start);
      Form6->Edit2->setText(k.count);
      Form6->CheckBox1->setChecked(k.fixed);
      Form6->Edit3->setText(k.digit);
      Form6->show();
      ui::ScriptedMessages msgs;
      Form6->Button1Click();
      EXPECT_TRUE(msgs.Shown().empty());
      EXPECT_EQ(Listed(c), k.expected);
      // Every generated entry stays eleven characters long, because wrapping never lengthens a
      // number.
      for (const std::string& e : Listed(c)) EXPECT_EQ(e.size(), 11u);
      EXPECT_EQ(c.StatusLabel->text(), QStringLiteral("导入号码完毕。"));
      EXPECT_EQ(c.CountLabel->text(), QStringLiteral("当前发送%1个对象").arg(k.expected.size()));
      EXPECT_EQ(c.SendButton->isEnabled(), !k.expected.empty());
      EXPECT_TRUE(c.ProgressBar->isHidden());
      EXPECT_FALSE(Form6->isVisible());
    }
  }
}

// Same V rule as for typed numbers: 250 run entries plus V at 0, 101 and 202 make 253. The run
// starts right after the first V with 13912340000 and ends with 13912340249.
TEST_F(Recipients, RunOf250WithVerificationNumber) {
  RecipientControls c = Tab(false);
  Verify(c, "13800000000", "100");
  Form6->Edit1->setText("13912340000");
  Form6->Edit2->setText("250");
  Form6->CheckBox1->setChecked(false);
  Form6->Button1Click();
  Entries got = Listed(c);
  ASSERT_EQ(got.size(), 253u);
  std::vector<size_t> at;
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] == "13800000000") at.push_back(i);
  EXPECT_EQ(at, (std::vector<size_t>{0, 101, 202}));  // before the 1st, 101st and 201st
  EXPECT_EQ(got[1], "13912340000");
  EXPECT_EQ(got[252], "13912340249");
}

TEST_F(Recipients, RunRefusalsKeepTheListAndTheDialog) {
  struct Case {
    const char* name;
    const char* start;
    const char* count;
    bool fixed;
    const char* digit;
    const char* message;  // null: no message
    const char* caption;
    bool staysOpen;
  } cases[] = {
      {"fixed digit empty", "13912345678", "5", true, " ", "尾数不能为空，请输入号码尾数", "提醒", true},
      {"fixed digit not a digit", "13912345678", "5", true, "a", "尾数必须是0到9之间的数字，请重新输入号码尾数",
       "提醒", true},
      {"start empty", "", "5", false, "", "起始号码输入不能为空！", "提醒", true},
      {"start too short", "1391234567", "5", false, "", "请输入正确的11位起始号码手机号", "提醒", true},
      {"start not digits as typed", "14,12345678", "5", false, "", "起始号码输入错误，请核对！", "", true},
      {"count empty", "13912345678", " ", false, "", "生成个数不能为空！", "提醒", true},
      {"count no whole number", "13912345678", "1x", false, "", nullptr, "", false},
  };
  // Every refusal leaves the single existing entry untouched and the bar hidden. Each message
  // keeps the dialog open, while a count that is no whole number closes it without any message.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RecipientControls c = Tab(true);
    c.Model->Clear();
    // A known entry is added first, so the check can show that a refused run neither clears the
    // list nor appends to it.
    c.Model->Add("13000000000");
    Form6->Edit1->setText(k.start);
    Form6->Edit2->setText(k.count);
    Form6->CheckBox1->setChecked(k.fixed);
    Form6->Edit3->setText(k.digit);
    Form6->show();
    ui::ScriptedMessages msgs;
    Form6->Button1Click();
    if (k.message) {
      ASSERT_EQ(msgs.Shown().size(), 1u);
      EXPECT_EQ(msgs.Shown()[0].text, QString::fromUtf8(k.message));
      // An empty caption in the table means the caption is not checked.
      if (*k.caption) {
        EXPECT_EQ(msgs.Shown()[0].caption, QString::fromUtf8(k.caption));
      }
    } else {
      EXPECT_TRUE(msgs.Shown().empty());
    }
    EXPECT_EQ(Listed(c), (Entries{"13000000000"}));
    EXPECT_TRUE(c.ProgressBar->isHidden());
    EXPECT_EQ(Form6->isVisible(), k.staysOpen);
  }
}

// An empty interval is no whole number. As with typed numbers, the run adds nothing, shows no box
// and closes the dialog.
TEST_F(Recipients, RunWithBadIntervalAddsNothing) {
  RecipientControls c = Tab(true);
  Verify(c, "13800000000", "");
  Form6->Edit1->setText("13912345678");
  Form6->Edit2->setText("5");
  Form6->CheckBox1->setChecked(false);
  Form6->show();
  ui::ScriptedMessages msgs;
  Form6->Button1Click();
  EXPECT_TRUE(msgs.Shown().empty());
  EXPECT_EQ(c.Model->Count(), 0);
  EXPECT_TRUE(c.ProgressBar->isHidden());
  EXPECT_FALSE(Form6->isVisible());
}

// N4 opens the run dialog modally. The zero-delay timer fills every field and rejects the dialog,
// and once trigger returns, all three fields must be empty again. CheckBox1Click is called by hand
// because setChecked does not run the handler that enables the digit field.
TEST_F(Recipients, RunDialogIsResetAfterItCloses) {
  for (bool sms : {true, false}) {
    SCOPED_TRACE(sms ? "SMS" : "MMS");
    Tab(sms);
    QTimer::singleShot(0, Form6, [] {
      Form6->Edit1->setText("13912345678");
      Form6->Edit2->setText("3");
      Form6->CheckBox1->setChecked(true);
      Form6->CheckBox1Click();
      Form6->Edit3->setText("4");
      Form6->reject();
    });
    w->N4->trigger();
    EXPECT_TRUE(Form6->Edit1->text().isEmpty());
    EXPECT_TRUE(Form6->Edit2->text().isEmpty());
    EXPECT_TRUE(Form6->Edit3->text().isEmpty());
    EXPECT_TRUE(Form6->CheckBox1->isEnabled());
    // The SMS tab unchecks the box (which disables the digit field); the MMS tab keeps it.
    EXPECT_EQ(Form6->CheckBox1->isChecked(), !sms);
    EXPECT_EQ(Form6->Edit3->isEnabled(), !sms);
  }
}

// CheckBox1Click clears the digit field in both directions and enables it only while the box is
// checked. Leaving the field empty while the box is checked raises the empty-digit reminder.
TEST_F(Recipients, RunDigitBoxAndItsExit) {
  Form6->Edit3->setText("7");
  Form6->CheckBox1->setChecked(true);
  Form6->CheckBox1Click();
  EXPECT_TRUE(Form6->Edit3->isEnabled());
  EXPECT_TRUE(Form6->Edit3->text().isEmpty());
  ui::ScriptedMessages msgs;
  Form6->Edit3Exit();
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.LastText(), QStringLiteral("尾数不能为空，请输入号码尾数"));
  Form6->Edit3->setText("7");
  Form6->CheckBox1->setChecked(false);
  Form6->CheckBox1Click();
  EXPECT_FALSE(Form6->Edit3->isEnabled());
  EXPECT_TRUE(Form6->Edit3->text().isEmpty());
}

// ---- the VerificationNumber controls ----

TEST_F(Recipients, VerificationBoxSwitchesFieldAndInterval) {
  // A fresh tab has its field and interval disabled, the interval at 100 among 19 choices, and a
  // field limit of 12 characters. click toggles the box and runs its handler. With an empty list,
  // it only switches the field and interval, and turning the box off keeps the typed number. With
  // one entry in the list, turning it on shows a reminder but leaves the list as it is.
  for (bool sms : {true, false}) {
    SCOPED_TRACE(sms ? "SMS" : "MMS");
    RecipientControls c = Tab(sms);
    EXPECT_FALSE(c.VerifyEdit->isEnabled());
    EXPECT_FALSE(c.IntervalCombo->isEnabled());
    EXPECT_EQ(c.IntervalCombo->currentText(), QStringLiteral("100"));
    EXPECT_EQ(c.IntervalCombo->count(), 19);
    EXPECT_EQ(c.VerifyEdit->maxLength(), 12);
    {
      ui::ScriptedMessages msgs;
      c.CheckBox->click();
      EXPECT_TRUE(c.VerifyEdit->isEnabled());
      EXPECT_TRUE(c.IntervalCombo->isEnabled());
      EXPECT_TRUE(msgs.Shown().empty());  // the list is empty
      c.VerifyEdit->setText("13800000000");
      c.CheckBox->click();
      EXPECT_FALSE(c.VerifyEdit->isEnabled());
      EXPECT_FALSE(c.IntervalCombo->isEnabled());
      EXPECT_EQ(c.VerifyEdit->text(), QStringLiteral("13800000000"));
    }
    c.Model->Add("13912345678");
    ui::ScriptedMessages msgs;
    c.CheckBox->click();
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.LastText(), QStringLiteral("请在导入号码前，输入验证号码，否则验证号码将不起作用！"));
    EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提醒"));
    EXPECT_EQ(c.Model->Count(), 1);
  }
}

TEST_F(Recipients, VerificationFieldExitAndKeys) {
  struct ExitCase {
    const char* text;
    const char* message;  // null: none
  } exits[] = {{"", "请输入验证号码！"},
               {"   ", "请输入验证号码！"},
               {"12a", "验证号码错误，请输入正确的号码！"},
               {" 1380000000 ", nullptr},
               {"1", nullptr}};
  // Edit1Exit belongs to the SMS field and Edit8Exit to the MMS field. A digit string with spaces
  // around it passes, and so does a single digit.
  for (bool sms : {true, false}) {
    for (const ExitCase& k : exits) {
      SCOPED_TRACE(std::string(k.text) + (sms ? " SMS" : " MMS"));
      RecipientControls c = Tab(sms);
      c.VerifyEdit->setText(QString::fromUtf8(k.text));
      ui::ScriptedMessages msgs;
      sms ? w->Edit1Exit() : w->Edit8Exit();
      if (k.message) {
        ASSERT_EQ(msgs.Shown().size(), 1u);
        EXPECT_EQ(msgs.LastText(), QString::fromUtf8(k.message));
        EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提醒"));
      } else {
        EXPECT_TRUE(msgs.Shown().empty());
      }
      EXPECT_EQ(c.VerifyEdit->text(), QString::fromUtf8(k.text));  // the text stays
    }
  }
  // Only printable characters are filtered; keys that type nothing keep their work.
  struct KeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* text;
    bool passes;
  } keys[] = {{Qt::Key_5, Qt::NoModifier, "5", true},
              {Qt::Key_Space, Qt::NoModifier, " ", true},
              {Qt::Key_A, Qt::NoModifier, "a", false},
              {Qt::Key_Minus, Qt::NoModifier, "-", false},
              {Qt::Key_V, Qt::ControlModifier, "\x16", false},  // paste
              {Qt::Key_Insert, Qt::ShiftModifier, "", false},     // paste
              {Qt::Key_C, Qt::ControlModifier, "\x03", true},    // copy
              {Qt::Key_Left, Qt::NoModifier, "", true},
              {Qt::Key_Backspace, Qt::NoModifier, "\b", true},
              {Qt::Key_Delete, Qt::NoModifier, "\x7f", true},
              {Qt::Key_Tab, Qt::NoModifier, "\t", true},
              {Qt::Key_Backtab, Qt::ShiftModifier, "", true},
              {Qt::Key_Return, Qt::NoModifier, "\r", true},
              {Qt::Key_Enter, Qt::KeypadModifier, "\r", true},
              {Qt::Key_Escape, Qt::NoModifier, "\x1b", true},
              // Characters outside the BMP come as two UTF-16 units, each taken whole.
              {Qt::Key_unknown, Qt::NoModifier, "😀", false},
              {Qt::Key_unknown, Qt::NoModifier, "𠀀", false},
              {Qt::Key_unknown, Qt::NoModifier, "\xF0\x9D\x9F\x8E", false},  // mathematical bold digit zero
              {Qt::Key_unknown, Qt::NoModifier, "１", false},                   // full-width one
              {Qt::Key_unknown, Qt::NoModifier, "1😀", false},
              {Qt::Key_unknown, Qt::NoModifier, "12", true}};
  // Edit1KeyPress returns true when it swallows the key, so passes is its negation. Digits and
  // space pass. Letters, signs, the Ctrl+V control code and every non-ASCII digit are swallowed.
  // Shift+Insert is swallowed too, although it types nothing. Text made of several units passes
  // only when every unit is a digit, so "12" passes and "1😀" does not.
  for (const KeyCase& k : keys) {
    SCOPED_TRACE(k.text);
    QKeyEvent e(QEvent::KeyPress, k.key, k.mods, QString::fromUtf8(k.text));
    EXPECT_EQ(w->Edit1KeyPress(&e), !k.passes);
  }
  // Through the field itself: letters never reach it.
  RecipientControls c = Tab(true);
  // The filter acts on events sent to the field itself: of "1", "x", "2", "#" and the two
  // characters outside the BMP, only 1 and 2 arrive.
  c.VerifyEdit->setEnabled(true);
  c.VerifyEdit->clear();
  for (const char* t : {"1", "x", "2", "#", "😀", "𠀀"}) {
    QKeyEvent e(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(t));
    QApplication::sendEvent(c.VerifyEdit, &e);
  }
  EXPECT_EQ(c.VerifyEdit->text(), QStringLiteral("12"));
}

TEST_F(Recipients, TabAndShiftTabLeaveTheNumberFields) {
  // The window is shown and made active so that focus can move. With "12a" in a checked field,
  // both Tab and Shift+Tab move the focus off the field and raise exactly one wrong-number
  // reminder.
  w->show();
  QApplication::setActiveWindow(w);
  for (bool sms : {true, false}) {
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
      SCOPED_TRACE(std::string(sms ? "SMS " : "MMS ") + (key == Qt::Key_Tab ? "Tab" : "Shift+Tab"));
      RecipientControls c = Tab(sms);
      Verify(c, "12a", "100");
      ui::ScriptedMessages msgs;
      c.VerifyEdit->setFocus(Qt::OtherFocusReason);
      ASSERT_TRUE(c.VerifyEdit->hasFocus());
      QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier,
                      key == Qt::Key_Tab ? QStringLiteral("\t") : QString());
      QApplication::sendEvent(c.VerifyEdit, &press);
      EXPECT_FALSE(c.VerifyEdit->hasFocus()) << "the focus moved on";
      ASSERT_EQ(msgs.Shown().size(), 1u) << "leaving the field checks it";
      EXPECT_EQ(msgs.LastText(), QStringLiteral("验证号码错误，请输入正确的号码！"));
    }
  }
  w->hide();
}

TEST_F(Recipients, ReturnAndEscapeReachTheRunDialog) {
  // Edit1 is cleared each round, so Return, pressed in either the start field or the count field,
  // reaches the OK handler and gets the empty-start refusal, which keeps the dialog open. Escape
  // then closes the dialog, and the next round shows it again.
  for (QLineEdit* field : {Form6->Edit1, Form6->Edit2}) {
    Form6->Edit1->clear();
    Form6->show();
    QApplication::setActiveWindow(Form6);
    field->setFocus(Qt::OtherFocusReason);
    ui::ScriptedMessages msgs;
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(field, &enter);
    EXPECT_EQ(msgs.LastText(), QStringLiteral("起始号码输入不能为空！")) << "Return presses 确定";
    EXPECT_TRUE(Form6->isVisible()) << "a refusal keeps the dialog";
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    QApplication::sendEvent(field, &escape);
    EXPECT_FALSE(Form6->isVisible()) << "Esc closes it";
  }
}

TEST_F(Recipients, LeavingTheFieldChecksItButNotWhenABoxTakesTheFocus) {
  w->show();
  QApplication::setActiveWindow(w);
  RecipientControls c = Tab(true);
  c.CheckBox->setChecked(true);
  c.VerifyEdit->setEnabled(true);
  c.VerifyEdit->setText("12a");
  ui::ScriptedMessages msgs;
  c.VerifyEdit->setFocus(Qt::OtherFocusReason);
  // Losing focus to a popup or to another window raises no reminder. Only a focus move inside the
  // window, here to the add button for a Tab reason, runs the check.
  QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
  QApplication::sendEvent(c.VerifyEdit, &popup);
  QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(c.VerifyEdit, &away);
  EXPECT_TRUE(msgs.Shown().empty());
  c.AddButton->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.LastText(), QStringLiteral("验证号码错误，请输入正确的号码！"));
  w->hide();
}

// ---- deleting and clearing ----

TEST_F(Recipients, DeleteFromTheButtons) {
  // Three stages per tab. An empty list makes the button do nothing. Entries with no selection
  // give the choose-first notice. A selection asks for confirmation: Cancel keeps all five
  // entries, and OK removes rows 1 and 3, the entries "2" and "4".
  for (bool sms : {true, false}) {
    SCOPED_TRACE(sms ? "SMS" : "MMS");
    RecipientControls c = Tab(sms);
    ui::ScriptedMessages msgs;
    c.DeleteButton->click();  // empty list: nothing at all
    EXPECT_TRUE(msgs.Shown().empty());

    c.Model->Append({"1", "2", "3", "4", "5"});
    c.SendButton->setEnabled(true);
    c.DeleteButton->click();
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.LastText(), QStringLiteral("请选择要删除的号码"));
    EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提示"));

    QItemSelectionModel* sel = c.ListBox->selectionModel();
    // setCurrentIndex with Select both selects row 1 and makes it current; row 3 is then added to
    // the selection on its own.
    sel->setCurrentIndex(c.Model->index(1), QItemSelectionModel::Select);
    sel->select(c.Model->index(3), QItemSelectionModel::Select);
    msgs.Clear();
    msgs.Answer(ui::kIdCancel);
    c.DeleteButton->click();
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.LastText(), QStringLiteral("确定要删除号码么？"));
    EXPECT_EQ(c.Model->Count(), 5);

    msgs.Clear();
    msgs.Answer(ui::kIdOk);
    c.DeleteButton->click();
    EXPECT_EQ(Listed(c), (Entries{"1", "3", "5"}));
    EXPECT_EQ(c.CountLabel->text(), QStringLiteral("当前发送3个对象"));

    // Deleting every entry leaves the send button as it was.
    c.ListBox->selectAll();
    // The current row is set again after selectAll, and then all three rows are removed. Clearing,
    // by contrast, turns the send button off.
    sel->setCurrentIndex(c.Model->index(0), QItemSelectionModel::Select);
    c.DeleteButton->click();
    EXPECT_EQ(c.Model->Count(), 0);
    EXPECT_TRUE(c.SendButton->isEnabled());
  }
}

TEST_F(Recipients, DeleteFromTheContextMenuActsOnTheFocusedList) {
  // The context-menu delete acts on whichever list holds the focus. With the focus on Button1, it
  // does nothing and asks nothing, even though both lists have a selected current row. Once the
  // MMS list has the focus, only its first entry goes, after a confirmation worded apart from the
  // button's.
  w->show();
  QApplication::setActiveWindow(w);
  RecipientControls sms = Tab(true);
  RecipientControls mms = w->MmsControls();
  sms.Model->Append({"1", "2"});
  mms.Model->Append({"7", "8", "9"});
  for (const RecipientControls* c : {&sms, &mms}) {
    c->ListBox->selectionModel()->setCurrentIndex(c->Model->index(0), QItemSelectionModel::Select);
  }
  ui::ScriptedMessages msgs;
  w->Button1->setFocus();
  w->N7Click();  // neither list has the focus
  EXPECT_TRUE(msgs.Shown().empty());

  w->PageControl1->setCurrentWidget(w->TabSheet9);
  mms.ListBox->setFocus();
  msgs.Answer(ui::kIdOk);
  w->N7->trigger();
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.LastText(), QStringLiteral("确定要删除的号码么？"));
  EXPECT_EQ(Listed(mms), (Entries{"8", "9"}));
  EXPECT_EQ(Listed(sms), (Entries{"1", "2"}));
  EXPECT_EQ(mms.CountLabel->text(), QStringLiteral("当前发送2个对象"));
  w->hide();
}

TEST_F(Recipients, RightPressOpensTheMenuAndKeepsTheSelection) {
  // The fourth row lies outside the selection. A right press and release on it must open
  // PopupMenu2 without changing the selection. Afterwards N7Click deletes the three selected rows,
  // which also shows that the list now holds the focus taken from Button1.
  w->show();
  QApplication::setActiveWindow(w);
  for (bool sms : {true, false}) {
    SCOPED_TRACE(sms ? "SMS" : "MMS");
    QApplication::setActiveWindow(w);  // the menu of the round before took it
    RecipientControls c = Tab(sms);
    c.Model->Clear();
    c.Model->Append({"13800000001", "13800000002", "13800000003", "13800000004"});
    // Lets the view lay out the new rows, so that visualRect gives a real position.
    QApplication::processEvents();
    QItemSelectionModel* sel = c.ListBox->selectionModel();
    sel->clearSelection();
    sel->setCurrentIndex(c.Model->index(0), QItemSelectionModel::Select);
    sel->select(c.Model->index(1), QItemSelectionModel::Select);
    sel->select(c.Model->index(2), QItemSelectionModel::Select);
    w->Button1->setFocus();

    // A right press on the fourth entry: the menu opens over the three selected.
    const QPoint at = c.ListBox->visualRect(c.Model->index(3)).center();
    ASSERT_FALSE(at.isNull());
    QMouseEvent press(QEvent::MouseButtonPress, at, c.ListBox->viewport()->mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(c.ListBox->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, c.ListBox->viewport()->mapToGlobal(at), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(c.ListBox->viewport(), &release);
    EXPECT_TRUE(w->PopupMenu2->isVisible());
    EXPECT_EQ(sel->selectedIndexes().size(), 3);
    EXPECT_FALSE(sel->isSelected(c.Model->index(3)));
    w->PopupMenu2->hide();

    ui::ScriptedMessages msgs;
    msgs.Answer(ui::kIdOk);
    w->N7Click();
    EXPECT_EQ(Listed(c), (Entries{"13800000004"})) << "the three selected are deleted, the fourth stays";
  }
  w->hide();
}

TEST_F(Recipients, ClearAnsweredBothWays) {
  // Clear asks for confirmation first; Cancel keeps both entries and the enabled send button. On
  // OK, the modelReset handler reads the status text while the window is disabled. This proves the
  // busy text, which differs between the SMS and MMS tabs, is shown during the clear. Afterwards
  // the window is enabled again, the send button is off, and both labels show their finished
  // texts.
  struct Case {
    bool sms;
    const char* busy;
  } cases[] = {{true, "正在清空号码，请稍候....."}, {false, "正在清空数据，请稍候....."}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.busy);
    RecipientControls c = Tab(k.sms);
    c.Model->Append({"1", "2"});
    c.SendButton->setEnabled(true);
    ui::ScriptedMessages msgs;
    msgs.Answer(ui::kIdCancel);
    c.ClearButton->click();
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.LastText(), QStringLiteral("确定要全部清空么？"));
    EXPECT_EQ(c.Model->Count(), 2);
    EXPECT_TRUE(c.SendButton->isEnabled());

    QString busySeen;
    QObject::connect(c.Model, &QAbstractItemModel::modelReset, c.Model, [&] {
      busySeen = w->isEnabled() ? QString() : c.StatusLabel->text();
    });
    msgs.Answer(ui::kIdOk);
    c.ClearButton->click();
    EXPECT_EQ(busySeen, QString::fromUtf8(k.busy));  // shown while the window was disabled
    EXPECT_EQ(c.Model->Count(), 0);
    EXPECT_FALSE(c.SendButton->isEnabled());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(c.CountLabel->text(), QStringLiteral("当前发送0个对象"));
    EXPECT_EQ(c.StatusLabel->text(), QStringLiteral("号码清空完毕"));
  }
}

TEST_F(Recipients, TabsStartEmptyWithTheirInitialTexts) {
  for (bool sms : {true, false}) {
    RecipientControls c = sms ? w->SmsControls() : w->MmsControls();
    EXPECT_EQ(c.Model->Count(), 0);
    // A fresh count label ends with a full-width semicolon that the counts shown after an import
    // lack.
    EXPECT_EQ(c.CountLabel->text(), QStringLiteral("当前发送0个对象；"));
    EXPECT_TRUE(c.StatusLabel->text().isEmpty());
    EXPECT_TRUE(c.ProgressBar->isHidden());
    EXPECT_FALSE(c.CheckBox->isChecked());
    EXPECT_FALSE(c.SendButton->isEnabled());
    EXPECT_TRUE(c.ListBox->uniformItemSizes());
    EXPECT_EQ(c.ListBox->selectionMode(), QAbstractItemView::ExtendedSelection);
  }
  const char* items[] = {"手工输入号码", "从文本文件导入", "从通讯录导入", "从EXCEL文件提取",
                         "从文本文件提取", "从剪切板提取", "按号段添加"};
  // The source menu holds exactly seven items, in this order.
  ASSERT_EQ(w->PopupMenu1->actions().size(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(w->PopupMenu1->actions()[i]->text(), QString::fromUtf8(items[i]));
}

// The count and status labels of a tab stand clear of each other and of every other control,
// and the longest text each shows fits it whole.
TEST_F(Recipients, CountAndStatusLabelsShowTheirLongestTextsWhole) {
  // On each tab, the progress bar is shown so that it counts among the visible siblings, and no
  // visible direct child of the labels' parent may overlap either label. The count label may wrap,
  // so its wrapped height at its own width must fit. The status label must hold each text on one
  // line, judged by the text's advance against the label's width.
  const char* counts[] = {"当前发送0个对象；", "当前发送999999个对象", "当前发送999999个对象,已经过滤重复号码"};
  const char* statuses[] = {"本系统每次最多只能发送三万个号码，您导入的号码过多",
                            "Excel文件读取完毕，开始导入号码，请稍候........",
                            "剪切板内容读取完毕，开始导入号码，请稍候........",
                            "文件读取完毕，开始导入号码，请稍候........", "导入号码完毕,已过滤重复号码",
                            "正在清空号码，请稍候.....", "开始导入号码，请稍后........"};
  w->show();
  for (bool sms : {true, false}) {
    SCOPED_TRACE(sms ? "SMS" : "MMS");
    w->PageControl1->setCurrentWidget(sms ? w->TabSheet3 : w->TabSheet9);
    RecipientControls c = sms ? w->SmsControls() : w->MmsControls();
    c.ProgressBar->show();
    for (QLabel* label : {c.CountLabel, c.StatusLabel})
      for (QWidget* other : label->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other == label || !other->isVisible()) continue;
        EXPECT_FALSE(label->geometry().intersects(other->geometry()))
            << label->text().toStdString() << " meets " << other->metaObject()->className();
      }
    // The bar is hidden again before the text checks.
    c.ProgressBar->hide();
    for (const char* t : counts) {
      c.CountLabel->setText(QString::fromUtf8(t));
      EXPECT_LE(c.CountLabel->heightForWidth(c.CountLabel->width()), c.CountLabel->height()) << t;
    }
    for (const char* t : statuses)
      EXPECT_LE(c.StatusLabel->fontMetrics().horizontalAdvance(QString::fromUtf8(t)), c.StatusLabel->width()) << t;
  }
}

// ---- the list and the number parsing underneath ----

TEST(RecipientListCore, RemoveRowsInAnyOrderWithRepeatsAndStrays) {
  // The row indices come unsorted, repeated and out of range. Each valid row is removed once and
  // 99 is ignored, so removing 4, 0 and 2 from a to e leaves b and d. An empty set of rows changes
  // nothing.
  RecipientList l;
  l.Append({"a", "b", "c", "d", "e"});
  l.RemoveRows({4, 0, 4, 99, 2});
  EXPECT_EQ(l.Entries(), (Entries{"b", "d"}));
  l.RemoveRows({});
  EXPECT_EQ(l.Count(), 2u);
}

TEST(RecipientListCore, WholeNumbers) {
  struct Case {
    const char* text;
    bool ok;
    long long value;
  } cases[] = {{"100", true, 100},  {"  42", true, 42},   {"-3", true, -3},      {"+7", true, 7},
               {"", false, 0},      {" ", false, 0},      {"12 ", false, 0},     {"1x", false, 0},
               {"-", false, 0},     {"00", true, 0},      {"99999999999", false, 0}};
  // An optional sign and leading spaces are accepted, but trailing spaces are not. Empty text, a
  // lone sign and the eleven-digit value are refused, although that value fits a long long. "00"
  // reads as 0. The output is checked only on success.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    long long v = -999;
    EXPECT_EQ(ParseWholeNumber(k.text, &v), k.ok);
    if (k.ok) {
      EXPECT_EQ(v, k.value);
    }
  }
}

TEST(RecipientListCore, IntervalsOfZeroOrBelowInsertOnce) {
  // Intervals of 0 or below still parse, but they insert V only once, at the front, in both typed
  // batches and runs. The run's progress steps count V too: 3 + 1 = 4.
  for (const char* interval : {"0", "-5"}) {
    SCOPED_TRACE(interval);
    VerificationSetting v{true, "V", interval};
    Batch typed;
    ASSERT_TRUE(BuildTypedBatch({"1", "2", "3"}, v, &typed));
    EXPECT_EQ(typed.entries, (Entries{"V", "1", "2", "3"}));
    Batch run;
    ASSERT_TRUE(BuildRun({"13912345670", "3", false, ""}, v, &run));
    EXPECT_EQ(run.entries, (Entries{"V", "13912345670", "13912345671", "13912345672"}));
    EXPECT_EQ(run.progressSteps, 4);
  }
}

}  // namespace
