/*
 * Turns a skins::Skin into the application's look. PaletteOf maps the skin's colours onto the
 * palette roles of all three colour groups. StyleSheetOf builds the push-button, group-box, tab
 * and tooltip sheet, whose borders and faces depend on the skin's shape. TitleBandSheet and
 * StatusStripSheet style the main window's two named bands. LoadSkin switches to Fusion once,
 * installs the palette and the sheet, records the skin number and restyles the bands of every
 * top-level TForm2.
 */
#include "skin_engine.h"

#include <QApplication>
#include <QColor>
#include <QStyleFactory>
#include <QWidget>

#include "TForm2.h"

namespace skinengine {

namespace {

// Stays -1 until LoadSkin succeeds once.
int g_current = -1;

using skins::Rgb;
using skins::Shape;

QColor Q(Rgb c) { return QColor::fromRgb(c); }
// QColor::name gives the colour as "#rrggbb".
QString H(Rgb c) { return Q(c).name(); }

QString Gradient(const std::vector<Rgb>& stops, bool vertical) {
  QString g = vertical ? QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1") : QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:0");
  // A single stop gives a plain colour, not a gradient.
  if (stops.size() == 1) return H(stops[0]);
  for (size_t i = 0; i < stops.size(); ++i)
    g += QStringLiteral(", stop:%1 %2").arg(static_cast<double>(i) / static_cast<double>(stops.size() - 1), 0, 'f', 2).arg(H(stops[i]));
  return g + QLatin1Char(')');
}

// The button face, and the face while pressed.
QString ButtonFace(const skins::Skin& s, bool pressed) {
  // Pressing swaps the top and bottom colours, so the gradient turns over.
  const Rgb top = pressed ? s.buttonBottom : s.buttonTop;
  const Rgb bottom = pressed ? s.buttonTop : s.buttonBottom;
  const Rgb mid = skins::Mix(top, bottom);
  switch (s.shape) {
    case Shape::Flat:
    case Shape::Pencil:
      // Flat and Pencil use one colour: the mix of the two colours normally, the bottom colour
      // when pressed.
      return H(pressed ? s.buttonBottom : mid);
    case Shape::Glass:
      // Glass runs from top to mid over the upper half, steps sharply to bottom at 0.5, then
      // returns to mid.
      return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:0.49 %2, stop:0.5 %3, stop:1 %2)")
          .arg(H(top), H(mid), H(bottom));
    case Shape::Metal:
      // Metal runs top, bottom, top.
      return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:0.5 %2, stop:1 %1)")
          .arg(H(top), H(bottom));
    default:
      return Gradient({top, bottom}, true);
  }
}

}  // namespace

QPalette PaletteOf(const skins::Skin& s) {
  const QColor window = Q(s.window);
  const QColor button = Q(skins::Mix(s.buttonTop, s.buttonBottom));
  // The constructor derives roles from the two colours; each role is then set explicitly for every
  // group.
  QPalette p(button, window);
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(g, QPalette::Window, window);
    p.setColor(g, QPalette::WindowText, Q(s.windowText));
    p.setColor(g, QPalette::Base, Q(s.base));
    p.setColor(g, QPalette::AlternateBase, Q(s.alternateBase));
    p.setColor(g, QPalette::Text, Q(s.text));
    p.setColor(g, QPalette::Button, button);
    p.setColor(g, QPalette::ButtonText, Q(s.buttonText));
    p.setColor(g, QPalette::Highlight, Q(s.highlight));
    p.setColor(g, QPalette::HighlightedText, Q(s.highlightedText));
    p.setColor(g, QPalette::ToolTipBase, Q(s.base));
    p.setColor(g, QPalette::ToolTipText, Q(s.text));
    p.setColor(g, QPalette::PlaceholderText, Q(s.disabledText));
    p.setColor(g, QPalette::Link, Q(s.highlight));
    p.setColor(g, QPalette::LinkVisited, Q(s.highlight));
    // Light and Midlight are the window colour 125% and 110% lighter; Shadow below is the border
    // colour 150% darker.
    p.setColor(g, QPalette::Light, window.lighter(125));
    p.setColor(g, QPalette::Midlight, window.lighter(110));
    p.setColor(g, QPalette::Mid, Q(skins::Mix(s.window, s.border)));
    p.setColor(g, QPalette::Dark, Q(s.border));
    p.setColor(g, QPalette::Shadow, Q(s.border).darker(150));
  }
  // Disabled controls sit on the window colour in the dimmed text.
  for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, r, Q(s.disabledText));
  // Set after the loop, so these disabled values replace the ones the loop gave.
  p.setColor(QPalette::Disabled, QPalette::Button, window);
  return p;
}

QString StyleSheetOf(const skins::Skin& s) {
  const QString radius = QString::number(s.radius);
  QString border = QStringLiteral("1px solid %1").arg(H(s.border));
  if (s.shape == Shape::Emboss)
    border = QStringLiteral("2px solid; border-color: %1 %2 %2 %1").arg(Q(s.buttonTop).lighter(160).name(), H(s.border));
  else if (s.shape == Shape::Glow)
    border = QStringLiteral("1px solid %1").arg(H(s.accent));
  QString sheet =
      QStringLiteral(
          "QPushButton { color: %1; background: %2; border: %3; border-radius: %4px; padding: 0 4px; }"
          "QPushButton:hover { border-color: %5; }"
          "QPushButton:pressed { background: %6; }"
          "QPushButton:disabled { color: %7; background: %8; border: 1px solid %9; }")
          .arg(H(s.buttonText), ButtonFace(s, false), border, radius,
               s.shape == Shape::Glow ? H(s.buttonText) : H(s.accent), ButtonFace(s, true), H(s.disabledText),
               H(s.window), H(skins::Mix(s.border, s.window)));
  if (s.shape == Shape::Emboss)
    sheet += QStringLiteral("QPushButton:pressed { border-color: %2 %1 %1 %2; }")
                 .arg(Q(s.buttonTop).lighter(160).name(), H(s.border));
  sheet += QStringLiteral(
               "QGroupBox { border: 1px %1 %2; border-radius: %3px; margin-top: 8px; }"
               "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; color: %4; }"
               "QTabWidget::pane { border: 1px solid %2; }"
               "QToolTip { color: %5; background: %6; border: 1px solid %2; }")
               .arg(s.shape == Shape::Pencil ? QStringLiteral("dashed") : QStringLiteral("solid"), H(s.border),
                    radius, H(s.windowText), H(s.text), H(s.base));
  return sheet;
}

QString TitleBandSheet(const skins::Skin& s) {
  return QStringLiteral("#TitleBand { background: %1; } #TitleBand QLabel { color: %2; background: transparent; }")
      .arg(Gradient(s.title, false), H(s.titleText));
}

QString StatusStripSheet(const skins::Skin& s) {
  return QStringLiteral("#StatusStrip { background: %1; border: 1px solid %2; } #StatusStrip QLabel { color: %3; }")
      .arg(H(s.stripBack), H(s.border), H(s.stripText));
}

int CurrentSkin() { return g_current; }

void SkinBands(TForm2* main, const skins::Skin& s) {
  // The band is looked up here only once the main window has built it.
  if (!main->TitleBand) return;  // not built yet: it takes the skin when it is
  // Polished first: a band not yet polished would keep drawing the sheet it was built with.
  main->ensurePolished();
  main->TitleBand->setStyleSheet(TitleBandSheet(s));
  main->StatusStrip->setStyleSheet(StatusStripSheet(s));
}

void LoadSkin(int n) {
  const skins::Skin* s = skins::Find(n);
  if (!s) return;
  // Static, so the style check and any switch happen only on the first successful load.
  static bool fusion = false;
  if (!fusion) {
    // Made and every widget polished anew only where the desktop's own style is another.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
      QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    fusion = true;
  }
  QApplication::setPalette(PaletteOf(*s));
  qApp->setStyleSheet(StyleSheetOf(*s));
  g_current = n;
  // Only top-level TForm2 windows get their bands restyled.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* main = dynamic_cast<TForm2*>(w)) SkinBands(main, *s);
}

}  // namespace skinengine
