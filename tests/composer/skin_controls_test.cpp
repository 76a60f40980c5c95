// The skinned controls: button tones and borders, check box, edit frames, group box,
// and the scroll-bar painter.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app_paths.h"
#include "skin_controls.h"
#include "skin_dialog.h"
#include "skin_test_app.h"
#include "test_support.h"

namespace {

// Tests the skinned controls by painting them and checking single pixels. Button faces are painted
// with PaintSkinButton into a white image. The live controls are placed on a white Host, sent
// events, and grabbed: the button, check box, edits and group box. The scroll-bar tests cover the
// ScrollSkinRect lookup and DrawSkinScrollBar, which copies pieces of a skin image into a target
// rectangle. Px and Rgb drop the alpha byte so colours compare as plain 0xRRGGBB. Ink locates text
// by its dark pixels.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new composer_test::QtEnvironment);

constexpr QRgb kSkin = 0x8CAAE6;  // RGB(140,170,230)

// Masks off alpha so grabbed and painted images compare the same way.
QRgb Px(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }
QRgb Rgb(int r, int g, int b) { return qRgb(r, g, b) & 0xFFFFFF; }

// The background is white, so any pixel the painter leaves alone reads 0xFFFFFF.
QImage Button(const skin::ButtonState& s, QSize size = QSize(75, 21), const QString& text = QStringLiteral("确定")) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  skin::PaintSkinButton(p, QRect(QPoint(0, 0), size), text, skin::DialogFont(), s);
  return img;
}

// Bounding box of the text's dark pixels (every channel below the limit).
QRect Ink(const QImage& img, int below = 110) {
  // Single-pixel rectangles are united, so an empty result means no pixel had all three channels
  // under the limit.
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      if (qRed(c) < below && qGreen(c) < below && qBlue(c) < below) box |= QRect(x, y, 1, 1);
    }
  return box;
}

// A white host so that controls paint over the dialogs' white.
struct Host : QWidget {
  // Both Window and Base are white, so frames and edit interiors paint over white. The dialog font
  // keeps text metrics the same as in the dialogs.
  Host() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(skin::DialogFont());
    resize(400, 300);
  }
};

}  // namespace

TEST(SkinButton, ToneByState) {
  struct Case {
    bool hot, down;
    int rg63, b63;  // tone 63
  };
  // Tone 0 is white in every state. At tone 63, hot gives 240 for red and green instead of 234.
  // Down alone lowers blue to 240, and hot with down gives blue 234.
  const Case cases[] = {{false, false, 234, 243}, {true, false, 240, 243}, {false, true, 234, 240}, {true, true, 240, 234}};
  for (const Case& c : cases) {
    EXPECT_EQ(skin::ButtonTone(0, c.hot, c.down), QColor(255, 255, 255));
    EXPECT_EQ(skin::ButtonTone(63, c.hot, c.down), QColor(c.rg63, c.rg63, c.b63)) << c.hot << c.down;
  }
}

TEST(SkinButton, GradientRowsAndWhiteMargins) {
  // 75 x 21: the face is 2..72 wide and rows 2..19; tone (y * 63) / 17, rows past tone 63 stay white.
  const QImage img = Button({});
  // Face height, 19 - 2. Row y uses tone y * 63 / 17: row 17 gives 63, while row 18 gives 66, past
  // the last tone, so it stays white.
  const int h = 17;
  for (int y = 2; y <= 17; ++y) {
    const QColor want = skin::ButtonTone(y * 63 / h, false, false);
    EXPECT_EQ(img.pixelColor(3, y), want) << "row " << y;
    EXPECT_EQ(img.pixelColor(72, y), want) << "row " << y;
  }
  EXPECT_EQ(Px(img, 3, 18), 0xFFFFFFu) << "tone index above 63";
  EXPECT_EQ(Px(img, 3, 19), 0xFFFFFFu);
  EXPECT_EQ(Px(img, 73, 10), 0xFFFFFFu) << "right of the filled face";
  EXPECT_EQ(Px(img, 0, 10), kSkin) << "rounded frame";
  EXPECT_EQ(Px(img, 74, 10), kSkin);
  EXPECT_EQ(Px(img, 37, 0), kSkin);
  EXPECT_EQ(Px(img, 37, 20), kSkin);
}

TEST(SkinButton, BorderColoursByState) {
  struct Case {
    const char* name;
    skin::ButtonState s;
    bool border;
    QRgb left, right, top, bottom;
  };
  const QRgb hl = Rgb(250, 196, 88), hr = Rgb(251, 202, 106), ht = Rgb(252, 210, 121), hb = Rgb(229, 151, 0);
  const QRgb fl = Rgb(153, 198, 252), fr = Rgb(162, 189, 252), ft = Rgb(162, 201, 255), fb = Rgb(162, 201, 255);
  const Case cases[] = {
      {"plain", {}, false, 0, 0, 0, 0},
      {"default", {false, false, false, true, false}, false, 0, 0, 0, 0},
      {"pressed", {false, false, true, false, false}, false, 0, 0, 0, 0},
      {"hot", {true, false, false, false, false}, true, hl, hr, ht, hb},
      {"focus", {false, true, false, false, false}, true, fl, fr, ft, fb},
      {"focus and hot", {true, true, false, false, false}, true, hl, hr, ht, hb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage img = Button(c.s);
    // Face rectangle (2, 2, 73, 19), right and bottom exclusive.
    const QRgb pen[4] = {Px(img, 2, 10), Px(img, 72, 10), Px(img, 30, 2), Px(img, 30, 19)};
    if (!c.border) {
      // Without a border, the test treats focus, pressed and default as down for the tone. Row 10
      // gives tone 10 * 63 / 17 = 37.
      const bool down = c.s.focus || c.s.pressed || c.s.isDefault;
      EXPECT_EQ(img.pixelColor(2, 10), skin::ButtonTone(10 * 63 / 17, c.s.hot, down));
      // Row 19 would be tone 70, past 63, so it is white.
      EXPECT_EQ(pen[3], 0xFFFFFFu);
      continue;
    }
    EXPECT_EQ(pen[0], c.left);
    // The pens are wide: left covers x 1..3, right 71..72, top rows 1..2 and bottom rows 18..19.
    EXPECT_EQ(Px(img, 1, 10), c.left) << "the left pen is 3 pixels wide";
    EXPECT_EQ(Px(img, 3, 10), c.left);
    EXPECT_EQ(pen[1], c.right);
    EXPECT_EQ(Px(img, 71, 10), c.right);
    EXPECT_EQ(pen[2], c.top);
    EXPECT_EQ(Px(img, 30, 1), c.top);
    EXPECT_EQ(pen[3], c.bottom);
    EXPECT_EQ(Px(img, 30, 18), c.bottom);
  }
}

TEST(SkinButton, PressedTextMovesOneRightAndDown) {
  // Pressed and default draw the same face without a border; only the text moves.
  const QRect up = Ink(Button({false, false, false, true, false}));
  const QRect down = Ink(Button({false, false, true, false, false}));
  ASSERT_FALSE(up.isEmpty());
  // The ink's bounding box moves exactly one pixel right and one down; nothing else in the text
  // changes.
  EXPECT_EQ(down, up.translated(1, 1));
}

TEST(SkinButton, DisabledTextIsEmbossedGrey) {
  const QImage img = Button({false, false, false, false, true});
  // Disabled text has no pixel darker than 100 in all channels but some darker than 140.
  EXPECT_TRUE(Ink(img, 100).isEmpty()) << "no black text";
  const QRect grey = Ink(img, 140);
  ASSERT_FALSE(grey.isEmpty()) << "grey text";
  EXPECT_EQ(img.pixelColor(2, 10), skin::ButtonTone(10 * 63 / 17, false, false)) << "same gradient";
}

TEST(SkinButton, VeryShortOrNarrowButtonsPaint) {
  // Sizes smaller than the two-pixel margins, down to 1x1, must paint without trouble and keep the
  // image size.
  for (QSize s : {QSize(75, 4), QSize(75, 3), QSize(75, 5), QSize(75, 1), QSize(3, 21), QSize(1, 1), QSize(4, 4)}) {
    for (bool hot : {false, true}) {
      const QImage img = Button({hot, true, false, false, false}, s);
      EXPECT_EQ(img.size(), s);
    }
  }
}

TEST(SkinButton, HoverMakesItHotAndLeaveClears) {
  Host host;
  CSkinButton b(QStringLiteral("确定"), &host);
  b.setGeometry(10, 10, 75, 21);
  host.show();
  EXPECT_FALSE(b.Hot());
  // The enter event is sent straight to the button, so no real mouse movement is needed to make it
  // hot.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), b.mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(&b, &enter);
  EXPECT_TRUE(b.Hot());
  const QImage hot = b.grab().toImage();
  // The hot left border colour appears at the face edge after entering.
  EXPECT_EQ(Px(hot, 2, 10), Rgb(250, 196, 88));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&b, &leave);
  EXPECT_FALSE(b.Hot());
  EXPECT_NE(Px(b.grab().toImage(), 2, 10), Rgb(250, 196, 88));
  EXPECT_EQ(b.cursor().shape() == Qt::ArrowCursor, false) << "a hand over the button";
}

TEST(SkinCheckBox, FlatOutlineAfterSystemPainting) {
  Host host;
  CSkinCheckBox c(QStringLiteral("未超出尺寸范围的图片不做质量压缩。"), &host);
  c.setGeometry(10, 10, 228, 15);
  host.show();
  // The sequence goes false, true, false, and a click is sent only when the state must change. The
  // outline is therefore checked after both toggles.
  for (bool checked : {false, true, false}) {
    if (checked != c.isChecked()) {
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(6, 7), c.mapToGlobal(QPointF(6, 7)), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      QMouseEvent release(QEvent::MouseButtonRelease, QPointF(6, 7), c.mapToGlobal(QPointF(6, 7)),
                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(&c, &press);
      QApplication::sendEvent(&c, &release);
    }
    ASSERT_EQ(c.isChecked(), checked);
    const QImage img = c.grab().toImage();
    const int mid = img.height() / 2;
    SCOPED_TRACE(checked);
    EXPECT_EQ(Px(img, 1, mid), kSkin);
    EXPECT_EQ(Px(img, 12, mid), kSkin);
    EXPECT_EQ(Px(img, 6, mid - 6), kSkin);
    EXPECT_EQ(Px(img, 6, mid + 6), kSkin);
    // White at x 0 and 2 around the skin line at x 1 shows the skin outline replaced the system's
    // edge.
    EXPECT_EQ(Px(img, 0, mid), 0xFFFFFFu) << "the white pen covers the system's edge";
    EXPECT_EQ(Px(img, 2, mid), 0xFFFFFFu);
  }
  c.setEnabled(false);
  // The outline must be repainted on the disabled path too.
  EXPECT_EQ(Px(c.grab().toImage(), 1, 7), kSkin) << "drawn again when disabled";
}

TEST(SkinEdits, FrameColours) {
  Host host;
  CBorderEdit line(&host);
  line.setGeometry(10, 10, 60, 21);
  CBorderTextEdit memo(&host);
  memo.setGeometry(10, 40, 200, 100);
  CFlatEdit flat(&host);
  flat.setGeometry(10, 150, 200, 80);
  flat.setPlainText(QStringLiteral("文本"));
  host.show();
  const QRgb light = Rgb(239, 243, 255);
  // Line and multi-line edits share one frame: a light outer ring and a skin ring just inside it.
  for (QWidget* w : {static_cast<QWidget*>(&line), static_cast<QWidget*>(&memo)}) {
    const QImage img = w->grab().toImage();
    const int mx = img.width() / 2, my = img.height() / 2;
    EXPECT_EQ(Px(img, 0, my), light);
    EXPECT_EQ(Px(img, 1, my), kSkin);
    EXPECT_EQ(Px(img, mx, 0), light);
    EXPECT_EQ(Px(img, mx, 1), kSkin);
    EXPECT_EQ(Px(img, mx, img.height() - 1), light);
    EXPECT_EQ(Px(img, mx, img.height() - 2), kSkin);
  }
  const QImage img = flat.grab().toImage();
  // The flat edit keeps its three outer pixels white on the left, top and right edges.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Px(img, i, 40), 0xFFFFFFu);
    EXPECT_EQ(Px(img, 100, i), 0xFFFFFFu);
    EXPECT_EQ(Px(img, img.width() - 1 - i, 40), 0xFFFFFFu);
  }
}

TEST(SkinGroupBox, ClosedFrameGapAndDisabledColours) {
  Host host;
  CSkinGroupBox bare(&host);
  bare.setGeometry(10, 10, 200, 80);
  CSkinGroupBox titled(QStringLiteral("图像最大尺寸"), &host);
  titled.setGeometry(10, 100, 269, 95);
  host.show();

  const QImage b = bare.grab().toImage();
  // Without a caption the frame is closed on all four sides.
  for (QPoint p : {QPoint(0, 0), QPoint(100, 0), QPoint(0, 40), QPoint(199, 40), QPoint(100, 79)})
    EXPECT_EQ(Px(b, p.x(), p.y()), kSkin) << "closed frame at " << p.x() << "," << p.y();

  int start = 0, e = 0, y = 0;
  // CaptionSpan gives the gap's start x, its width e, and the y of the top frame line. The checks
  // below use e as a width, not an end.
  titled.CaptionSpan(&start, &e, &y);
  EXPECT_EQ(start, 8);
  ASSERT_GT(e, 40);
  const QImage t = titled.grab().toImage();
  EXPECT_EQ(Px(t, 0, y), kSkin);
  EXPECT_EQ(Px(t, start - 1, y), kSkin);
  // Inside the caption gap no pixel is frame colour.
  for (int x = start + 1; x < start + e; ++x) EXPECT_NE(Px(t, x, y), kSkin) << "gap at " << x;
  EXPECT_EQ(Px(t, start + e + 1, y), kSkin);
  EXPECT_EQ(Px(t, 268, y), kSkin);
  EXPECT_EQ(Px(t, 0, 94), kSkin);
  EXPECT_EQ(Px(t, 150, 0), 0xFFFFFFu) << "no line at the top with a caption";
  // The caption's dark text lies in the band from start, width e, height 2y + 2.
  EXPECT_FALSE(Ink(t.copy(start, 0, e, 2 * y + 2), 100).isEmpty()) << "black caption in the gap";

  titled.setEnabled(false);
  const QImage d = titled.grab().toImage();
  // Disabled frames turn pure blue, and the caption is no longer drawn black.
  EXPECT_EQ(Px(d, 0, 50), Rgb(0, 0, 255));
  EXPECT_EQ(Px(d, 268, 50), Rgb(0, 0, 255));
  EXPECT_TRUE(Ink(d.copy(start, 0, e, 2 * y + 2), 100).isEmpty()) << "embossed, not black";
  t.save(testsupport::GrabPath(QStringLiteral("composer_groupbox.png")));
}

TEST(SkinScrollBar, SkinRectangles) {
  struct Case {
    int bar, state, entry;
    QRect want;
  };
  const Case cases[] = {
      {0, 0, 0, {0, 0, 18, 18}},      {0, 0x40, 1, {18, 19, 18, 18}}, {0, 1, 5, {54, 38, 9, 18}},
      {0, 0, 2, {0, 83, 1, 18}},      {1, 0, 3, {0, 112, 18, 1}},     {1, 0x40, 6, {126, 28, 18, 1}},
      {1, 1, 0, {108, 0, 18, 18}},    {1, 1, 7, {126, 47, 18, 9}},    {0, 0x41, 0, {18, 0, 18, 18}},
      {0, 0, 4, {}},                  {2, 0, 0, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(skin::ScrollSkinRect(c.bar, c.state, c.entry), c.want) << c.bar << "/" << c.state << "/" << c.entry;
}

TEST(SkinScrollBar, ResultsAndThumbPieces) {
  // A skin image whose thumb pieces have their own colours.
  QImage skinImg(160, 120, QImage::Format_RGB32);
  skinImg.fill(Qt::black);
  {
    QPainter p(&skinImg);
    p.fillRect(54, 0, 9, 18, Qt::red);     // horizontal normal: left end
    p.fillRect(63, 0, 1, 18, Qt::green);   // middle
    p.fillRect(64, 0, 8, 18, Qt::blue);    // right end from 63
    p.fillRect(126, 19, 18, 9, Qt::red);   // vertical hot: top
    p.fillRect(126, 28, 18, 1, Qt::green);
    p.fillRect(126, 29, 18, 8, Qt::blue);
    p.fillRect(100, 100, 18, 18, Qt::yellow);  // size box
  }
  QImage out(100, 100, QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  skin::ScrollBarDraw d;
  d.dc = &p;

  // Draw stage 1 returns 4 without checking the bar. Bar 2 returns 0.
  d.drawStage = 1;
  EXPECT_EQ(skin::DrawSkinScrollBar(0, d, skinImg), 4);
  d.drawStage = 0;
  d.bar = 2;
  EXPECT_EQ(skin::DrawSkinScrollBar(0, d, skinImg), 0);

  d.bar = 0;
  d.item = 5;
  d.rc = QRect(0, 0, 100, 18);
  // A horizontal thumb 100 wide is built from its left end, a stretched middle and its right end.
  // This shows as red at x 4, green at x 50 and blue at x 95.
  EXPECT_EQ(skin::DrawSkinScrollBar(0, d, skinImg), 4);
  d.bar = 1;
  d.state = 0x40;
  d.rc = QRect(0, 20, 18, 80);
  EXPECT_EQ(skin::DrawSkinScrollBar(0, d, skinImg), 4);
  // Bar 3 copies the 18x18 box at (100, 100), yellow here, into its rectangle.
  d.bar = 3;
  d.rc = QRect(50, 50, 30, 30);
  EXPECT_EQ(skin::DrawSkinScrollBar(0, d, skinImg), 4);
  // Painting is ended before pixels are read, so every draw has reached the image.
  p.end();

  EXPECT_EQ(Px(out, 4, 9), Rgb(255, 0, 0));
  EXPECT_EQ(Px(out, 50, 9), Rgb(0, 255, 0));
  EXPECT_EQ(Px(out, 95, 9), Rgb(0, 0, 255));
  EXPECT_EQ(Px(out, 9, 24), Rgb(255, 0, 0));
  EXPECT_EQ(Px(out, 9, 60), Rgb(0, 255, 0));
  EXPECT_EQ(Px(out, 9, 96), Rgb(0, 0, 255));
  EXPECT_EQ(Px(out, 65, 65), Rgb(255, 255, 0));

  d.bar = 0;
  d.dc = nullptr;
  EXPECT_EQ(skin::DrawSkinScrollBar(0, d, QImage()), 4) << "without a skin nothing is drawn";
}
