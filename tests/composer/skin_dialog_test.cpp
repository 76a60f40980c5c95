// The skinned dialog base: title strip, frame, outline, hot spots and hooks.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "app_paths.h"
#include "skin_dialog.h"
#include "skin_test_app.h"

namespace {

// Registers the environment that creates the one QApplication; gtest runs each registered
// environment's SetUp before any test, so every dialog below has an application to live in.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new composer_test::QtEnvironment);

// Points the application's art folder at the source tree, so TitleBitmap and the rest of the
// skin's art load from there.
const auto* kArt = ::testing::AddGlobalTestEnvironment(new composer_test::SourceArtFolder);

// Probe counts OnCancel and PaintClient calls, so the hooks can be seen firing without the base
// class closing the dialog.
class Probe : public CSkinDialog {
 public:
  // A width of 200 dialog units gives a 300-pixel window (Dlu scales by 1.5). The caption is kept
  // and applied later, in OnInitDialog.
  explicit Probe(int widthDlu = 200, const QString& caption = QString())
      : CSkinDialog(1, QSize(widthDlu, 100)), caption_(caption) {}
  // Replaces the base cancel, so the close spot and Escape only count here and the dialog stays
  // open.
  void OnCancel() override { ++cancels; }
  int cancels = 0;
  int paints = 0;
  bool markClient = false;

 protected:
  // Sets the caption after the base init, which is before the first paint; the caption case
  // depends on that order.
  bool OnInitDialog() override {
    CSkinDialog::OnInitDialog();
    setWindowTitle(caption_);
    return true;
  }
  // When markClient is set, fills a 10x10 red square from (40,60) to (49,69), so reading (45,65)
  // shows whether client painting lands on top of the chrome.
  void PaintClient(QPainter& dc) override {
    ++paints;
    if (markClient) dc.fillRect(40, 60, 10, 10, Qt::red);
  }

 private:
  QString caption_;
};

// Sends a synthetic mouse event straight to the widget. The event's own button is left except on
// moves, and buttons is the held state, so releases pass NoButton.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton) {
  QPointF global = w->mapToGlobal(QPointF(at));
  QMouseEvent e(type, QPointF(at), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Drops the alpha byte, so grabbed pixels compare with plain RGB values.
QRgb Px(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

}  // namespace

// Cases for a 300-pixel width: rows 0 to 28 form the strip. x up to W-50 drags, W-49 to W-27 is a
// dead gap, W-26 to W-2 closes, and the last column W-1 does nothing. Row 29 and below is never a
// hot spot.
TEST(SkinDialog, TitleHitTestTable) {
  const int W = 300;
  struct Case {
    int x, y, want;
  };
  const Case cases[] = {
      {0, 0, skin::kHitDrag},          {W - 50, 28, skin::kHitDrag},   {W - 50, 29, skin::kHitNone},
      {W - 49, 10, skin::kHitNone},    {W - 27, 10, skin::kHitNone},   {W - 26, 28, skin::kHitClose},
      {W - 2, 28, skin::kHitClose},    {W - 14, 0, skin::kHitClose},   {W - 1, 10, skin::kHitNone},
      {W - 26, 29, skin::kHitNone},    {W - 2, 29, skin::kHitNone},    {100, 200, skin::kHitNone},
  };
  for (const Case& c : cases) EXPECT_EQ(skin::TitleHitTest(c.x, c.y, W), c.want) << c.x << "," << c.y;
}

// Row 0 loses four pixels at each side, row 1 loses two, and rows 2 and 3 lose one. From row 4
// down the full width is kept, both bottom corners stay, and x = w lies outside.
TEST(SkinDialog, WindowRegionCutsOnlyTheTopCorners) {
  const int w = 50, h = 40;
  const QRegion r = skin::WindowRegion(w, h);
  struct Case {
    int x, y;
    bool in;
  };
  const Case cases[] = {
      {0, 0, false}, {3, 0, false}, {4, 0, true},  {0, 1, false}, {1, 1, false}, {2, 1, true},
      {0, 2, false}, {0, 3, false}, {1, 2, true},  {0, 4, true},  {w - 1, 0, false}, {w - 4, 0, false},
      {w - 5, 0, true}, {w - 2, 1, false}, {w - 3, 1, true}, {w - 1, 3, false}, {w - 1, 4, true},
      {0, h - 1, true}, {w - 1, h - 1, true}, {w, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(r.contains(QPoint(c.x, c.y)), c.in) << c.x << "," << c.y;
}

TEST(SkinDialog, FramePensAndWhiteInside) {
  Probe d(200);
  d.show();
  const QImage img = d.grab().toImage();
  const int W = img.width(), H = img.height();
  ASSERT_EQ(W, 300);
  // Frame colours from the outermost pixel inward, checked on the left, right and bottom edges.
  const QRgb pens[4] = {qRgb(0, 24, 156), qRgb(0, 48, 198), qRgb(0, 52, 222), qRgb(90, 130, 222)};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Px(img, i, H / 2), pens[i] & 0xFFFFFF) << "left edge";
    EXPECT_EQ(Px(img, W - 1 - i, H / 2), pens[i] & 0xFFFFFF) << "right edge";
    EXPECT_EQ(Px(img, W / 2, H - 1 - i), pens[i] & 0xFFFFFF) << "bottom edge";
  }
  // Four pixels in from an edge is the first pixel inside the four-pixel frame.
  EXPECT_EQ(Px(img, 4, H / 2), 0xFFFFFFu);
  EXPECT_EQ(Px(img, W / 2, H - 5), 0xFFFFFFu);
  EXPECT_EQ(Px(img, W / 2, 28), 0xFFFFFFu) << "the frame's top edges lie under the title strip";
}

TEST(SkinDialog, TitleStripPiecesAndCloseButtonPosition) {
  const QImage& bmp = skin::TitleBitmap();
  ASSERT_EQ(bmp.size(), QSize(618, 28));
  for (int widthDlu : {200, 180}) {  // 300 pixels, and narrower than 300
    SCOPED_TRACE(widthDlu);
    Probe d(widthDlu);
    d.show();
    const QImage img = d.grab().toImage();
    const int W = img.width();
    for (int y : {0, 5, 13, 27}) {
      for (int x = W - 50; x < W; ++x)
        ASSERT_EQ(Px(img, x, y), bmp.pixel(x - (W - 50) + 566, y) & 0xFFFFFF) << "right piece x=" << x;
      // The left piece is copied from column 0 on. Sampling stops at 250 or where the right piece
      // begins, whichever is smaller, e.g. 220 for the 270-pixel window.
      for (int x = 0; x < std::min(250, W - 50); x += 7)
        ASSERT_EQ(Px(img, x, y), bmp.pixel(x, y) & 0xFFFFFF) << "left piece x=" << x;
    }
    // The close button's red face lies between W - 24 and W - 6.
    const QColor face = img.pixelColor(W - 20, 6);
    EXPECT_GT(face.red(), 150);
    EXPECT_LT(face.green(), 100);
    EXPECT_EQ(img.pixelColor(W - 25, 13), bmp.pixelColor(565 + 25 - 24, 13)) << "left of the button is band";
  }
}

TEST(SkinDialog, CaptionIsTheTextOfTheFirstPaint) {
  Probe plain(200);
  plain.show();
  // Crops the 250x28 left part of the strip, where the caption is drawn.
  const QImage none = plain.grab().toImage().copy(0, 0, 250, 28);

  Probe d(200, QStringLiteral("编辑彩信"));
  d.show();
  const QImage first = d.grab().toImage().copy(0, 0, 250, 28);
  EXPECT_NE(first, none) << "the caption is drawn on the strip";
  // A title set after the first paint leaves the strip unchanged, so a caption must be set before
  // the dialog is shown.
  d.setWindowTitle(QStringLiteral("另一个标题"));
  const QImage later = d.grab().toImage().copy(0, 0, 250, 28);
  EXPECT_EQ(later, first) << "a caption set after the first paint is not shown";
}

TEST(SkinDialog, CloseSpotCallsOnCancel) {
  Probe d(200);
  d.show();
  const int W = d.width();
  struct Case {
    QPoint at;
    int cancels;
  };
  // Same points as the hit-test table; one press and release at a close-spot point gives exactly
  // one OnCancel.
  const Case cases[] = {{{W - 26, 28}, 1}, {{W - 2, 28}, 1},  {{W - 2, 0}, 1},   {{W - 26, 29}, 0},
                        {{W - 2, 29}, 0},  {{W - 27, 10}, 0}, {{W - 49, 10}, 0}, {{W - 1, 10}, 0}};
  for (const Case& c : cases) {
    d.cancels = 0;
    Mouse(&d, QEvent::MouseButtonPress, c.at);
    Mouse(&d, QEvent::MouseButtonRelease, c.at, Qt::NoButton);
    EXPECT_EQ(d.cancels, c.cancels) << c.at.x() << "," << c.at.y();
  }
  EXPECT_TRUE(d.isVisible()) << "the override decides whether to close";
  // Escape is routed to the same OnCancel override as the close spot.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  d.cancels = 0;
  QApplication::sendEvent(&d, &esc);
  EXPECT_EQ(d.cancels, 1) << "Escape reaches the same OnCancel";
}

TEST(SkinDialog, BaseCancelEndsTheDialog) {
  // The base OnCancel ends the modal loop with kIdCancel. WhenModal's zero timer fires inside
  // DoModal and presses at (W-10,10), which is inside the close spot.
  CSkinDialog d(1, QSize(200, 100));
  composer_test::WhenModal<CSkinDialog>(
      [](CSkinDialog* w) { Mouse(w, QEvent::MouseButtonPress, QPoint(w->width() - 10, 10)); });
  EXPECT_EQ(d.DoModal(), kIdCancel);
}

TEST(SkinDialog, TitleStripDragsTheWindow) {
  Probe d(200);
  d.show();
  d.move(100, 100);
  const QPoint start = d.pos();
  // Pressing at (20,10) and moving to (50,30) moves the window by the pointer's offset, (30,20).
  Mouse(&d, QEvent::MouseButtonPress, QPoint(20, 10));
  Mouse(&d, QEvent::MouseMove, QPoint(50, 30));
  Mouse(&d, QEvent::MouseButtonRelease, QPoint(50, 30), Qt::NoButton);
  EXPECT_EQ(d.pos(), start + QPoint(30, 20));
  // Below the strip nothing moves.
  const QPoint now = d.pos();
  // y = 40 is below the strip's 29 rows, so neither a drag nor a cancel starts.
  Mouse(&d, QEvent::MouseButtonPress, QPoint(20, 40));
  Mouse(&d, QEvent::MouseMove, QPoint(60, 80));
  Mouse(&d, QEvent::MouseButtonRelease, QPoint(60, 80), Qt::NoButton);
  EXPECT_EQ(d.pos(), now);
  EXPECT_EQ(d.cancels, 0);
}

TEST(SkinDialog, HandCursorOverTheCloseSpotOnly) {
  Probe d(200);
  d.show();
  Mouse(&d, QEvent::MouseMove, QPoint(d.width() - 10, 10), Qt::NoButton);
  // Over the close spot the cursor is a bitmap one; it returns to the arrow elsewhere on the
  // strip.
  EXPECT_EQ(d.cursor().shape(), Qt::BitmapCursor) << "our own hand cursor";
  Mouse(&d, QEvent::MouseMove, QPoint(d.width() / 2, 10), Qt::NoButton);
  EXPECT_EQ(d.cursor().shape(), Qt::ArrowCursor);
}

TEST(SkinDialog, PaintClientAfterTheChromeAndStaticsOnWhite) {
  Probe d(200);
  d.markClient = true;
  // The label spans (20,80) to (139,99). Point (135,82) is inside it but past its text, so it
  // shows the label's own background.
  QLabel label(QStringLiteral("图像宽："), &d);
  label.setGeometry(20, 80, 120, 20);
  d.show();
  const QImage img = d.grab().toImage();
  EXPECT_GT(d.paints, 0);
  EXPECT_EQ(Px(img, 45, 65), qRgb(255, 0, 0) & 0xFFFFFF);
  EXPECT_EQ(Px(img, 135, 82), 0xFFFFFFu) << "the label's background is white";
  // Statics are measured with a 12-pixel font.
  EXPECT_EQ(d.font().pixelSize(), 12);
}

TEST(SkinDialog, DialogUnits) {
  struct Case {
    int dlu, px;
  };
  // Pixels are dialog units times 1.5, rounded half up: 19 gives 28.5, so 29, and 171 gives 256.5,
  // so 257.
  const Case cases[] = {{0, 0}, {1, 2}, {14, 21}, {19, 29}, {50, 75}, {171, 257}, {469, 704}};
  for (const Case& c : cases) EXPECT_EQ(skin::Dlu(c.dlu), c.px) << c.dlu;
}
