// Picture settings: MMSParam.dat, the settings dialog's checks and the settings command.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <fstream>

#include "app_paths.h"
#include "composer_app.h"
#include "composer_dlg.h"
#include "msgbox.h"
#include "msgbox_dlg.h"
#include "picture_settings.h"
#include "safe_file.h"
#include "settings_dlg.h"
#include "skin_test_app.h"
#include "test_support.h"

using composer_test::WhenModal;
using picture_settings::Values;

namespace {

// Tests the picture settings, a set of four values, in three places: their 16-byte file form, the
// settings dialog's checks, and the settings command. Serialize and Parse are checked directly.
// LoadFile and PrepareAppFolder run against a temporary app folder. CSettingsDlg is driven by
// setting its edits' text and clicking OK, while scripted message boxes and prompts record what
// would have been shown. WhenModal registers a callback that drives the dialog once
// RunPictureSettings or the editor's button opens it modally. Before each test the fixture points
// g_strAppFolder at a fresh directory and resets the current values.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new composer_test::QtEnvironment);

// Each int is narrowed to one char, so expected file contents can be spelled byte by byte, e.g.
// 0xA0 becomes a single byte.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// Builds the file bytes for four values with Serialize itself. Cases that use it compare Parse and
// the saved file against the serializer, not against a hand-written layout.
std::string Le(int32_t a, int32_t b, int32_t c, int32_t d) { return picture_settings::Serialize({a, b, c, d}); }

class SettingsFolder : public ::testing::Test {
 protected:
  // g_strAppFolder must be set before any AppFile call resolves a path. The current values are
  // global, so they are reset here to keep one test's settings out of the next.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    g_strAppFolder = dir_.path().toStdString();
    picture_settings::SetCurrent(Values());
  }
  std::string File() const { return AppFile("MMSParam.dat"); }
  void Write(const std::string& data) { ASSERT_TRUE(safefile::WriteFile(File(), data)); }
  std::string Read() const {
    std::string d;
    // ReadFile's result is ignored, so a missing or unreadable file reads as an empty string.
    safefile::ReadFile(File(), &d);
    return d;
  }
  QTemporaryDir dir_;
};

}  // namespace

// Every value takes four bytes, lowest first. The defaults 160, 200, 60, 1 give A0, C8, 3C and 01.
// 800 is 0x320, giving 20 03 00 00, and 0x123 gives 23 01 00 00.
TEST(PictureSettingsFile, SaveWritesSixteenLittleEndianBytes) {
  EXPECT_EQ(picture_settings::Serialize(Values()),
            Bytes({0xA0, 0, 0, 0, 0xC8, 0, 0, 0, 0x3C, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(picture_settings::Serialize({800, 0x123, 100, 0}),
            Bytes({0x20, 0x03, 0, 0, 0x23, 0x01, 0, 0, 0x64, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(PictureSettingsFile, ParseTable) {
  struct Case {
    const char* name;
    std::string data;
    Values want;
  };
  // Parse starts from the defaults and overlays at most the first 16 bytes. It then raises or
  // lowers the first two values into 60..800 and the third into 40..100, and turns any last value
  // but 1 into 0. For example, 801 becomes 800 and -60 becomes 40.
  const Case cases[] = {
      {"empty keeps the defaults", "", {160, 200, 60, 1}},
      {"whole file", Le(320, 240, 75, 0), {320, 240, 75, 0}},
      // Six bytes: the width and the two low bytes of the height (200 = C8 00 00 00).
      {"six bytes overlay the leading bytes", Bytes({0x2C, 0x01, 0, 0, 0x2C, 0x01}), {300, 300, 60, 1}},
      {"one byte", Bytes({0x64}), {100, 200, 60, 1}},
      {"longer file reads the first sixteen", Le(100, 120, 90, 1) + "junk", {100, 120, 90, 1}},
      {"limits stay", Le(60, 800, 40, 1), {60, 800, 40, 1}},
      {"below the ranges is raised", Le(0, 59, 39, 0), {60, 60, 40, 0}},
      {"above the ranges is lowered", Le(801, 100000, 101, 1), {800, 800, 100, 1}},
      {"negative values", Le(-5, -1, -60, -1), {60, 60, 40, 0}},
      {"a flag other than 1 means re-encode", Le(160, 200, 60, 7), {160, 200, 60, 0}},
  };
  for (const Case& c : cases) {
    // The case name is streamed so a failure says which row broke.
    EXPECT_EQ(picture_settings::Parse(c.data), c.want) << c.name;
  }
}

TEST_F(SettingsFolder, LoadTable) {
  // A missing file makes LoadFile return false and leaves the current values as they were.
  EXPECT_FALSE(picture_settings::LoadFile(File())) << "missing file";
  EXPECT_EQ(picture_settings::Current(), Values());

  Write(Le(320, 240, 75, 0));
  EXPECT_TRUE(picture_settings::LoadFile(File()));
  EXPECT_EQ(picture_settings::Current(), (Values{320, 240, 75, 0}));

  // Reset so the six-byte overlay is judged against the defaults, as in the Parse table.
  picture_settings::SetCurrent(Values());
  Write(Bytes({0x2C, 0x01, 0, 0, 0x2C, 0x01}));
  EXPECT_TRUE(picture_settings::LoadFile(File()));
  EXPECT_EQ(picture_settings::Current(), (Values{300, 300, 60, 1}));

  picture_settings::SetCurrent(Values());
  // Loading applies the same limits: 1 and 0 are raised to 60, and 1000 is lowered to 100.
  Write(Le(1, 0, 1000, 1));
  EXPECT_TRUE(picture_settings::LoadFile(File()));
  EXPECT_EQ(picture_settings::Current(), (Values{60, 60, 100, 1}));
}

TEST_F(SettingsFolder, StartUpMakesTheWorkingFolderAndReadsTheFile) {
  Write(Le(320, 240, 75, 0));
  // Creates the MakeTemp working folder and loads MMSParam.dat into the current values. A second
  // call with the folder already there must not fail.
  PrepareAppFolder();
  EXPECT_TRUE(QDir(dir_.filePath("MakeTemp")).exists());
  EXPECT_EQ(picture_settings::Current(), (Values{320, 240, 75, 0}));
  PrepareAppFolder();  // an existing working folder is fine
  EXPECT_TRUE(QDir(dir_.filePath("MakeTemp")).exists());
}

// ---- the dialog ----

namespace {

// The three edits' contents as UTF-8 text; only the fields typed here are checked by the dialog
// tests.
struct Typed {
  const char* width;
  const char* height;
  const char* quality;
};

// Types into the dialog, presses OK and reports what happened.
struct OkResult {
  bool closed = false;
  std::vector<MsgBoxRecord> boxes;
  std::vector<ui::MsgRecord> prompts;
};

// The scripted boxes and prompts are created before the dialog is shown so that everything raised
// by the OK click is captured. They only record while this call runs, so their lists are copied
// out before returning.
OkResult PressOk(CSettingsDlg& dlg, const Typed& t) {
  ScriptedMsgBoxes boxes;
  ui::ScriptedMessages prompts;
  dlg.show();
  dlg.m_edtWidth.setText(QString::fromUtf8(t.width));
  dlg.m_edtHeight.setText(QString::fromUtf8(t.height));
  dlg.m_edtQuality.setText(QString::fromUtf8(t.quality));
  dlg.m_btnOK.click();
  OkResult r;
  // A dialog that accepted the input hides itself, so visibility after the click tells whether OK
  // closed it.
  r.closed = !dlg.isVisible();
  r.boxes = boxes.Shown();
  r.prompts = prompts.Shown();
  return r;
}

// Expected range messages for the size fields and for quality. They are compared exactly, so any
// change to the dialog's wording must be made here too.
const QString kSizeText = QStringLiteral("系统规定：图像长宽尺寸设置均应该在60到800之间！");
const QString kQualityText = QStringLiteral("系统规定：图像质量压缩参数在40到100之间！");

}  // namespace

// Limits are inclusive: 60 and 800 for both size fields, 40 and 100 for quality. The size check
// runs before the quality check, so 50 with quality 30 reports only size. Accepted input closes
// the dialog with kIdOk. Rejected input shows exactly one box and leaves the dialog open.
TEST(SettingsDialog, ChecksAtTheirBoundaries) {
  struct Case {
    Typed typed;
    QString box;  // empty: accepted
  };
  const Case cases[] = {
      {{"60", "60", "40"}, ""},
      {{"800", "800", "100"}, ""},
      {{"59", "200", "60"}, kSizeText},
      {{"160", "59", "60"}, kSizeText},
      {{"801", "200", "60"}, kSizeText},
      {{"160", "801", "60"}, kSizeText},
      {{"160", "200", "39"}, kQualityText},
      {{"160", "200", "101"}, kQualityText},
      {{"160", "200", "-5"}, kQualityText},
      {{"50", "200", "30"}, kSizeText},  // only the size message, it comes first
      {{"0", "0", "0"}, kSizeText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed.width) + "x" + c.typed.height + " q" + c.typed.quality);
    CSettingsDlg dlg;
    OkResult r = PressOk(dlg, c.typed);
    EXPECT_TRUE(r.prompts.empty());
    if (c.box.isEmpty()) {
      EXPECT_TRUE(r.closed);
      EXPECT_TRUE(r.boxes.empty());
      EXPECT_EQ(dlg.result(), kIdOk);
    } else {
      EXPECT_FALSE(r.closed);
      ASSERT_EQ(r.boxes.size(), 1u);
      EXPECT_EQ(r.boxes[0].text, c.box);
      EXPECT_EQ(r.boxes[0].mode, 0);
      EXPECT_EQ(r.boxes[0].title, QStringLiteral("消息提示！"));
    }
    // Each case builds its own dialog; it is hidden before it goes out of scope.
    dlg.hide();
  }
}

// After the width is corrected, the same dialog reports the next failing check. The rejected
// quality text is not replaced by the dialog.
TEST(SettingsDialog, SizeCorrectedThenQualityMessage) {
  CSettingsDlg dlg;
  OkResult first = PressOk(dlg, {"50", "200", "30"});
  ASSERT_EQ(first.boxes.size(), 1u);
  EXPECT_EQ(first.boxes[0].text, kSizeText);
  OkResult second = PressOk(dlg, {"160", "200", "30"});
  ASSERT_EQ(second.boxes.size(), 1u);
  EXPECT_EQ(second.boxes[0].text, kQualityText);
  EXPECT_FALSE(second.closed);
  EXPECT_EQ(dlg.m_edtQuality.text(), QStringLiteral("30")) << "the user's text stays";
  dlg.hide();
}

// Text that is empty, not a number, or past the int range (99999999999) fails before any range
// check. The size fields and the quality field get different prompts.
TEST(SettingsDialog, NotANumberGivesTheStandardPromptOnThatField) {
  struct Case {
    Typed typed;
    QString prompt;
  };
  const Case cases[] = {
      {{"", "200", "60"}, QStringLiteral("请输入一个正整数。")},
      {{"160", "", "60"}, QStringLiteral("请输入一个正整数。")},
      {{"160", "200", ""}, QStringLiteral("请键入一个整数。")},
      {{"160", "200", "6x"}, QStringLiteral("请键入一个整数。")},
      {{"160", "200", "99999999999"}, QStringLiteral("请键入一个整数。")},
  };
  for (const Case& c : cases) {
    CSettingsDlg dlg;
    OkResult r = PressOk(dlg, c.typed);
    EXPECT_FALSE(r.closed);
    EXPECT_TRUE(r.boxes.empty()) << "no range message after a failed exchange";
    ASSERT_EQ(r.prompts.size(), 1u);
    EXPECT_EQ(r.prompts[0].text, c.prompt);
    dlg.hide();
  }
}

// Width receives its text through insert. The test checks only that the minus sign and the letter
// are dropped, not what remains. Quality keeps a typed minus, which is why -5 reaches the range
// check in the table above.
TEST(SettingsDialog, SizeFieldsTakeDigitsOnly) {
  CSettingsDlg dlg;
  dlg.m_edtWidth.setText(QString());
  dlg.m_edtWidth.insert(QStringLiteral("-1a2"));
  EXPECT_FALSE(dlg.m_edtWidth.text().contains('-'));
  EXPECT_FALSE(dlg.m_edtWidth.text().contains('a'));
  dlg.m_edtQuality.setText(QString());
  dlg.m_edtQuality.insert(QStringLiteral("-5"));
  EXPECT_EQ(dlg.m_edtQuality.text(), QStringLiteral("-5")) << "quality is not restricted to digits";
}

TEST_F(SettingsFolder, FirstStartShowsTheDefaults) {
  // With no settings file the dialog must show the defaults. Cancel makes RunPictureSettings
  // return false. The seen flag proves the callback really ran.
  PrepareAppFolder();
  bool seen = false;
  WhenModal<CSettingsDlg>([&](CSettingsDlg* d) {
    seen = true;
    EXPECT_EQ(d->m_edtWidth.text(), QStringLiteral("160"));
    EXPECT_EQ(d->m_edtHeight.text(), QStringLiteral("200"));
    EXPECT_EQ(d->m_edtQuality.text(), QStringLiteral("60"));
    EXPECT_TRUE(d->m_chkKeepSmall.isChecked());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("设置彩信配置信息"));
    d->m_btnCancel.click();
  });
  EXPECT_FALSE(RunPictureSettings());
  EXPECT_TRUE(seen);
}

// OK stores the typed values as current and writes the file in Le form.
TEST_F(SettingsFolder, OkStoresSettingsAndRewritesTheFile) {
  WhenModal<CSettingsDlg>([](CSettingsDlg* d) {
    d->m_edtWidth.setText(QStringLiteral("320"));
    d->m_edtHeight.setText(QStringLiteral("240"));
    d->m_edtQuality.setText(QStringLiteral("75"));
    d->m_chkKeepSmall.setChecked(false);
    d->m_btnOK.click();
  });
  EXPECT_TRUE(RunPictureSettings());
  EXPECT_EQ(picture_settings::Current(), (Values{320, 240, 75, 0}));
  EXPECT_EQ(Read(), Le(320, 240, 75, 0));

  // OK without a change still rewrites the file; the next start reads it.
  ASSERT_TRUE(safefile::WriteFile(File(), "garbage"));
  WhenModal<CSettingsDlg>([](CSettingsDlg* d) { d->m_btnOK.click(); });
  EXPECT_TRUE(RunPictureSettings());
  EXPECT_EQ(Read(), Le(320, 240, 75, 0));
  // Reset first, so the restart can only get 320x240 from the file just written.
  picture_settings::SetCurrent(Values());
  PrepareAppFolder();
  EXPECT_EQ(picture_settings::Current(), (Values{320, 240, 75, 0}));
  // Only files are listed, so the MakeTemp folder does not count; any leftover from writing the
  // file would.
  QDir d(dir_.path());
  EXPECT_EQ(d.entryList(QDir::Files), QStringList{QStringLiteral("MMSParam.dat")}) << "no temporary left";
}

// Cancel, here called directly, discards the typed 700, leaves the loaded values current and
// leaves the file's bytes unchanged.
TEST_F(SettingsFolder, CancelLeavesFileAndSettings) {
  Write(Le(100, 100, 50, 1));
  PrepareAppFolder();
  WhenModal<CSettingsDlg>([](CSettingsDlg* d) {
    d->m_edtWidth.setText(QStringLiteral("700"));
    d->OnCancel();
  });
  EXPECT_FALSE(RunPictureSettings());
  EXPECT_EQ(picture_settings::Current(), (Values{100, 100, 50, 1}));
  EXPECT_EQ(Read(), Le(100, 100, 50, 1));
}

// The save failure is reported in one box, but the accepted values are still applied: g_nMaxWidth
// holds the typed 400.
TEST_F(SettingsFolder, UnwritableFileIsReportedAndSettingsStillHold) {
  // A folder in the file's place cannot be replaced by the rename.
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("MMSParam.dat")));
  ScriptedMsgBoxes boxes;
  WhenModal<CSettingsDlg>([](CSettingsDlg* d) {
    d->m_edtWidth.setText(QStringLiteral("400"));
    d->m_btnOK.click();
  });
  EXPECT_TRUE(RunPictureSettings());
  EXPECT_EQ(g_nMaxWidth, 400);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_TRUE(boxes.Shown()[0].text.startsWith(QStringLiteral("保存图像设置文件MMSParam.dat失败")));
}

// The editor's settings button opens the same modal dialog. The fixture reset the values, so after
// setting only the height the file holds 160, 480, 60, 1.
TEST_F(SettingsFolder, EditorSettingsButtonRunsTheDialog) {
  CComposerDlg editor;
  editor.show();
  EXPECT_EQ(editor.windowTitle(), QStringLiteral("编辑彩信"));
  EXPECT_EQ(editor.size(), QSize(704, 470));
  WhenModal<CSettingsDlg>([](CSettingsDlg* d) {
    d->m_edtHeight.setText(QStringLiteral("480"));
    d->m_btnOK.click();
  });
  editor.m_btnSettings.click();
  EXPECT_EQ(g_nMaxHeight, 480);
  EXPECT_EQ(Read(), Le(160, 480, 60, 1));
  editor.hide();
}

// Sets the dialog's value members directly rather than typing, checks its fixed size and saves the
// picture under GrabPath for viewing.
TEST(SettingsDialog, GrabForALook) {
  CSettingsDlg dlg;
  dlg.m_nWidth = 160;
  dlg.m_nHeight = 200;
  dlg.m_nQuality = 60;
  dlg.m_bKeepSmall = 1;
  dlg.show();
  QImage img = dlg.grab().toImage();
  EXPECT_EQ(img.size(), QSize(317, 257));
  img.save(testsupport::GrabPath(QStringLiteral("composer_settings_dlg.png")));
  dlg.hide();
}
