// The flat icon button: colour slots, bitmaps with their transparent colour, the states it
// draws, the cursor and double clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app_paths.h"
#include "icon_button.h"
#include "resources.h"
#include "skin_test_app.h"

namespace {

// gtest takes ownership of the environment and runs its SetUp before the first test. The pointer
// is kept only so that the registration happens during static initialisation.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new composer_test::QtEnvironment);

// Registered in the same way as the environment above, so it is set up before any test below loads
// a resource bitmap.
const auto* kArt = ::testing::AddGlobalTestEnvironment(new composer_test::SourceArtFolder);

// A parent painted red, so that what shows through can be seen.
class RedParent : public QWidget {
 protected:
  // Every pixel of the parent is red, so a red pixel in a Shot can only have come through the
  // button from the parent.
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
};

void Hover(QWidget* w) {
  // An enter event at (2, 2) sets the button's hover state without a real pointer. Both positions
  // are mapped to global coordinates, as a real event would carry them.
  QEnterEvent e(QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), w->mapToGlobal(QPointF(2, 2)));
  QApplication::sendEvent(w, &e);
}

void Click(QWidget* w, QEvent::Type type) {
  const QPointF at(3, 3);
  const bool release = type == QEvent::MouseButtonRelease;
  // On a release the held-buttons set is NoButton, because the left button is no longer down,
  // while the event's own button stays LeftButton.
  QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, release ? Qt::NoButton : Qt::LeftButton,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// The button as it shows on its parent.
QImage Shot(QWidget* w) {
  QWidget* on = w->parentWidget();
  // Grabbing the parent over the button's geometry keeps whatever the parent painted beneath
  // transparent parts. Converting to RGB32 gives alpha 255, so pixels compare equal to qRgb
  // values.
  return (on ? on->grab(w->geometry()) : w->grab()).toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(IconButton, ColourSlotsAndCursor) {
  CIconButton b;
  EXPECT_EQ(b.SetButtonColor(5, 0x123456), 0);
  EXPECT_EQ(b.ButtonColor(5), 0x123456u);
  const uint32_t before = b.ButtonColor(2);
  // Index 5 is accepted but 6 and -1 are refused with 3, and the refusal leaves slot 2 as it was.
  EXPECT_EQ(b.SetButtonColor(6, 0x00FF00), 3);
  EXPECT_EQ(b.SetButtonColor(-1, 0x00FF00), 3);
  EXPECT_EQ(b.ButtonColor(2), before);
  EXPECT_EQ(b.SetButtonCursor(res::kCurHand), 0);
  EXPECT_TRUE(b.HasButtonCursor());
  EXPECT_EQ(b.cursor().shape(), Qt::BitmapCursor);
  // An unknown cursor id returns 1 and also drops the cursor set before it.
  EXPECT_EQ(b.SetButtonCursor(9999), 1);
  EXPECT_FALSE(b.HasButtonCursor());
  EXPECT_EQ(b.SetButtonCursor(0), 0);
}

TEST(IconButton, BitmapsAndTheirMasks) {
  CIconButton b;
  // Only a resource id is given here, and nothing loads for 4242, yet the call still returns 0 and
  // leaves image 0 null.
  EXPECT_EQ(b.SetButtonBitmaps(4242, 0x00FF00, 0, 0), 0) << "a missing resource is no failure";
  EXPECT_TRUE(b.Image(0).isNull());
  QImage img(3, 1, QImage::Format_RGB32);
  img.setPixel(0, 0, qRgb(0, 255, 0));
  img.setPixel(1, 0, qRgb(10, 20, 30));
  img.setPixel(2, 0, qRgb(0, 254, 0));
  // The key colour 0x00FF00 becomes index 1 in the mask and alpha 0 in the image. Pixel 2 differs
  // by one step of green and stays opaque. A null second image leaves slot 1 empty.
  ASSERT_EQ(b.SetButtonImages(img, 0x00FF00, QImage(), 0), 0);
  EXPECT_EQ(b.Mask(0).pixelIndex(0, 0), 1);
  EXPECT_EQ(b.Mask(0).pixelIndex(1, 0), 0);
  EXPECT_EQ(b.Mask(0).pixelIndex(2, 0), 0) << "only the exact colour is transparent";
  EXPECT_EQ(qAlpha(b.Image(0).pixel(0, 0)), 0);
  EXPECT_EQ(b.Image(0).pixel(1, 0), qRgb(10, 20, 30));
  EXPECT_TRUE(b.Image(1).isNull());
  QImage copy = img;
  QImage mask;
  ASSERT_TRUE(CIconButton::MakeMask(&copy, 0x00FF00, &mask));
  EXPECT_EQ(copy.pixel(0, 0), qRgb(0, 0, 0)) << "masked pixels are blackened in the image";
  EXPECT_EQ(b.SetButtonBitmaps(res::kBmpPlayTimeUp, 0x00FF00, res::kBmpPlayTimeUp, 0x00FF00), 0);
  EXPECT_EQ(b.Image(0).size(), QSize(21, 11));
  EXPECT_EQ(b.Image(1).size(), QSize(21, 11));
}

TEST(IconButton, TransparentBitmapButtonShowsTheParentAndNoBorder) {
  RedParent parent;
  parent.resize(60, 60);
  CIconButton b(&parent);
  // The 21 x 11 image sits in a 31 x 21 button, which leaves a margin of 5 on each side, so image
  // pixel (10, 5) lands at (15, 10).
  b.setGeometry(10, 10, 31, 21);
  QImage img(21, 11, QImage::Format_RGB32);
  img.fill(qRgb(0, 255, 0));
  img.setPixel(10, 5, qRgb(0, 0, 200));
  ASSERT_EQ(b.SetButtonImages(img, 0x00FF00, img, 0x00FF00), 0);
  b.SetTransparent();
  b.SetDrawBorder(false);
  parent.show();
  const QImage idle = Shot(&b);
  EXPECT_EQ(idle.pixel(0, 0), qRgb(255, 0, 0)) << "the parent shows through the background";
  EXPECT_EQ(idle.pixel(5 + 1, 5 + 1), qRgb(255, 0, 0)) << "green pixels show the parent";
  EXPECT_EQ(idle.pixel(5 + 10, 5 + 5), qRgb(0, 0, 200)) << "centred: (31 - 21) / 2, (21 - 11) / 2";
  Hover(&b);
  // Hovering first and then pressing gives the pressed look; the image then moves to (16, 11).
  b.setDown(true);
  const QImage pressed = Shot(&b);
  EXPECT_EQ(pressed.pixel(0, 0), qRgb(255, 0, 0)) << "no border with the border switched off";
  EXPECT_EQ(pressed.pixel(5 + 11, 5 + 6), qRgb(0, 0, 200)) << "pressed: one pixel right and down";
}

TEST(IconButton, PageButtonStates) {
  RedParent parent;
  parent.resize(120, 60);
  CIconButton b(QStringLiteral("第一页"), &parent);
  b.setGeometry(5, 5, 66, 18);
  // Colours are read with red in the low byte. 0xBAE6FC gives red 0xFC = 252, green 0xE6 = 230 and
  // blue 0xBA = 186, which is the orange below. 0xFFEEE1 gives (225, 238, 255), the blue.
  b.SetButtonColor(CIconButton::kBkHover, 0xBAE6FC);
  b.SetButtonColor(CIconButton::kBkOut, 0xFFEEE1);
  b.SetButtonColor(CIconButton::kBkFocus, 0xFFEEE1);
  parent.show();
  const QRgb orange = qRgb(252, 230, 186), blue = qRgb(225, 238, 255);
  const QImage idle = Shot(&b);
  // Away from the pointer the kBkOut colour fills everything, corner included.
  EXPECT_EQ(idle.pixel(1, 1), blue);
  EXPECT_EQ(idle.pixel(0, 0), blue) << "no border away from the pointer";

  Hover(&b);
  EXPECT_TRUE(b.Hovered());
  const QImage hot = Shot(&b);
  EXPECT_EQ(hot.pixel(1, 1), orange);
  const QColor light = QApplication::palette().color(QPalette::Light);
  const QColor dark = QApplication::palette().color(QPalette::Dark);
  EXPECT_EQ(hot.pixel(0, 0), light.rgb()) << "raised: light on top and left";
  // (65, 17) is the last pixel of the 66 x 18 button, on the bottom and right edges of the frame.
  EXPECT_EQ(hot.pixel(65, 17), dark.rgb());

  b.setDown(true);
  const QImage down = Shot(&b);
  EXPECT_EQ(down.pixel(1, 1), orange);
  EXPECT_EQ(down.pixel(0, 0), dark.rgb()) << "sunken: dark on top and left";
  // The text is drawn one pixel lower and to the right.
  auto firstInk = [](const QImage& img, QRgb bg) {
    // The scan starts two pixels in, so the frame is skipped. It returns the first pixel, row by
    // row, that differs from the background, or (-1, -1) when there is none.
    for (int y = 2; y < img.height() - 2; ++y)
      for (int x = 2; x < img.width() - 2; ++x)
        if (img.pixel(x, y) != bg) return QPoint(x, y);
    return QPoint(-1, -1);
  };
  const QPoint inkHot = firstInk(hot, orange), inkDown = firstInk(down, orange);
  ASSERT_NE(inkHot.x(), -1);
  EXPECT_EQ(inkDown, inkHot + QPoint(1, 1));

  // Releasing the button and then leaving it must clear the hover and bring back the kBkOut
  // background.
  b.setDown(false);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&b, &leave);
  EXPECT_FALSE(b.Hovered());
  EXPECT_EQ(Shot(&b).pixel(1, 1), blue);
}

TEST(IconButton, ADoubleClickGivesTwoCommands) {
  CIconButton b;
  b.resize(20, 20);
  b.show();
  int clicks = 0;
  QObject::connect(&b, &QPushButton::clicked, [&] { ++clicks; });
  // Press and release give the first click. The double-click event and its release must give a
  // second one, so a double click is never swallowed.
  Click(&b, QEvent::MouseButtonPress);
  Click(&b, QEvent::MouseButtonRelease);
  Click(&b, QEvent::MouseButtonDblClick);
  Click(&b, QEvent::MouseButtonRelease);
  EXPECT_EQ(clicks, 2);
  // Focus is checked only when the window is active, because an offscreen window may never become
  // active.
  EXPECT_TRUE(b.hasFocus() || !b.isActiveWindow()) << "a click takes the focus";
}

}  // namespace
