// The number-search page of the main window: the city tree, the two look-ups and their
// messages, the key filter, the city search with its carrier filters, and the shipped
// sample data.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "TForm1.h"
#include "TForm2.h"
#include "TForm3.h"
#include "forms.h"
#include "gbk.h"
#include "msgbox.h"
#include "safe_file.h"
#include "client_window_test.h"
#include "number_lookup.h"
#include "test_support.h"

namespace {

using clienttest::App;
using clienttest::G;

// Converts a UTF-8 literal to QString for comparison with widget text.
QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// Three Beijing rows share area code 010, so an area look-up meets several rows. Segment 1861111
// appears twice, for Shenzhen and for Guangzhou, which the mobile look-up treats as not found.
const char* const kDb =
    "CREATE TABLE hd (ID TEXT, 号段 TEXT, 省份 TEXT, 城市 TEXT, 卡型 TEXT, 区号 TEXT);"
    "INSERT INTO hd VALUES ('1', '1391234', '北京', '北京', '移动全球通', '010');"
    "INSERT INTO hd VALUES ('2', '1300001', '北京', '北京', '联通如意通', '010');"
    "INSERT INTO hd VALUES ('3', '1330001', '北京', '北京', '电信CDMA卡', '010');"
    "INSERT INTO hd VALUES ('4', '1861111', '广东', '深圳', '联通186卡', '0755');"
    "INSERT INTO hd VALUES ('5', '1861111', '广东', '广州', '联通186卡', '020');";
// Each province in brackets is followed by its cities, each after a "#"; Zhuhai has no rows in the
// database, so it stands for a city without segments.
const char* const kCities = "[北京]#[北京][广东]#[深圳]#[广州]#[珠海]";

class LookupPage : public ::testing::Test {
 protected:
  // The database and city list are written into the temporary folder before the window is built,
  // and Use() then points the page at them.
  void SetUp() override {
    App();
    ASSERT_TRUE(dir_.isValid());
    folder_ = dir_.path().toStdString();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder_ + "/sjhmd.dat").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, kDb, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_TRUE(safefile::WriteFile(folder_ + "/CityInfo.dat", G(kCities)));
    {
      // The messages shown while the window is built are caught here and dropped when this scope
      // ends, before the test scripts its own.
      ui::ScriptedMessages start;  // no database beside the test program
      w_ = new TForm2();
    }
    Form2 = w_;
    // Building the window can leave a login window whose timer would show a box later, so that
    // timer is stopped.
    if (Form1 && Form1->Timer1) Form1->Timer1->SetEnabled(false);
    Use(folder_);
  }
  // Form1 is deleted and both globals are cleared so the next test builds its windows from
  // nothing.
  void TearDown() override {
    delete w_;
    delete Form1;
    Form1 = nullptr;
    Form2 = nullptr;
  }
  // The page on the data of FOLDER, tree built.
  void Use(const std::string& folder) {
    // The connection is opened before the tree is built; a failed open reports the connection's
    // own error text.
    ASSERT_TRUE(w_->ADOConnection1->Open(folder + "/sjhmd.dat")) << w_->ADOConnection1->Error();
    w_->CityInfoFile = folder + "/CityInfo.dat";
    ASSERT_TRUE(w_->Treev3_Initialization());
  }
  // Finds a province, or a city under it, by the text shown in the tree. A miss is recorded as a
  // test failure and returns null, which setCurrentItem then treats as clearing the selection.
  QTreeWidgetItem* City(const char* province, const char* city) {
    for (int i = 0; i < w_->TreeView3->topLevelItemCount(); ++i) {
      QTreeWidgetItem* p = w_->TreeView3->topLevelItem(i);
      if (p->text(0) != S(province)) continue;
      // A null city asks for the province item itself.
      if (!city) return p;
      for (int j = 0; j < p->childCount(); ++j)
        if (p->child(j)->text(0) == S(city)) return p->child(j);
    }
    ADD_FAILURE() << province << "/" << (city ? city : "");
    return nullptr;
  }
  QStringList Listed() const {
    QStringList out;
    for (int i = 0; i < w_->ListView6->count(); ++i) out << w_->ListView6->item(i)->text();
    return out;
  }
  // Province, city, card type and area code, in that order, as the "mobile found" case shows.
  QStringList Results() const {
    return {w_->Edit4->text(), w_->Edit5->text(), w_->Edit6->text(), w_->Edit7->text()};
  }
  // The event is sent straight to the field, so it goes through the field's key handling as if it
  // had been typed.
  void Key(QLineEdit* edit, int key, const QString& text) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(edit, &e);
  }

  QTemporaryDir dir_;
  std::string folder_;
  TForm2* w_ = nullptr;
};

// The tree has two provinces, Guangdong has three cities with Zhuhai last, no city has been
// searched yet, and the result fields are read-only.
TEST_F(LookupPage, TreeFromTheCityList) {
  ASSERT_EQ(w_->TreeView3->topLevelItemCount(), 2);
  QTreeWidgetItem* guangdong = w_->TreeView3->topLevelItem(1);
  EXPECT_EQ(guangdong->text(0), S("广东"));
  ASSERT_EQ(guangdong->childCount(), 3);
  EXPECT_EQ(guangdong->child(2)->text(0), S("珠海"));
  // Before any city is chosen, both totals are zero.
  EXPECT_EQ(w_->Label20->text(), S("0个号码段    0个号码"));
  EXPECT_TRUE(w_->RadioButton1->isChecked());
  // Edit2 takes 11 digits and Edit3 at most 4 characters.
  EXPECT_EQ(w_->Edit2->maxLength(), 11);
  EXPECT_EQ(w_->Edit3->maxLength(), 4);
  for (QLineEdit* e : {w_->Edit4, w_->Edit5, w_->Edit6, w_->Edit7}) EXPECT_TRUE(e->isReadOnly());

  // Built again from scratch; a list that cannot be read leaves the tree empty.
  ASSERT_TRUE(w_->Treev3_Initialization());
  EXPECT_EQ(w_->TreeView3->topLevelItemCount(), 2);
  w_->CityInfoFile = folder_ + "/missing.dat";
  // A missing city list fails the build and leaves the tree with no items.
  EXPECT_FALSE(w_->Treev3_Initialization());
  EXPECT_EQ(w_->TreeView3->topLevelItemCount(), 0);
}

// Each case types into one field, clicks that field's button, and checks both the box shown and
// the four result fields. An empty message means the look-up is expected to succeed silently.
// "area found, first row" shows that 010 matches three rows and the first one's fields are shown,
// with the card type empty. A quote in the area code is searched and simply not found. Characters
// outside GBK are refused with their own message before any search.
TEST_F(LookupPage, LookupsAndTheirMessages) {
  struct Case {
    const char* what;
    bool mobile;  // Edit2 and Button24, else Edit3 and Button25
    QString typed;
    const char* message;  // "" when found
    QStringList results;
  } cases[] = {
      {"mobile found", true, "13912345678", "", {S("北京"), S("北京"), S("移动全球通"), "010"}},
      {"mobile empty", true, "", "要查询的手机号码为空！请输入手机号码", {"", "", "", ""}},
      {"mobile not digits", true, "139-1234", "请输入正确的手机号！", {"", "", "", ""}},
      {"mobile short", true, "139123", "对不起，没有查到该手机号的归属地", {"", "", "", ""}},
      {"mobile duplicated segment", true, "18611110000", "对不起，没有查到该手机号的归属地", {"", "", "", ""}},
      {"area found, first row", false, "010", "", {S("北京"), S("北京"), "", "010"}},
      {"area empty", false, "", "要查询的区号为空！请输入区号", {"", "", "", ""}},
      {"area with a quote", false, "0'", "对不起，没有查到该区号的归属地", {"", "", "", ""}},
      {"area outside GBK refused, not searched", false, S("0\xF0\x9F\x98\x80"), "区号含有无法查询的字符，请修改",
       {"", "", "", ""}},
      {"area of a character outside GBK alone", false, S("\xF0\xA0\x80\x80"), "区号含有无法查询的字符，请修改",
       {"", "", "", ""}},
      {"mobile outside GBK refused", true, S("1391234\xF0\x9F\x98\x80"), "手机号码含有无法查询的字符，请修改",
       {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fields left by an earlier look-up are emptied first.
    for (QLineEdit* e : {w_->Edit4, w_->Edit5, w_->Edit6, w_->Edit7}) e->setText(QStringLiteral("old"));
    // Created after the fields are set to "old", so it catches only the boxes of this look-up.
    ui::ScriptedMessages msgs;
    (c.mobile ? w_->Edit2 : w_->Edit3)->setText(c.typed);
    (c.mobile ? w_->Button24 : w_->Button25)->click();
    // A non-empty message means exactly one box with that text, the "提醒" caption and the question
    // icon.
    if (*c.message) {
      ASSERT_EQ(msgs.Shown().size(), 1u);
      EXPECT_EQ(msgs.Shown()[0].text, S(c.message));
      EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提醒"));
      EXPECT_EQ(msgs.Shown()[0].icon, ui::MsgIcon::Question);
    } else {
      EXPECT_TRUE(msgs.Shown().empty());
    }
    // Whatever the outcome, the four fields must now match the expected results, so the "old" text
    // from before never survives.
    EXPECT_EQ(Results(), c.results);
  }
}

// Letters, the quote and the emoji never reach the field; after the Backspace the text is "10", in
// both the mobile field and the area field.
TEST_F(LookupPage, KeysOfTheNumberFields) {
  for (QLineEdit* edit : {w_->Edit2, w_->Edit3}) {
    SCOPED_TRACE(edit == w_->Edit2 ? "Edit2" : "Edit3");
    edit->clear();
    Key(edit, Qt::Key_1, "1");
    Key(edit, Qt::Key_A, "a");
    Key(edit, Qt::Key_Apostrophe, "'");
    Key(edit, Qt::Key_0, "0");
    Key(edit, Qt::Key_unknown, S("😀"));
    Key(edit, Qt::Key_Space, " ");
    Key(edit, Qt::Key_Backspace, "\b");
    // Had any of "a", the quote or the emoji been kept, a single Backspace could not have left
    // "10".
    EXPECT_EQ(edit->text(), QStringLiteral("10"));
    ui::ScriptedMessages msgs;
    // Enter runs the field's look-up; "10" matches nothing, so the not-found box appears and the
    // typed text is kept.
    Key(edit, Qt::Key_Return, "\r");
    ASSERT_EQ(msgs.Shown().size(), 1u) << "Enter runs the look-up";
    EXPECT_EQ(msgs.Shown()[0].text, edit == w_->Edit2 ? S("对不起，没有查到该手机号的归属地")
                                                        : S("对不起，没有查到该区号的归属地"));
    EXPECT_EQ(edit->text(), QStringLiteral("10"));
  }
}

// Choosing a city lists its segments with four "*" for the free digits. The label counts the
// segments and the numbers, 10000 per segment, so three segments give 30000.
TEST_F(LookupPage, CitySearchWithCarrierFilters) {
  ui::ScriptedMessages msgs;
  w_->TreeView3->setCurrentItem(City("北京", "北京"));
  EXPECT_EQ(Listed(), (QStringList{"1391234****", "1300001****", "1330001****"}));
  // Three Beijing segments of 10000 numbers each give 30000.
  EXPECT_EQ(w_->Label20->text(), S("3个号码段    30000个号码"));

  struct Filter {
    QRadioButton* TForm2::*radio;
    QStringList listed;
  } filters[] = {{&TForm2::RadioButton2, {"1391234****"}},
                 {&TForm2::RadioButton3, {"1300001****"}},
                 {&TForm2::RadioButton4, {"1330001****"}},
                 {&TForm2::RadioButton1, {"1391234****", "1300001****", "1330001****"}}};
  // RadioButton2 keeps the mobile carrier's segment, 3 the unicom one, 4 the telecom one, and 1
  // lists every segment again, each time re-running the search on the chosen city.
  for (const Filter& f : filters) {
    (w_->*(f.radio))->click();
    EXPECT_EQ(Listed(), f.listed) << (w_->*(f.radio))->text().toStdString();
    const QString n = QString::number(f.listed.size());
    // The number total is written as the segment count followed by "0000".
    EXPECT_EQ(w_->Label20->text(), n + S("个号码段    ") + n + S("0000个号码"));
  }

  // A city with none of the chosen carrier, then one without any segment.
  w_->RadioButton4->click();
  // Shenzhen has no segment of the carrier still chosen by RadioButton4, so the list is empty.
  w_->TreeView3->setCurrentItem(City("广东", "深圳"));
  EXPECT_TRUE(Listed().isEmpty());
  EXPECT_EQ(w_->Label20->text(), S("0个号码段    00000个号码"));
  w_->RadioButton1->click();
  EXPECT_EQ(Listed(), QStringList{"1861111****"});
  // Zhuhai has no rows at all, so even with every carrier chosen the list stays empty.
  w_->TreeView3->setCurrentItem(City("广东", "珠海"));
  EXPECT_TRUE(Listed().isEmpty());
  EXPECT_EQ(w_->Label20->text(), S("0个号码段    00000个号码"));

  // A province empties the list and keeps the last totals.
  w_->TreeView3->setCurrentItem(City("广东", "深圳"));
  w_->TreeView3->setCurrentItem(City("北京", nullptr));
  EXPECT_TRUE(Listed().isEmpty());
  // The totals are still those of Shenzhen, the last city searched.
  EXPECT_EQ(w_->Label20->text(), S("1个号码段    10000个号码"));
  EXPECT_TRUE(msgs.Shown().empty());
}

// With no tree item selected, clicking each filter re-runs nothing, so the Beijing list and totals
// stay as they were.
TEST_F(LookupPage, FilterWithNothingSelectedDoesNothing) {
  ui::ScriptedMessages msgs;
  w_->TreeView3->setCurrentItem(City("北京", "北京"));
  // A null item clears the selection but leaves the listed segments in place.
  w_->TreeView3->setCurrentItem(nullptr);
  for (QRadioButton* r : {w_->RadioButton2, w_->RadioButton3, w_->RadioButton4, w_->RadioButton1}) r->click();
  EXPECT_EQ(Listed().size(), 3);
  EXPECT_EQ(w_->Label20->text(), S("3个号码段    30000个号码"));
  EXPECT_TRUE(msgs.Shown().empty());
}

// A database that cannot be opened (missing, or cut off at any length) is told at start in
// Chinese; then every look-up and the city search say it cannot answer, never "not found".
TEST_F(LookupPage, ADatabaseThatCannotBeOpenedIsToldAndNeverNotFound) {
  // Copies of the shipped database cut at several lengths, plus no file at all, must each fail to
  // open. One box is shown at open, then one each for the city search, the mobile look-up and the
  // area look-up, four in all, and no list or result is filled.
  std::string whole;
  ASSERT_TRUE(safefile::ReadFile(SUITE_SOURCE_DIR "/data/sjhmd.dat", &whole));
  QTemporaryDir other;
  const std::string path = other.path().toStdString() + "/sjhmd.dat";
  const QString damagedAtStart = S("号码库文件 sjhmd.dat 已损坏，号码查询不能使用，请重新安装");
  const QString damaged = S("号码库文件已损坏，不能查询，请重新安装");
  struct Case {
    // A size of 0 makes an empty file; the others cut the shipped database after that many bytes.
    long size;  // -1: no file
    QString atStart, lookup;
  } cases[] = {
      {-1, S("找不到号码库文件 sjhmd.dat，号码查询不能使用，请重新安装"), S("找不到号码库文件，不能查询，请重新安装")},
      {0, damagedAtStart, damaged},
      {4096, damagedAtStart, damaged},
      {20480, damagedAtStart, damaged},
      {36864, damagedAtStart, damaged},
      {40000, damagedAtStart, damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The previous case's file is removed first, so the -1 case really has none.
    QFile::remove(QString::fromStdString(path));
    if (c.size >= 0) {
      ASSERT_TRUE(safefile::WriteFile(path, whole.substr(0, static_cast<size_t>(c.size))));
    }
    ui::ScriptedMessages msgs;
    // Clearing the selection first makes the later choice of Beijing a change of item, so the city
    // search runs again.
    w_->TreeView3->setCurrentItem(nullptr);
    w_->OpenNumberDb(path);
    w_->TreeView3->setCurrentItem(City("北京", "北京"));
    w_->Edit2->setText("13900000000");
    w_->Button24Click();
    w_->Edit3->setText("010");
    w_->Button25Click();
    // The box at open names the file; the three after it use the shorter text meant for a look-up.
    ASSERT_EQ(msgs.Shown().size(), 4u);
    EXPECT_EQ(msgs.Shown()[0].text, c.atStart);
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(msgs.Shown()[i].text, c.lookup) << i;
    EXPECT_EQ(w_->ListView6->count(), 0);
    EXPECT_EQ(Results(), (QStringList{"", "", "", ""}));
  }
  // The whole file again: found.
  ASSERT_TRUE(safefile::WriteFile(path, whole));
  // Once the whole file opens again, the same mobile look-up succeeds without any box.
  ui::ScriptedMessages msgs;
  w_->OpenNumberDb(path);
  w_->Edit2->setText("13900000000");
  w_->Button24Click();
  EXPECT_TRUE(msgs.Shown().empty());
  EXPECT_EQ(w_->Edit4->text(), S("北京"));
}

// A query that fails says the file is damaged, in every look-up.
TEST_F(LookupPage, FailedQueriesSayTheFileIsDamaged) {
  // The hd table exists but with other column names, so the database opens and every query on it
  // fails.
  QTemporaryDir other;
  const std::string path = other.path().toStdString() + "/sjhmd.dat";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE hd (a TEXT, b TEXT, c TEXT, d TEXT, e TEXT, f TEXT);", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  ASSERT_TRUE(w_->ADOConnection1->Open(path));
  ui::ScriptedMessages msgs;
  w_->TreeView3->setCurrentItem(City("北京", "北京"));
  w_->Edit2->setText("13912345678");
  w_->Button24Click();
  w_->Edit3->setText("010");
  w_->Button25Click();
  // One box each for the city search, the mobile look-up and the area look-up.
  ASSERT_EQ(msgs.Shown().size(), 3u);
  const QString damaged = S("号码库文件已损坏，不能查询，请重新安装");
  for (const auto& m : msgs.Shown()) EXPECT_EQ(m.text, damaged);
  // The city search uses the "提示" caption and the look-ups "提醒".
  EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提示"));
  EXPECT_EQ(msgs.Shown()[1].caption, QStringLiteral("提醒"));
  EXPECT_EQ(w_->Label20->text(), S("0个号码段    0个号码"));
}

// A city with more segments than are listed: the list holds the cap and the user is told.
TEST_F(LookupPage, CutListIsTold) {
  // A city with five more segments than the list may show.
  QTemporaryDir other;
  const std::string path = other.path().toStdString() + "/sjhmd.dat";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  const std::string rows = std::to_string(lookup::kMaxListedSegments + 5);
  // The recursive query inserts rows numbered from 0, with segments from 1300000 upward, all in
  // Beijing with card type "卡".
  ASSERT_EQ(sqlite3_exec(db,
                         ("CREATE TABLE hd (ID TEXT, 号段 TEXT, 省份 TEXT, 城市 TEXT, 卡型 TEXT, 区号 TEXT);"
                          "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < " +
                          rows + " - 1) INSERT INTO hd SELECT x, 1300000 + x, '北京', '北京', '卡', '010' FROM c;")
                             .c_str(),
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  ASSERT_TRUE(w_->ADOConnection1->Open(path));
  ui::ScriptedMessages msgs;
  w_->TreeView3->setCurrentItem(City("北京", "北京"));
  // The list stops at the cap and starts from the first segment.
  EXPECT_EQ(w_->ListView6->count(), static_cast<int>(lookup::kMaxListedSegments));
  EXPECT_EQ(w_->ListView6->item(0)->text(), QStringLiteral("1300000****"));
  // The totals count only the listed segments: 100000 segments of 10000 numbers give 1000000000.
  EXPECT_EQ(w_->Label20->text(), S("100000个号码段    1000000000个号码"));
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.Shown()[0].text, S("该城市的号码段太多，列表不完整（只列出了100000个）"));
  EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提示"));
  // A filter that keeps fewer lists them all, untold.
  w_->RadioButton4->click();
  // The telecom filter keeps none of the "卡" rows, so the list is below the cap and no second box
  // is shown.
  EXPECT_EQ(msgs.Shown().size(), 1u);
  EXPECT_LT(w_->ListView6->count(), static_cast<int>(lookup::kMaxListedSegments));
}

// The city list at its caps builds the tree; one name more is refused and leaves it empty.
TEST_F(LookupPage, CityListAtItsCaps) {
  // One province followed by kMaxCityNames minus one cities makes exactly kMaxCityNames names.
  std::string atCap = G("[省]");
  for (size_t i = 1; i < lookup::kMaxCityNames; ++i) atCap += "#[" + std::to_string(i) + "]";
  // The list must stay within the byte cap, so that what is tested here is the name cap.
  ASSERT_LE(static_cast<int64_t>(atCap.size()), lookup::kCityInfoCap);
  ASSERT_TRUE(safefile::WriteFile(folder_ + "/CityInfo.dat", atCap));
  ASSERT_TRUE(w_->Treev3_Initialization());
  ASSERT_EQ(w_->TreeView3->topLevelItemCount(), 1);
  EXPECT_EQ(w_->TreeView3->topLevelItem(0)->childCount(), static_cast<int>(lookup::kMaxCityNames) - 1);
  // One city more passes the name cap; the build fails and leaves the tree empty.
  ASSERT_TRUE(safefile::WriteFile(folder_ + "/CityInfo.dat", atCap + "#[x]"));
  EXPECT_FALSE(w_->Treev3_Initialization());
  EXPECT_EQ(w_->TreeView3->topLevelItemCount(), 0);
}

TEST_F(LookupPage, ShippedSampleAnswers) {
  // Points the page at the shipped sample database and city list.
  Use(SUITE_SOURCE_DIR "/data");
  ui::ScriptedMessages msgs;
  // The number-search page is made current so the grabbed picture shows it.
  w_->PageControl1->setCurrentWidget(w_->TabSheet7);

  // Every carrier and a city without segments.
  w_->TreeView3->setCurrentItem(City("浙江", "杭州"));
  // Hangzhou has at least one segment for each of the three carriers.
  for (QRadioButton* r : {w_->RadioButton2, w_->RadioButton3, w_->RadioButton4}) {
    r->click();
    EXPECT_FALSE(Listed().isEmpty()) << r->text().toStdString();
  }
  w_->RadioButton1->click();
  // With every carrier chosen, the full Hangzhou list is kept to pick a segment from.
  const QStringList hangzhou = Listed();
  ASSERT_FALSE(hangzhou.isEmpty());
  // Wenzhou has no segments in the sample, so the totals drop to zero.
  w_->TreeView3->setCurrentItem(City("浙江", "温州"));
  EXPECT_EQ(w_->Label20->text(), S("0个号码段    00000个号码"));

  // A listed segment is found again, and its area code names the same city.
  w_->TreeView3->setCurrentItem(City("浙江", "杭州"));
  // The first seven characters are the segment; "5678" makes it a full 11-digit number.
  w_->Edit2->setText(hangzhou.first().left(7) + "5678");
  w_->Button24Click();
  EXPECT_EQ(w_->Edit5->text(), S("杭州"));
  EXPECT_TRUE(w_->Edit6->text().contains(S("示例"))) << "labelled as sample data";
  // The area code the mobile look-up put in Edit7 is looked up in turn and must give back the same
  // province and city.
  w_->Edit3->setText(w_->Edit7->text());
  w_->Button25Click();
  EXPECT_EQ(w_->Edit4->text(), S("浙江"));
  EXPECT_EQ(w_->Edit5->text(), S("杭州"));
  EXPECT_TRUE(msgs.Shown().empty());

  // The window is shown and events are run so the grab captures a laid-out page.
  w_->show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(w_->grab().save(testsupport::GrabPath(QStringLiteral("lookup_page.png"))));
}

// The login step builds the city tree only while it is empty. A failing first build makes the step
// fail, and once the tree is filled a later step leaves it alone even when the list file is gone.
TEST(LookupLogin, CityTreeBuiltOnceAfterLogin) {
  App();
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  ASSERT_TRUE(safefile::WriteFile(folder + "/CityInfo.dat", G(kCities)));
  // Windows left by earlier tests are hidden so they do not get in the way of the new ones.
  for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
  ui::ScriptedMessages msgs;
  // Cleared first so the assertion below shows that CreateAllForms sets the step.
  TForm3::CityTreeStep = nullptr;
  CreateAllForms();
  // The login window's notice check is stopped so it shows no box during the test.
  Form1->Timer1->SetEnabled(false);
  ASSERT_TRUE(TForm3::CityTreeStep);
  Form2->CityInfoFile = folder + "/missing.dat";
  // With no readable list, the step reports failure.
  EXPECT_FALSE(TForm3::CityTreeStep()) << "an unreadable list fails the step";
  Form2->CityInfoFile = folder + "/CityInfo.dat";
  EXPECT_TRUE(TForm3::CityTreeStep());
  EXPECT_EQ(Form2->TreeView3->topLevelItemCount(), 2);
  // Filled: a later login leaves it.
  Form2->CityInfoFile = folder + "/missing.dat";
  // The renamed item shows whether the next step rebuilds the tree or keeps it.
  Form2->TreeView3->topLevelItem(0)->setText(0, QStringLiteral("kept"));
  // The tree is already filled, so the step succeeds without reading the missing file and the
  // renamed item stays.
  EXPECT_TRUE(TForm3::CityTreeStep());
  EXPECT_EQ(Form2->TreeView3->topLevelItem(0)->text(0), QStringLiteral("kept"));
}

}  // namespace
