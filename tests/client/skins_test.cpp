// Skins: the store's twenty skins and their readability, the skin menu and its handlers,
// the setting read at start, a failed save, and the look of the whole client in a skin.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <vector>

#include "TForm1.h"
#include "TForm2.h"
#include "company_ini.h"
#include "forms.h"
#include "gbk.h"
#include "msgbox.h"
#include "safe_file.h"
#include "skin_engine.h"
#include "skins.h"
#include "client_window_test.h"

namespace {

using clienttest::App;
using clienttest::G;

// Masks off the alpha byte that QColor::rgb keeps in its top eight bits, so a color can be
// compared with the store's 24-bit values; opaque white 0xFFFFFFFF becomes 0xFFFFFF.
skins::Rgb R(const QColor& c) { return c.rgb() & 0xFFFFFF; }

// One row for each skin, linking its store number and name to the TForm2 menu action and click
// handler that select it. The member pointers let a single loop drive every skin.
struct Entry {
  int number;
  const char* name;
  QAction* TForm2::*item;  // null: no menu item
  void (TForm2::*handler)();
};
// Rows are in store-number order. Skin 15 has a handler but no menu item, so MenuOrder leaves out
// 15 and the popup menu holds nineteen actions, not twenty.
const Entry kSkins[] = {
    {0, "蓝色经典", &TForm2::N14, &TForm2::N14Click},      {1, "暗蓝空间", &TForm2::N15, &TForm2::N15Click},
    {2, "黑蓝浮雕", &TForm2::N16, &TForm2::N16Click},      {3, "黑夜绿光", &TForm2::N17, &TForm2::N17Click},
    {4, "黄色玛瑙", &TForm2::N18, &TForm2::N18Click},      {5, "黄沙万里", &TForm2::N19, &TForm2::N19Click},
    {6, "灰色金属", &TForm2::N22, &TForm2::N22Click},      {7, "灰色铅笔", &TForm2::N23, &TForm2::N23Click},
    {8, "交相辉映", &TForm2::N24, &TForm2::N24Click},      {9, "经典Vista", &TForm2::Vista1, &TForm2::Vista1Click},
    {10, "蓝色回忆", &TForm2::N25, &TForm2::N25Click},     {11, "蓝色天空", &TForm2::N26, &TForm2::N26Click},
    {12, "绿波荡漾", &TForm2::N27, &TForm2::N27Click},     {13, "绿草如茵", &TForm2::N28, &TForm2::N28Click},
    {14, "青蓝极光", &TForm2::N29, &TForm2::N29Click},     {15, "清新海风", nullptr, &TForm2::N30Click},
    {16, "秋雨绵绵", &TForm2::N31, &TForm2::N31Click},     {17, "瑞气祥云", &TForm2::N32, &TForm2::N32Click},
    {18, "雨后彩虹", &TForm2::N34, &TForm2::N34Click},     {19, "紫色荧光", &TForm2::N35, &TForm2::N35Click},
};

// Find must return null for any number outside 0..19, including -1 and 20, which lie just past
// each end.
TEST(SkinStore, TwentySkinsByNumberAndName) {
  ASSERT_EQ(skins::Store().size(), 20u);
  for (const Entry& e : kSkins) {
    const skins::Skin* s = skins::Find(e.number);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->number, e.number);
    EXPECT_STREQ(s->name, e.name);
  }
  for (int n : {-1, 20, 99}) EXPECT_EQ(skins::Find(n), nullptr) << n;
  // Every number except 15, which matches the one kSkins row with a null item.
  EXPECT_EQ(skins::MenuOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19}));
}

// Every text the client draws stands out from what it is drawn on, in the palette as applied
// and in the parts the style sheets paint.
TEST(SkinStore, EveryTextReadable) {
  const skins::Rgb kNavy = 0x000080, kBlue = 0x0000FF, kRed = 0xFF0000;  // the login window's link
  const skins::Rgb kNoticeFace = 0xE3E3E3;                                // the notice window's text face
  for (const skins::Skin& s : skins::Store()) {
    SCOPED_TRACE(s.name);
    // PaletteOf builds the palette the engine would apply, so contrast can be checked without
    // creating any widget.
    const QPalette p = skinengine::PaletteOf(s);
    struct Pair {
      const char* what;
      skins::Rgb fore, back;
      // least is the lowest contrast ratio allowed: 4.5 for normal text and 3.0 for disabled,
      // placeholder and hover-only text.
      double least;
    };
    std::vector<Pair> pairs;
    // Checking both groups keeps text readable when the window loses focus.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
      pairs.push_back({"window text", R(p.color(g, QPalette::WindowText)), R(p.color(g, QPalette::Window)), 4.5});
      pairs.push_back({"text", R(p.color(g, QPalette::Text)), R(p.color(g, QPalette::Base)), 4.5});
      pairs.push_back({"alternate rows", R(p.color(g, QPalette::Text)), R(p.color(g, QPalette::AlternateBase)), 4.5});
      pairs.push_back({"button text", R(p.color(g, QPalette::ButtonText)), R(p.color(g, QPalette::Button)), 4.5});
      pairs.push_back({"selection", R(p.color(g, QPalette::HighlightedText)), R(p.color(g, QPalette::Highlight)), 4.5});
      pairs.push_back({"tool tip", R(p.color(g, QPalette::ToolTipText)), R(p.color(g, QPalette::ToolTipBase)), 4.5});
    }
    pairs.push_back({"disabled", R(p.color(QPalette::Disabled, QPalette::ButtonText)),
                     R(p.color(QPalette::Disabled, QPalette::Button)), 3.0});
    // Placeholder text is measured against the skin's own base color, not against the palette's
    // Base role.
    pairs.push_back({"placeholder", R(p.color(QPalette::Active, QPalette::PlaceholderText)), s.base, 3.0});
    pairs.push_back({"notice text", s.text, kNoticeFace, 4.5});
    pairs.push_back({"link", kNavy, s.window, 4.5});
    pairs.push_back({"link after the mouse", kBlue, s.window, 4.5});
    // Pure red reaches 4:1 on white at best; it shows only while the pointer rests on the link.
    pairs.push_back({"link under the mouse", kRed, s.window, 2.2});
    // A gradient button face is checked at both stops and at the value Mix gives for the two.
    for (skins::Rgb face : {s.buttonTop, s.buttonBottom, skins::Mix(s.buttonTop, s.buttonBottom)})
      pairs.push_back({"button face", s.buttonText, face, 4.5});
    pairs.push_back({"disabled button", s.disabledText, s.window, 3.0});
    // The title text must stand out from every stop of the title gradient.
    for (skins::Rgb stop : s.title) pairs.push_back({"title band", s.titleText, stop, 4.5});
    pairs.push_back({"status strip", s.stripText, s.stripBack, 4.5});
    // A failure names the pair and prints both colors as six zero-padded hex digits, for example
    // "link 000080 on f0f0f0".
    for (const Pair& pr : pairs)
      EXPECT_GE(skins::Contrast(pr.fore, pr.back), pr.least)
          << pr.what << QStringLiteral(" %1 on %2").arg(pr.fore, 6, 16, QLatin1Char('0')).arg(pr.back, 6, 16, QLatin1Char('0')).toStdString();
  }
}

// distance adds up the absolute difference of each channel, taking blue, green and red at shifts
// 0, 8 and 16. For example, 0x000000 against 0x102030 gives 48 + 32 + 16 = 96.
TEST(SkinStore, EachSkinLooksItsOwn) {
  auto distance = [](skins::Rgb a, skins::Rgb b) {
    int d = 0;
    for (int shift = 0; shift <= 16; shift += 8) d += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    return d;
  };
  const std::vector<skins::Skin>& store = skins::Store();
  for (size_t i = 0; i < store.size(); ++i)
    for (size_t j = i + 1; j < store.size(); ++j) {
      const skins::Skin &a = store[i], &b = store[j];
      // Five colors are summed for each pair of skins, and the sum must reach 120. A difference of
      // 24 in each of the five just meets that limit.
      const int d = distance(a.window, b.window) + distance(a.buttonTop, b.buttonTop) +
                    distance(a.buttonBottom, b.buttonBottom) + distance(a.title.front(), b.title.front()) +
                    distance(a.highlight, b.highlight);
      EXPECT_GE(d, 120) << a.name << " and " << b.name;
      // The style sheet texts must differ as well, so no two skins produce the same styling.
      EXPECT_NE(skinengine::StyleSheetOf(a), skinengine::StyleSheetOf(b));
    }
}

// A main window (with its login window) on settings in a folder of the test's own.
class SkinWindows : public ::testing::Test {
 protected:
  // App comes first so that a QApplication exists before any widget is made. XDG_CONFIG_HOME is
  // pointed into the temp folder, so configuration Qt writes under the standard location stays
  // with the test. Skin_index -1 matches no skin, and the Create_Line section lets a test check
  // that saving a skin keeps other sections.
  void SetUp() override {
    App();
    ASSERT_TRUE(dir_.isValid());
    folder_ = dir_.path();
    // Saved so TearDown can restore it. qgetenv gives a null array when the variable is unset, and
    // that is how unset is told apart from empty.
    oldXdg_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (folder_ + "/cfg").toUtf8());
    TForm1::SetInstallFolder(folder_);
    WriteIni("[Create_Skin]\r\nSkin_index=-1\r\nSkin_name=\r\n\r\n[Create_Line]\r\nline_index=-1\r\nline_name=x\r\n\r\n");
    TForm1::LoadSkinHook = skinengine::LoadSkin;
  }
  // The windows are deleted before the hook and install folder are reset, so none of them is still
  // alive after the reset.
  void TearDown() override {
    Destroy();
    TForm1::LoadSkinHook = nullptr;
    TForm1::SetInstallFolder(QString());
    if (oldXdg_.isNull()) qunsetenv("XDG_CONFIG_HOME"); else qputenv("XDG_CONFIG_HOME", oldXdg_);
  }
  std::string IniPath() const { return (folder_ + "/Company_Info.ini").toStdString(); }
  void WriteIni(const std::string& text) { ASSERT_TRUE(safefile::WriteFile(IniPath(), text)); }
  std::string ReadIni() const { return testsupport::ReadBytes(IniPath()); }
  // ScriptedMessages takes the message boxes that startup shows, so they do not block. Form1 is
  // checked for null before its timer is stopped, so the timer cannot fire during a test.
  void Start() {
    ui::ScriptedMessages start;  // no database beside the test program
    Form2 = new TForm2();
    if (Form1 && Form1->Timer1) Form1->Timer1->SetEnabled(false);
  }
  // The globals are set back to null so a later Start or TearDown finds no dangling pointers.
  // Deleting a null pointer does nothing, so Destroy can run twice.
  void Destroy() {
    delete Form1;
    delete Form2;
    Form1 = nullptr;
    Form2 = nullptr;
  }

  QTemporaryDir dir_;
  QString folder_;
  QByteArray oldXdg_;
};

// The hook records each number it is given and copies the ini at that moment. That copy shows
// whether the file had already been written when the skin loaded.
TEST_F(SkinWindows, MenuItemsInOrderAndEachHandlerSavesBeforeItLoads) {
  std::vector<int> loaded;
  std::string fileAtLoad;
  TForm1::LoadSkinHook = [&](int n) {
    loaded.push_back(n);
    fileAtLoad = ReadIni();
  };
  Start();
  // Start itself loads a skin, so the list is cleared to leave only the loads that the clicks
  // cause.
  loaded.clear();
  const QList<QAction*> actions = Form2->PopupMenu5->actions();
  ASSERT_EQ(actions.size(), 19);
  int at = 0;
  for (const Entry& e : kSkins) {
    SCOPED_TRACE(e.name);
    // Items with an action are triggered through the menu, which also checks their position. Skin
    // 15 has no item, so its name must be absent from the menu and its handler is called directly.
    if (e.item) {
      QAction* a = Form2->*(e.item);
      ASSERT_EQ(actions[at++], a) << "menu position";
      EXPECT_EQ(a->text(), QString::fromUtf8(e.name));
      a->trigger();
    } else {
      for (QAction* a : actions) EXPECT_NE(a->text(), QString::fromUtf8(e.name));
      (Form2->*(e.handler))();
    }
    ASSERT_FALSE(loaded.empty());
    EXPECT_EQ(loaded.back(), e.number);
    // This is the exact section expected, with CRLF line ends as the file keeps them.
    const std::string section = "[Create_Skin]\r\nSkin_index=" + std::to_string(e.number) +
                                "\r\nSkin_name=" + G(e.name) + "\r\n";
    EXPECT_NE(ReadIni().find(section), std::string::npos);
    EXPECT_NE(fileAtLoad.find(section), std::string::npos) << "saved before the skin loads";
    EXPECT_NE(ReadIni().find("[Create_Line]\r\nline_index=-1\r\n"), std::string::npos) << "other sections kept";
  }
  // Nineteen triggered actions plus one direct handler call make twenty loads.
  EXPECT_EQ(loaded.size(), 20u);
}

TEST_F(SkinWindows, SettingOnlySkinAndTheChoiceAtTheNextStart) {
  // Skin 15 is stored with an empty name and applied at start, even though no menu item picks it.
  WriteIni("[Create_Skin]\r\nSkin_index=15\r\nSkin_name=\r\n\r\n");
  Start();
  EXPECT_EQ(skinengine::CurrentSkin(), 15);
  EXPECT_EQ(R(QApplication::palette().color(QPalette::Window)), skins::Find(15)->window);
  // The main window's own bands take the skin loaded while it is created.
  Form2->show();
  QCoreApplication::processEvents();
  // Pixel (2, 2) lies in the title band. The strip is sampled 4 pixels in from its right edge, at
  // row 11.
  EXPECT_EQ(R(Form2->grab().toImage().pixelColor(2, 2)), skins::Find(15)->title.front());
  EXPECT_EQ(R(Form2->StatusStrip->grab().toImage().pixelColor(Form2->StatusStrip->width() - 4, 11)), skins::Find(15)->stripBack);

  // N35Click chooses skin 19 and saves it. LoadSkin(0) then changes only the running skin, so
  // finding 19 after the restart proves it was read from the file.
  Form2->N35Click();
  EXPECT_EQ(skinengine::CurrentSkin(), 19);
  skinengine::LoadSkin(0);
  Destroy();
  Start();
  EXPECT_EQ(skinengine::CurrentSkin(), 19) << "remembered";
  // Showing the login window again keeps the chosen skin.
  skinengine::LoadSkin(4);
  Form1->hide();
  Form1->show();
  EXPECT_EQ(skinengine::CurrentSkin(), 19);
}

TEST_F(SkinWindows, NumberPastTheStoreChangesNothing) {
  Start();
  skinengine::LoadSkin(3);
  const QString sheet = qApp->styleSheet();
  const QColor window = QApplication::palette().color(QPalette::Window);
  // Numbers past either end of the store are ignored: the skin, style sheet and palette stay as
  // skin 3 left them.
  for (int n : {20, 21, 99, -1, -2}) {
    skinengine::LoadSkin(n);
    EXPECT_EQ(skinengine::CurrentSkin(), 3) << n;
    EXPECT_EQ(qApp->styleSheet(), sheet) << n;
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), window) << n;
  }
  // A setting of 20 leaves the engine's skin at the next show of the login window.
  ASSERT_TRUE(CurrentCompanyIni()->WriteValues("Create_Skin", {{"Skin_index", "20"}, {"Skin_name", "x"}}));
  Form1->hide();
  Form1->show();
  EXPECT_EQ(skinengine::CurrentSkin(), 3);
}

TEST_F(SkinWindows, FailedSaveKeepsFileStoreAndSkin) {
  Start();
  // Skin 2 is saved first so the file is in a known state to compare against afterwards.
  Form2->N16Click();
  ASSERT_EQ(skinengine::CurrentSkin(), 2);
  const std::string before = ReadIni();

  // A write past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. With the
  // signal ignored, the write fails with an error instead.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit tiny = old;
  tiny.rlim_cur = before.size();  // the new file is longer: its write fails
  ui::ScriptedMessages msgs;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  Form2->Vista1Click();
  // The old limit is restored straight after the click, so later writes, including those in
  // TearDown, are not capped.
  setrlimit(RLIMIT_FSIZE, &old);

  // The failed save shows exactly one error box, which names the file. The bytes on disk, the
  // values the ini object holds and the running skin all stay at skin 2.
  ASSERT_EQ(msgs.Shown().size(), 1u);
  EXPECT_EQ(msgs.Shown()[0].icon, ui::MsgIcon::Error);
  EXPECT_TRUE(msgs.Shown()[0].text.contains(QStringLiteral("Company_Info.ini")));
  EXPECT_EQ(ReadIni(), before);
  EXPECT_EQ(CurrentCompanyIni()->ReadString("Create_Skin", "Skin_index", ""), "2");
  EXPECT_EQ(CurrentCompanyIni()->ReadString("Create_Skin", "Skin_name", ""), G("黑蓝浮雕"));
  EXPECT_EQ(skinengine::CurrentSkin(), 2);
}

// The whole client takes the skin: style, palette, the main window's own bands and its
// buttons, and the login window.
TEST_F(SkinWindows, WholeClientInEachSkin) {
  Start();
  // Form1 is hidden so that only the main window is on screen. grab still renders the hidden login
  // window further down.
  Form1->hide();
  Form2->show();
  // Each channel must lie within the tolerance. The tests use 8 for the gradient ends, 24 for the
  // button face and 0 for flat faces.
  auto near = [](const QColor& got, skins::Rgb want, int tolerance) {
    const QColor w = QColor::fromRgb(want);
    return std::abs(got.red() - w.red()) <= tolerance && std::abs(got.green() - w.green()) <= tolerance &&
           std::abs(got.blue() - w.blue()) <= tolerance;
  };
  for (const skins::Skin& s : skins::Store()) {
    SCOPED_TRACE(s.name);
    skinengine::LoadSkin(s.number);
    QCoreApplication::processEvents();
    const QImage shot = Form2->grab().toImage();
    EXPECT_TRUE(near(shot.pixelColor(2, 2), s.title.front(), 8)) << "title band, left";
    // x 714 is near the right end of the title band, so it is compared with the last gradient
    // stop.
    EXPECT_TRUE(near(shot.pixelColor(714, 2), s.title.back(), 8)) << "title band, right";
    EXPECT_TRUE(near(shot.pixelColor(99, 300), s.window, 0)) << "window face";
    // The middle of a side button: the face of the skin's own shape.
    const bool jump = s.shape == skins::Shape::Glass || s.shape == skins::Shape::Metal;
    const skins::Rgb face = jump ? s.buttonBottom : skins::Mix(s.buttonTop, s.buttonBottom);
    EXPECT_TRUE(near(shot.pixelColor(Form2->Button1->x() + 5, Form2->Button1->y() + 16), face, 24)) << "button face";
    const QImage strip = Form2->StatusStrip->grab().toImage();
    EXPECT_TRUE(near(strip.pixelColor(strip.width() - 4, 11), s.stripBack, 0)) << "status strip";
    EXPECT_TRUE(near(Form1->grab().toImage().pixelColor(4, 120), s.window, 0)) << "login window";
    // Each shot is saved under its number padded to two digits, from skin_00.png to skin_19.png.
    shot.save(testsupport::GrabPath(QStringLiteral("skin_%1.png").arg(s.number, 2, 10, QLatin1Char('0'))));
  }
  Form2->PageControl1->setCurrentWidget(Form2->TabSheet7);
  // With TabSheet7 in front, three skins are captured and saved as skin_01_lookup.png,
  // skin_09_lookup.png and skin_17_lookup.png.
  for (int n : {1, 9, 17}) {
    skinengine::LoadSkin(n);
    QCoreApplication::processEvents();
    Form2->grab().save(testsupport::GrabPath(QStringLiteral("skin_%1_lookup.png").arg(n, 2, 10, QLatin1Char('0'))));
  }
}

}  // namespace
