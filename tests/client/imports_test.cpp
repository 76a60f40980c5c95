// Recipient imports from the main window: text files, spreadsheets and the clipboard run on
// their worker pool and fill the active tab's list; refusals, failures, closing meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QTimer>
#include <QPlainTextEdit>
#include <QToolTip>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TForm1.h"
#include "TForm2.h"
#include "forms.h"
#include "msgbox.h"
#include "recipient_model.h"
#include "sheet_reader.h"
#include "skin_engine.h"
#include "test_support.h"
#include "event_spin.h"
#include "temp_folder.h"
#include "xls_maker.h"

namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::string>;

// Both statics are built on the first call only and live until the process ends. SetUp calls this
// before anything else, so the application object exists before any form is made.
QApplication* App() {
  static QApplication* app = testsupport::App();
  static ui::ScriptedMessages background;  // the login window's notice check never waits
  return app;
}

// Adds i to an eleven-digit base held as long long, because the base does not fit in a 32-bit int.
// Number(0) is "13900000000" and Number(149) is "13900000149", so each i gives a distinct number.
std::string Number(int i) { return std::to_string(13900000000LL + i); }

// Each test gets a fresh TForm2, held both in the global Form2 and in w. Its file dialog is
// replaced by a hook that hands back chosenFile. TearDown destroys the forms again, so no list or
// import state carries over from one test to the next.
class Imports : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    // The reader program is set before the form is built, so every spreadsheet import in this
    // suite runs that program.
    sheet::SetReaderProgram(SUITE_SHEET_READER);
    {
      ui::ScriptedMessages startup;  // the number database is missing here
      // The form is built inside its own scripted scope, so the box its startup raises is consumed
      // there and is not counted by any test's later ScriptedMessages.
      Form2 = new TForm2();
    }
    if (Form1->Timer1) Form1->Timer1->SetEnabled(false);
    w = Form2;
    // The form's termination and kill hooks become no-ops, so no test run ends or kills any
    // process through them.
    w->TerminateStep = [] {};
    w->KillStep = [](const std::string&) {};
    // Each dialog call is counted. An empty chosenFile returns false without touching *chosen,
    // which is how the tests cancel the dialog.
    w->OpenDialog1Execute = [this](QString* chosen) {
      ++dialogs;
      if (chosenFile.empty()) return false;
      *chosen = QString::fromStdString(chosenFile);
      return true;
    };
    // A fatal assertion in SetUp skips the test body, so no test runs without its temporary
    // folder.
    ASSERT_TRUE(tmp_.Valid());
  }
  // Form1 is deleted and nulled as well. Deleting w is a no-op when a test has already destroyed
  // the window and set w to null.
  void TearDown() override {
    delete Form1;
    Form1 = nullptr;
    delete w;
    Form2 = nullptr;
  }
  // Imports fill the tab that is current, so the page is switched first and that same tab's
  // controls are returned.
  RecipientControls Tab(bool sms) {
    w->PageControl1->setCurrentWidget(sms ? w->TabSheet3 : w->TabSheet9);
    return sms ? w->SmsControls() : w->MmsControls();
  }
  // Checks the verification box, then sets the verification number and the interval text that the
  // import reads.
  void Verify(const RecipientControls& c, const char* number, const char* interval) {
    c.CheckBox->setChecked(true);
    c.VerifyEdit->setText(QString::fromUtf8(number));
    c.IntervalCombo->setCurrentText(QString::fromUtf8(interval));
  }
  // Writes the bytes under the test's folder and returns the full path. Reusing a name overwrites
  // the earlier file.
  std::string File(const std::string& name, const std::string& bytes) {
    const fs::path p = dir / name;
    testsupport::WriteBytes(p, bytes);
    return p.string();
  }
  // Runs one import through its handler and waits until it has completed.
  void Run(void (TForm2::*handler)(), const std::string& file = {}) {
    // A handler that uses the file dialog receives this path through the OpenDialog1Execute hook
    // set in SetUp.
    chosenFile = file;
    (w->*handler)();
    Wait();
  }
  void Wait() {
    // Spins the event loop for at most 20000 ms. The assertion then fails here if the import is
    // still running; being in a helper, it returns only from Wait and not from the test.
    testsupport::SpinUntil([&] { return !w->ImportRunning(); }, 20000);
    ASSERT_FALSE(w->ImportRunning());
  }
  // Returns the entries in list order, so the tests check order as well as content.
  static Entries Listed(const RecipientControls& c) { return c.Model->List().Entries(); }
  // The count label expected after a completed import, for example Done(3) for three listed
  // entries.
  static QString Done(int count) { return QStringLiteral("当前发送%1个对象,已经过滤重复号码").arg(count); }

  // tmp_ is declared before dir, and members are initialised in declaration order, so dir is read
  // from a folder that already exists.
  TForm2* w = nullptr;
  testsupport::TempFolder tmp_{"imports_test"};
  const fs::path dir = tmp_.Path();
  std::string chosenFile;
  int dialogs = 0;
};

// Covers 2 tabs, 3 line endings and 2 modes, 12 runs in all. Each run starts from one entry
// already in the list.
TEST_F(Imports, TextFilesFillTheActiveTabWhateverTheLineEnds) {
  const std::string m = "13912345678";
  const char* ends[] = {"\r\n", "\n", "\r"};
  for (bool sms : {true, false}) {
    for (const char* end : ends) {
      for (bool extract : {false, true}) {
        SCOPED_TRACE(std::string(sms ? "SMS " : "MMS ") + (extract ? "extract " : "lines ") +
                     (end[0] == '\n' ? "LF" : end[1] ? "CR LF" : "CR"));
        RecipientControls c = Tab(sms);
        RecipientControls other = sms ? w->MmsControls() : w->SmsControls();
        c.Model->Clear();
        c.Model->Add("13000000000");  // entries already listed stay first
        const Entries otherBefore = Listed(other);
        // The file's lines are m, "abc", an empty line and m again. Line mode expects the prior
        // entry, m and "abc": the repeated m and the empty line are dropped. Extraction keeps only
        // the number.
        const std::string file = File("f.txt", m + end + "abc" + end + end + m + end);
        ui::ScriptedMessages msgs;
        Run(extract ? &TForm2::N5Click : &TForm2::N2Click, file);
        EXPECT_TRUE(msgs.Shown().empty());
        const Entries expected = extract ? Entries{"13000000000", m} : Entries{"13000000000", m, "abc"};
        EXPECT_EQ(Listed(c), expected);
        // The tab that was not active must keep its list.
        EXPECT_EQ(Listed(other), otherBefore);
        EXPECT_EQ(c.CountLabel->text(), Done(static_cast<int>(expected.size())));
        EXPECT_EQ(c.StatusLabel->text(), QStringLiteral("导入号码完毕"));
        EXPECT_TRUE(c.SendButton->isEnabled());
        EXPECT_TRUE(c.ProgressBar->isHidden());
        EXPECT_TRUE(w->isEnabled());
        EXPECT_FALSE(w->Timer1->Enabled());
        EXPECT_EQ(w->OpenDialog1Filter, QStringLiteral("文本文件(*.txt)|*.txt"));
        // Once the import completes the lock pointer is null again; while it runs it is set, as
        // the test of the running window shows.
        EXPECT_EQ(w->ImportLock, nullptr);
      }
    }
  }
}

// UTF-8 files are converted; files the import cannot take say why, and the list stays.
TEST_F(Imports, Utf8FilesAndTheFilesRefusedWithTheirReason) {
  const std::string m = "13912345678";
  const std::string utf8 = "\xEF\xBB\xBF\xE5\xBC\xA0\xE4\xB8\x89 " + m + "\r\n\xE6\x9D\x8E\xE5\x9B\x9B\r\n";
  RecipientControls c = Tab(true);
  {
    c.Model->Clear();
    ui::ScriptedMessages msgs;
    // The file starts with the UTF-8 mark; the list holds the converted bytes.
    Run(&TForm2::N2Click, File("utf8.txt", utf8));
    EXPECT_TRUE(msgs.Shown().empty());
    // The list holds GBK: "张三 ..." and "李四", shown as they were written.
    EXPECT_EQ(Listed(c), (Entries{"\xD5\xC5\xC8\xFD " + m, "\xC0\xEE\xCB\xC4"}));
    ASSERT_EQ(c.Model->rowCount(), 2);
    // The model's display role decodes the stored bytes back into the written name.
    EXPECT_EQ(c.Model->index(1).data().toString(), QStringLiteral("李四"));
  }
  {
    // A whole line is wider than a cell of the five columns: it is cut at its cell's edge,
    // and the next cell stays clear, in the skin's style sheet as the program draws it.
    const QPalette palette = QApplication::palette();
    // The skin is loaded so the cell drawing is checked under the program's own style.
    skinengine::LoadSkin(0);
    c.Model->Clear();
    c.Model->Add("\xD5\xC5\xC8\xFD " + m + " " + m + " " + m);
    w->PageControl1->setCurrentWidget(c.ListBox->parentWidget());
    w->show();
    QApplication::processEvents();
    const QSize cell = c.ListBox->gridSize();
    EXPECT_EQ(c.ListBox->visualRect(c.Model->index(0)).size(), cell);
    const QImage shot = c.ListBox->viewport()->grab().toImage();
    // The background colour is sampled in the third cell at half height. With one entry in the
    // list, nothing is drawn there.
    const QRgb base = shot.pixel(cell.width() * 3, cell.height() / 2);
    int inked = 0, spilled = 0;
    // Counts pixels that differ from the background, in the first cell (inked) and in the second
    // cell (spilled).
    for (int y = 0; y < cell.height(); ++y)
      for (int x = 0; x < 2 * cell.width(); ++x)
        if (shot.pixel(x, y) != base) ++(x < cell.width() ? inked : spilled);
    EXPECT_GT(inked, 0) << "the entry is drawn";
    EXPECT_EQ(spilled, 0) << "nothing of it in the next cell";
    // An entry of eleven digits stays whole.
    EXPECT_LE(c.ListBox->fontMetrics().horizontalAdvance(QStringLiteral("13912345678")), cell.width() - 2);
    // The style sheet and palette are restored so later tests draw without the skin.
    qApp->setStyleSheet(QString());
    QApplication::setPalette(palette);
  }

  const std::string big = File("big.txt", "x");
  // truncate makes a sparse file of 134217728 + 1 bytes, one byte over the 128 MiB limit, without
  // writing its content.
  ASSERT_EQ(truncate(big.c_str(), (128ll << 20) + 1), 0);
  struct Case {
    const char* name;
    void (TForm2::*handler)();
    std::string file;
    const char* message;
  } cases[] = {
      {"too large to import", &TForm2::N2Click, big, "文件过大，无法导入：文本文件不能超过128MB！"},
      {"too large to extract from", &TForm2::N5Click, big, "文件过大，无法导入：文本文件不能超过128MB！"},
      {"a character GBK lacks", &TForm2::N2Click, File("emoji.txt", m + "\n\xF0\x9F\x98\x80\n"),
       "文件第2行的字符“\xF0\x9F\x98\x80”（U+1F600）无法用GBK编码表示，文件未导入！"},
      {"the UTF-8 mark before GBK", &TForm2::N2Click, File("mark.txt", "\xEF\xBB\xBF\xD5\xC5\xC8\xFD"),
       "文件以UTF-8标记开头，但第1行不是有效的UTF-8文本，文件未导入！"},
      {"a line neither UTF-8 nor GBK", &TForm2::N2Click,
       File("neither.txt", m + "\r\n\xD5\xC5\xC8\xFD\r\n\xE5\xBC\xA0\xE4\xB8\x89\r\nok \xFF\r\n"),
       "文件第4行既不是有效的GBK文本，也不是有效的UTF-8文本，文件未导入！"},
      {"UTF-16 with a lone surrogate", &TForm2::N5Click, File("utf16.txt", std::string("\xFF\xFE" "1\0\n\0\x00\xD8", 8)),
       "文件以UTF-16标记开头，但第2行不是有效的UTF-16文本，文件未导入！"},
  };
  // Each refusal shows exactly one box, keeps the prior entry and reports failure in the status
  // label.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c.Model->Clear();
    c.Model->Add("13000000000");
    ui::ScriptedMessages msgs;
    Run(k.handler, k.file);
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, QString::fromUtf8(k.message));
    EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提醒"));
    EXPECT_EQ(Listed(c), Entries{"13000000000"});
    EXPECT_EQ(c.StatusLabel->text(), QStringLiteral("导入号码失败"));
    EXPECT_TRUE(w->isEnabled());
  }
}

// One line as long as a whole file: the list keeps it whole, its cell shows its start and
// its tooltip more of it, capped; the window paints it (a line of 120 MiB once crashed the
// painting).
TEST_F(Imports, AVeryLongLineIsKeptWholeAndShownCut) {
  RecipientControls c = Tab(true);
  w->show();
  // The two sizes are 1000000 bytes and 125829120 bytes (120 MiB). The line keeps a number at its
  // start so the display can be checked.
  for (size_t size : {size_t{1000000}, size_t{120} << 20}) {
    SCOPED_TRACE(size);
    c.Model->Clear();
    std::string line(size, 'a');
    line.replace(0, 11, "13912345678");
    const std::string file = File("long.txt", line + "\r\n13800000000\r\n");
    ui::ScriptedMessages msgs;
    chosenFile = file;
    w->N2Click();
    // This waits up to 120 s, not Wait's 20 s, because the larger file takes longer to import.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (w->ImportRunning() && std::chrono::steady_clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(w->ImportRunning());
    // The file is removed at once, so two large files are never on disk together.
    fs::remove(file);
    EXPECT_TRUE(msgs.Shown().empty());
    ASSERT_EQ(c.Model->Count(), 2);
    EXPECT_TRUE(c.Model->List().At(0) == line) << "the entry is whole";
    // Frees the long string before the display checks, so the copy in the model is not held twice.
    line = std::string();
    EXPECT_EQ(c.Model->List().At(1), "13800000000");

    const QString shown = c.Model->index(0).data().toString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("13912345678aaa")));
    // The cell text is capped at 1000 characters. The tooltip ends with the total byte count and
    // is capped at 1100 characters.
    EXPECT_LE(shown.size(), 1000);
    const QString tip = c.Model->index(0).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("13912345678aaa")));
    EXPECT_TRUE(tip.endsWith(QStringLiteral("……（共%1字节）").arg(size))) << tip.right(40).toStdString();
    EXPECT_LE(tip.size(), 1100);
    EXPECT_EQ(c.Model->index(1).data(Qt::ToolTipRole).toString(), QStringLiteral("13800000000"));

    // Painted, and the cut entry's tooltip shows when asked; the short one needs none.
    const QImage shot = c.ListBox->viewport()->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    auto ask = [&](int row) {
      const QRect r = c.ListBox->visualRect(c.Model->index(row));
      QHelpEvent help(QEvent::ToolTip, r.center(), c.ListBox->viewport()->mapToGlobal(r.center()));
      QCoreApplication::sendEvent(c.ListBox->viewport(), &help);
    };
    // Waits for any tooltip left from the first size to vanish, so what follows reflects only
    // these requests.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (QToolTip::isVisible() && std::chrono::steady_clock::now() < until)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The short row is asked first; a tooltip visible afterwards can then come only from the long
    // row.
    ask(1);
    EXPECT_FALSE(QToolTip::isVisible());
    ask(0);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), tip);
    QToolTip::hideText();
    // A switch of tab and back paints it again.
    w->PageControl1->setCurrentWidget(w->TabSheet9);
    w->PageControl1->setCurrentWidget(w->TabSheet3);
    EXPECT_FALSE(w->grab().isNull());
  }
  c.Model->Clear();
}

TEST_F(Imports, ExtractionWithTheVerificationNumber) {
  RecipientControls c = Tab(true);
  // The number is given with spaces around it, yet the list holds it without them.
  Verify(c, " 13800000000 ", "100");
  std::string text;
  for (int i = 0; i < 150; ++i) text += "客户" + std::to_string(i) + ":" + Number(i) + ";";
  Run(&TForm2::N5Click, File("n.txt", text));
  const Entries got = Listed(c);
  // 150 numbers with an interval of 100 give 152 entries: V at index 0, numbers 0 to 99 at 1 to
  // 100, V again at 101, then numbers 100 to 149 at 102 to 151.
  ASSERT_EQ(got.size(), 152u);
  EXPECT_EQ(got[0], "13800000000");
  EXPECT_EQ(got[101], "13800000000");
  EXPECT_EQ(got[1], Number(0));
  EXPECT_EQ(got[151], Number(149));
  EXPECT_EQ(c.ProgressBar->maximum(), 151);
}

TEST_F(Imports, LimitRefusesTooManyNumbers) {
  struct Case {
    int numbers;
    const char* interval;  // null: box unchecked
    bool refused;
  } cases[] = {{30000, nullptr, false}, {30001, nullptr, true}, {29703, "100", false}, {29704, "100", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.numbers);
    RecipientControls c = Tab(false);
    c.Model->Clear();
    c.Model->Add("13000000000");
    // The box is cleared first so a case without an interval does not keep the previous case's
    // verification settings.
    c.CheckBox->setChecked(false);
    if (k.interval) Verify(c, "13800000000", k.interval);
    std::string text;
    for (int i = 0; i < k.numbers; ++i) text += Number(i) + "\r\n";
    ui::ScriptedMessages msgs;
    Run(&TForm2::N2Click, File("many.txt", text));
    if (k.refused) {
      ASSERT_EQ(msgs.Shown().size(), 1u);
      EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("本系统每次最多只能发送三万个号码，您导入的号码过多"));
      EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提醒"));
      EXPECT_EQ(Listed(c), Entries{"13000000000"});
      EXPECT_EQ(c.StatusLabel->text(), QStringLiteral("本系统每次最多只能发送三万个号码，您导入的号码过多"));
      // After a refusal the count shows the one prior entry without the "duplicates filtered"
      // suffix.
      EXPECT_EQ(c.CountLabel->text(), QStringLiteral("当前发送1个对象"));
    } else {
      EXPECT_TRUE(msgs.Shown().empty());
      // One V per started block of 100 numbers. For example, 29703 numbers give 29702/100 + 1 =
      // 298, so the expected count is 1 + 29703 + 298 = 30002.
      const int vs = k.interval ? (k.numbers - 1) / 100 + 1 : 0;
      EXPECT_EQ(c.Model->Count(), 1 + k.numbers + vs);
      EXPECT_EQ(c.StatusLabel->text(), QStringLiteral("导入号码完毕"));
    }
    EXPECT_TRUE(c.ProgressBar->isHidden());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->Timer1->Enabled());
  }
}

TEST_F(Imports, FailuresSaySo) {
  const std::string corrupt = File("bad.xls", std::string("PK\x03\x04", 4) + std::string(100, 'z'));
  // A workbook over the size limit, as a sparse file.
  const std::string huge = File("huge.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  // Extends the file to 300 MiB as a sparse file.
  fs::resize_file(huge, 300ull << 20);
  const std::string text = File("t.txt", "13912345678\r\n");
  const std::string fifo = (dir / "pipe.txt").string();
  // A named pipe with no writer. The text case expects the read-failure box within Wait's limit,
  // and the spreadsheet case expects the spreadsheet box.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    void (TForm2::*handler)();
    std::string file;
    const char* interval;  // non-null: the box is checked with this interval
    const char* message;
  } cases[] = {
      {"missing text file", &TForm2::N2Click, (dir / "none.txt").string(), nullptr, "文件读取失败，请确认文件存在并且可以读取！"},
      {"a folder", &TForm2::N5Click, dir.string(), nullptr, "文件读取失败，请确认文件存在并且可以读取！"},
      {"a FIFO", &TForm2::N2Click, fifo, nullptr, "文件读取失败，请确认文件存在并且可以读取！"},
      {"a FIFO as spreadsheet", &TForm2::N33Click, fifo, nullptr, "您系统未安装MS-EXCEL"},
      {"interval 0", &TForm2::N5Click, text, "0", "验证号码间隔必须是大于0的整数！"},
      {"interval not a number", &TForm2::N2Click, text, "一百", "验证号码间隔必须是大于0的整数！"},
      {"clipboard with interval 0", &TForm2::N6Click, "", "0", "验证号码间隔必须是大于0的整数！"},
      {"corrupt spreadsheet", &TForm2::N33Click, corrupt, nullptr, "您系统未安装MS-EXCEL"},
      {"text file as spreadsheet", &TForm2::N33Click, text, nullptr, "您系统未安装MS-EXCEL"},
      {"workbook that crashes its parser", &TForm2::N33Click,
       std::string(SUITE_FIXTURE_DIR) + "/hostile/freexl-segv-1.xls", nullptr,
       "文件读取失败，该文件已损坏或不是有效的Excel文件！"},
      {"workbook over the limits", &TForm2::N33Click, huge, nullptr, "文件读取失败，该文件过大或内容过多，无法导入！"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RecipientControls c = Tab(true);
    c.Model->Clear();
    c.Model->Add("13000000000");
    c.CheckBox->setChecked(false);
    if (k.interval) Verify(c, "13800000000", k.interval);
    // The clipboard and the SMS text are filled before each case, so a failed import that touched
    // either would show in the checks below.
    QApplication::clipboard()->setText(QStringLiteral("13912345678"));
    w->Memo1->setPlainText(QStringLiteral("会议改到周五下午三点"));
    ui::ScriptedMessages msgs;
    chosenFile = k.file;
    (w->*k.handler)();
    if (k.handler == &TForm2::N6Click) chosenFile.clear();
    Wait();
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, QString::fromUtf8(k.message));
    EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提醒"));
    EXPECT_EQ(Listed(c), Entries{"13000000000"});
    EXPECT_EQ(w->Memo1->toPlainText(), QStringLiteral("会议改到周五下午三点"));  // the message stays
    EXPECT_EQ(c.StatusLabel->text(), QStringLiteral("导入号码失败"));
    EXPECT_EQ(c.CountLabel->text(), QStringLiteral("当前发送1个对象"));  // not "done, duplicates filtered"
    EXPECT_TRUE(c.ProgressBar->isHidden());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->Timer1->Enabled());
  }
}

TEST_F(Imports, SpreadsheetFixturesGiveTheirNumbersSorted) {
  // The old and the new workbook formats must both give the same five numbers in ascending order.
  for (const char* name : {"numbers.xls", "numbers.xlsx"}) {
    SCOPED_TRACE(name);
    RecipientControls c = Tab(false);
    c.Model->Clear();
    ui::ScriptedMessages msgs;
    Run(&TForm2::N33Click, std::string(SUITE_FIXTURE_DIR) + "/sheets/" + name);
    EXPECT_TRUE(msgs.Shown().empty());
    EXPECT_EQ(Listed(c), (Entries{"13712345678", "13812345678", "13912345678", "15012345678", "18612345678"}));
    EXPECT_EQ(c.CountLabel->text(), Done(5));
    EXPECT_EQ(c.StatusLabel->text(), QStringLiteral("导入号码完毕"));
    // Choosing a spreadsheet import changes the dialog filter from the text one.
    EXPECT_EQ(w->OpenDialog1Filter, QStringLiteral("文本文件(*.xls)|*.xls|所有文件(*.*)|*.*"));
  }
}

TEST_F(Imports, ClipboardNumbers) {
  struct Case {
    const char* name;
    QString text;
    const char* interval;
    Entries expected;
  } cases[] = {
      {"numbers once, 143 left out", QStringLiteral("张三13912345678，李四 14312345678\n13912345678 15012345678😀"),
       nullptr, {"13912345678", "15012345678"}},
      {"no text with the VerificationNumber: V alone", QString(), "100", {"13800000000"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RecipientControls c = Tab(false);
    c.Model->Clear();
    c.CheckBox->setChecked(false);
    if (k.interval) Verify(c, "13800000000", k.interval);
    QApplication::clipboard()->setText(k.text);
    // The count is reset so that it covers only this case's run.
    dialogs = 0;
    Run(&TForm2::N6Click);
    EXPECT_EQ(dialogs, 0);  // no file dialog for the clipboard
    EXPECT_EQ(Listed(c), k.expected);
    EXPECT_EQ(c.StatusLabel->text(), QStringLiteral("导入号码完毕"));
  }
}

TEST_F(Imports, CancelledDialogOrOtherPageStartsNothing) {
  RecipientControls c = Tab(true);
  chosenFile.clear();
  // With chosenFile empty the dialog hook cancels, so nothing starts and the window stays enabled.
  w->N2Click();
  EXPECT_EQ(dialogs, 1);
  EXPECT_FALSE(w->ImportRunning());
  EXPECT_TRUE(w->isEnabled());
  EXPECT_TRUE(c.ProgressBar->isHidden());
  // On a page that is neither recipient tab, extraction does not even open the dialog, so the
  // count stays at 1.
  w->PageControl1->setCurrentWidget(w->TabSheet2);
  chosenFile = File("x.txt", "13912345678");
  w->N5Click();
  EXPECT_EQ(dialogs, 1);
  EXPECT_FALSE(w->ImportRunning());
}

TEST_F(Imports, WindowStaysWhileAnImportRunsAndIsEnabledOnlyAtCompletion) {
  w->show();
  RecipientControls c = Tab(true);
  chosenFile = File("x.txt", "13912345678\r\n13912345679\r\n");
  w->N2Click();
  // Started: the worker waits for its first step, which only the event loop runs.
  ASSERT_TRUE(w->ImportRunning());
  // The pool is allowed 1 to 5 threads and has 1 while this import waits.
  EXPECT_EQ(w->ImportPool->ThreadsMax, 5);
  EXPECT_EQ(w->ImportPool->ThreadsMin, 1);
  EXPECT_EQ(w->ImportPool->ThreadCount(), 1);
  EXPECT_NE(w->ImportLock, nullptr);
  EXPECT_FALSE(w->isEnabled());
  EXPECT_TRUE(w->Timer1->Enabled());
  EXPECT_FALSE(c.ProgressBar->isHidden());
  EXPECT_EQ(c.ProgressBar->maximum(), 100);
  // Each timer tick moves the bar by one. From 100 it goes back to 0.
  w->Timer1Timer();
  EXPECT_EQ(c.ProgressBar->value(), 1);
  c.ProgressBar->setValue(100);
  w->Timer1Timer();
  EXPECT_EQ(c.ProgressBar->value(), 0);  // the animation wraps
  {
    ui::ScriptedMessages msgs;
    // While the import runs, closing is refused without any box, and the window and the global
    // stay as they were.
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(msgs.Shown().empty());  // not even asked
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(Form2, w);
  }
  Wait();
  EXPECT_TRUE(w->isEnabled());
  EXPECT_EQ(Listed(c), (Entries{"13912345678", "13912345679"}));
  // Afterwards the window closes as usual (declined here).
  ui::ScriptedMessages msgs;
  // Cancel is scripted so the exit question is shown but the window stays open for TearDown.
  msgs.Answer(ui::kIdCancel);
  EXPECT_FALSE(w->close());
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("确定退出系统吗？"));
}

// The reader process is waited for on the pool's worker: the window's loop goes on meanwhile
// (the animation moves), and the refusal comes at the end.
TEST_F(Imports, WindowGoesOnWhileTheReaderWorks) {
  w->show();
  RecipientControls c = Tab(true);
  c.Model->Clear();
  c.Model->Add("13000000000");
  // 16 sheets of 65536 x 256 declared: seconds of work for the reader before its limits end it.
  chosenFile = File("sixteen.xls", testsupport::XlsBook(std::vector<testsupport::XlsSheet>(16, {65536, 256, {}})));
  ui::ScriptedMessages msgs;
  w->N33Click();
  ASSERT_TRUE(w->ImportRunning());
  // A timer of the window thread keeps firing while the reader works, and the bar moves.
  int steps = 0, last = c.ProgressBar->value(), ticksWhileReading = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (w->ImportRunning()) ++ticksWhileReading;
  });
  tick.start(20);
  ASSERT_TRUE(testsupport::SpinUntil([&] {
    if (c.ProgressBar->value() != last) {
      ++steps;
      last = c.ProgressBar->value();
    }
    return !w->ImportRunning();
  }, 120000));
  EXPECT_GE(steps, 2);
  EXPECT_GE(ticksWhileReading, 5) << "the window thread went on while the reader worked";
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("文件读取失败，该文件过大或内容过多，无法导入！"));
  EXPECT_EQ(Listed(c), Entries{"13000000000"});
  EXPECT_TRUE(w->isEnabled());
}

// Records the window's enabled state at each change, with the list's entry count then.
class EnabledLog : public QObject {
 public:
  // Installs itself as an event filter on the window. It keeps a copy of the controls to read the
  // entry count.
  EnabledLog(QWidget* w, const RecipientControls& c) : w_(w), c_(c) { w->installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    // Records a pair (enabled, entry count) at each enabled change. Returning false lets the event
    // reach the window as usual.
    if (o == w_ && e->type() == QEvent::EnabledChange) changes.emplace_back(w_->isEnabled(), c_.Model->Count());
    return false;
  }
  std::vector<std::pair<bool, int>> changes;

 private:
  QWidget* w_;
  RecipientControls c_;
};

TEST_F(Imports, CompletionOfAnotherPoolChangesNothing) {
  RecipientControls c = Tab(true);
  chosenFile = File("b.txt", "13912345678\r\n13912345679\r\n");
  EnabledLog log(w, c);
  w->N2Click();
  ASSERT_TRUE(w->ImportRunning());
  // A late completion event naming another pool (as from an import that ended before).
  TThreadsPool other;
  // Calls the pool's completion handler directly, naming a different pool, then with the own pool
  // but the queue-empty kind.
  w->ImportPool->OnQueueEmpty(&other, ekProcessingFinished);
  w->ImportPool->OnQueueEmpty(w->ImportPool.get(), ekQueueEmpty);  // ignored as well
  Wait();
  // Exactly two changes are allowed: disabled with 0 entries at the start, and enabled with 2
  // entries at the end. So neither injected call enabled the window early.
  EXPECT_EQ(log.changes, (std::vector<std::pair<bool, int>>{{false, 0}, {true, 2}}));
  EXPECT_EQ(c.StatusLabel->text(), QStringLiteral("导入号码完毕"));
}

TEST_F(Imports, DestroyingTheWindowEndsARunningImport) {
  chosenFile = File("x.txt", "13912345678\r\n");
  Tab(true);
  w->N2Click();
  ASSERT_TRUE(w->ImportRunning());
  const auto start = std::chrono::steady_clock::now();
  // Destroying the window during an import must return within 10 s. w and Form2 are nulled so
  // TearDown does not delete the window again.
  delete w;
  w = nullptr;
  Form2 = nullptr;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  QCoreApplication::processEvents();  // nothing of the import is left to run
}

TEST_F(Imports, MenuItemsReachTheirImportsAndOthersTheHookBefore) {
  std::vector<QAction*> passed;
  w->SourceMenuHook = [&](QAction* a, const RecipientControls&) { passed.push_back(a); };
  // After chaining, N3 goes to the hook, while N2 starts its import without the hook ever seeing
  // it; the hook's list stays at one action.
  w->ChainImportMenu();
  RecipientControls c = Tab(true);
  chosenFile = File("x.txt", "13912345678");
  w->N3->trigger();
  EXPECT_EQ(passed, std::vector<QAction*>{w->N3});
  w->N2->trigger();
  EXPECT_TRUE(w->ImportRunning());
  Wait();
  EXPECT_EQ(Listed(c), Entries{"13912345678"});
  EXPECT_EQ(passed.size(), 1u);
}

}  // namespace
