/*
 * Provides a scroll bar that offers the whole bar, and then each of its parts, to customDraw. If
 * customDraw is empty, or answers anything but 4 for the whole-bar pass, the stock QScrollBar
 * painting runs. Otherwise each part goes to the handler, and any part it leaves is drawn flat by
 * DrawFlatPart or by the style with only that subcontrol. Mouse tracking keeps m_nHot up to date
 * for the hover state, and SetMinThumbSize installs a KitStyle proxy that fixes the bar's
 * thickness and its minimum thumb length. ScrollSkinImage paints its skin picture once.
 */
#include "cool_scrollbar.h"

#include "skin_dialog.h"

#include <QApplication>
#include <QStyleFactory>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

struct Part {
  int item;
  QStyle::SubControl control;
};
// Maps each kit item code to its style subcontrol. ItemAt returns the first match in this order,
// and painting follows the same order, so the thumb is drawn last.
const Part kParts[] = {{CCoolScrollBar::kPageUp, QStyle::SC_ScrollBarSubPage},
                       {CCoolScrollBar::kPageDown, QStyle::SC_ScrollBarAddPage},
                       {CCoolScrollBar::kLineUp, QStyle::SC_ScrollBarSubLine},
                       {CCoolScrollBar::kLineDown, QStyle::SC_ScrollBarAddLine},
                       {CCoolScrollBar::kThumb, QStyle::SC_ScrollBarSlider}};

// Fills a rounded cell with a diagonal gradient, from a face 15% lighter at the top left to the
// face itself at the bottom right. The half-pixel inset keeps the 1 px edge inside r.
void Cell(QPainter& p, const QRect& r, const QColor& face, const QColor& edge) {
  QLinearGradient g(r.topLeft(), r.bottomRight());
  g.setColorAt(0, face.lighter(115));
  g.setColorAt(1, face);
  p.setPen(edge);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

// dir: 0 left, 1 right, 2 up, 3 down.
void Arrow(QPainter& p, const QRect& r, int dir, const QColor& face, const QColor& edge) {
  // The tip of the triangle sits 3 px ahead of the centre, and its 8 px base sits 2 px behind it.
  Cell(p, r, face, edge);
  const QPointF c = QRectF(r).center();
  QPolygonF t;
  if (dir == 0) t << QPointF(c.x() - 3, c.y()) << QPointF(c.x() + 2, c.y() - 4) << QPointF(c.x() + 2, c.y() + 4);
  if (dir == 1) t << QPointF(c.x() + 3, c.y()) << QPointF(c.x() - 2, c.y() - 4) << QPointF(c.x() - 2, c.y() + 4);
  if (dir == 2) t << QPointF(c.x(), c.y() - 3) << QPointF(c.x() - 4, c.y() + 2) << QPointF(c.x() + 4, c.y() + 2);
  if (dir == 3) t << QPointF(c.x(), c.y() + 3) << QPointF(c.x() - 4, c.y() - 2) << QPointF(c.x() + 4, c.y() - 2);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 70, 140));
  p.drawPolygon(t);
}

// The application's style with the kit's bar size and the bar's minimum thumb.
class KitStyle : public QProxyStyle {
 public:
  KitStyle(QStyle* base, int minThumb) : QProxyStyle(base), minThumb_(minThumb) {}
  int pixelMetric(PixelMetric m, const QStyleOption* opt, const QWidget* w) const override {
    // A minimum of 0 or less leaves the base style's own thumb minimum in place. The thickness is
    // always kBarSize.
    if (m == PM_ScrollBarSliderMin && minThumb_ > 0) return minThumb_;
    if (m == PM_ScrollBarExtent) return CCoolScrollBar::kBarSize;
    return QProxyStyle::pixelMetric(m, opt, w);
  }

 private:
  int minThumb_;
};

}  // namespace

const QImage& ScrollSkinImage() {
  // Built once as a white 144×118 image. For each of three states, st selects the face colour and
  // steps the arrows across in 18 px columns, while the two plain-cell columns at x 54 and x 126
  // step down in 19 px rows. For example, state 2's up arrow lands at (108, 0).
  static const QImage img = [] {
    QImage s(144, 118, QImage::Format_RGB32);
    s.fill(Qt::white);
    QPainter p(&s);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor faces[3] = {QColor(214, 226, 250), QColor(236, 222, 170), QColor(180, 200, 240)};
    const QColor edge = QColor::fromRgb(skin::kSkinRgb);
    for (int st = 0; st < 3; ++st) {
      Arrow(p, QRect(18 * st, 0, 18, 18), 0, faces[st], edge);
      Arrow(p, QRect(18 * st, 19, 18, 18), 1, faces[st], edge);
      Arrow(p, QRect(72 + 18 * st, 0, 18, 18), 2, faces[st], edge);
      Arrow(p, QRect(72 + 18 * st, 19, 18, 18), 3, faces[st], edge);
      Cell(p, QRect(54, 19 * st, 18, 18), faces[st], edge);
      Cell(p, QRect(126, 19 * st, 18, 18), faces[st], edge);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, 83, 24, 18), QColor(240, 244, 252));
    p.fillRect(QRect(0, 112, 18, 1), QColor(240, 244, 252));
    p.fillRect(QRect(100, 100, 18, 18), QColor(240, 244, 252));
    return s;
  }();
  return img;
}

CCoolScrollBar::CCoolScrollBar(Qt::Orientation orientation, int controlId, QWidget* parent)
    : QScrollBar(orientation, parent), m_nId(controlId) {
  // Tracking delivers mouse moves even with no button pressed, which hover highlighting needs.
  setMouseTracking(true);
}

void CCoolScrollBar::SetStyle(int style) {
  m_nStyle = style;
  update();
}

void CCoolScrollBar::SetMinThumbSize(int pixels) {
  m_nMinThumb = pixels;
  // The proxy wraps a style of its own kind, so the bar keeps the look of the others.
  auto* proxy = new KitStyle(QStyleFactory::create(QApplication::style()->name()), pixels);
  proxy->setParent(this);
  QStyle* old = style();
  setStyle(proxy);
  // Only a previous style that this bar owns is deleted; the application's style is never touched.
  if (old && old->parent() == this) old->deleteLater();
  // The extent metric changes the size hint, so the layout has to be told.
  updateGeometry();
  update();
}

QSize CCoolScrollBar::sizeHint() const {
  const QSize s = QScrollBar::sizeHint();
  // Keeps the length from the base hint and fixes the thickness at kBarSize.
  return orientation() == Qt::Horizontal ? QSize(s.width(), kBarSize) : QSize(kBarSize, s.height());
}

int CCoolScrollBar::ItemAt(const QPoint& pt) const {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  for (const Part& part : kParts)
    if (style()->subControlRect(QStyle::CC_ScrollBar, &opt, part.control, this).contains(pt)) return part.item;
  return -1;
}

void CCoolScrollBar::mouseMoveEvent(QMouseEvent* e) {
  const int hot = ItemAt(e->position().toPoint());
  // Repaints only when the part under the mouse changes. The base handler still runs so that
  // dragging works.
  if (hot != m_nHot) {
    m_nHot = hot;
    update();
  }
  QScrollBar::mouseMoveEvent(e);
}

void CCoolScrollBar::leaveEvent(QEvent* e) {
  // Clears the hover state so that no part stays highlighted once the mouse has left.
  m_nHot = -1;
  update();
  QScrollBar::leaveEvent(e);
}

void CCoolScrollBar::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  skin::ScrollBarDraw d;
  d.drawStage = kPrePaint;
  d.dc = &p;
  d.rc = rect();
  // bar is 0 for horizontal and 1 for vertical.
  d.bar = orientation() == Qt::Horizontal ? 0 : 1;
  if (!customDraw || customDraw(m_nId, kCustomDraw, d) != 4) {
    // The base paintEvent opens its own painter on this widget, so this one is ended first to
    // avoid two active painters.
    p.end();
    QScrollBar::paintEvent(e);
    return;
  }
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  for (const Part& part : kParts) {
    d.drawStage = kItemPrePaint;
    d.item = part.item;
    d.rc = style()->subControlRect(QStyle::CC_ScrollBar, &opt, part.control, this);
    // A part the style gives no room, such as the page areas when the thumb fills the groove, is
    // not offered.
    if (d.rc.isEmpty()) continue;
    const bool pressed = (part.item == kThumb && isSliderDown()) ||
                         ((opt.activeSubControls & part.control) && (opt.state & QStyle::State_Sunken));
    // The state is 1 when pressed, 0x40 when hovered and 0 otherwise. If the handler answers 4 for
    // a part, it has drawn that part itself.
    d.state = pressed ? 1 : m_nHot == part.item ? 0x40 : 0;
    if (customDraw(m_nId, kCustomDraw, d) == 4) continue;
    if (m_nStyle == kFlat) {
      DrawFlatPart(p, d.rc, part.item, pressed);
      continue;
    }
    // The copy lists only this subcontrol, so the style draws just this part.
    QStyleOptionSlider one = opt;
    one.subControls = part.control;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &one, &p, this);
  }
}

// Page areas are plain fills, Midlight normally and Dark when pressed. Line buttons and the thumb
// get a Button fill, Mid when pressed, and a Shadow outline. The arrow's half-size a is a quarter
// of the bar's thickness, so a 9 px bar gives a = 2.25, with the tip a ahead of the centre and the
// base a/2 behind it. kLineUp points up or left; the other line button points the other way.
void CCoolScrollBar::DrawFlatPart(QPainter& p, const QRect& r, int item, bool pressed) const {
  const QPalette& pal = palette();
  if (item == kPageUp || item == kPageDown) {
    p.fillRect(r, pressed ? pal.color(QPalette::Dark) : pal.color(QPalette::Midlight));
    return;
  }
  p.fillRect(r, pressed ? pal.color(QPalette::Mid) : pal.color(QPalette::Button));
  p.setPen(pal.color(QPalette::Shadow));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r.adjusted(0, 0, -1, -1));
  if (item == kThumb) return;
  const bool vertical = orientation() == Qt::Vertical;
  const QPointF c = QRectF(r).center();
  const qreal a = (vertical ? r.width() : r.height()) / 4.0;
  QPolygonF t;
  const bool back = item == kLineUp;
  if (vertical)
    t << QPointF(c.x(), c.y() + (back ? -a : a)) << QPointF(c.x() - a, c.y() + (back ? a : -a) / 2)
      << QPointF(c.x() + a, c.y() + (back ? a : -a) / 2);
  else
    t << QPointF(c.x() + (back ? -a : a), c.y()) << QPointF(c.x() + (back ? a : -a) / 2, c.y() - a)
      << QPointF(c.x() + (back ? a : -a) / 2, c.y() + a);
  p.setPen(Qt::NoPen);
  p.setBrush(pal.color(QPalette::ButtonText));
  p.drawPolygon(t);
}
