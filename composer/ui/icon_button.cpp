/*
 * Draws a flat button that keeps its colours as COLORREF values. It can show two keyed images, one
 * while hovered or pressed and another the rest of the time, and a centred text. SetButtonImages
 * turns each image into a mask and an ARGB copy whose key-coloured pixels have alpha 0. The paint
 * routine then chooses a background colour, border and image from the hover flag, the pressed
 * state and focus. The hover flag is set on enter and cleared on leave, on focus loss and when the
 * window is deactivated.
 */
#include "icon_button.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>

#include "resources.h"
#include "skin_dialog.h"

// The low byte is red. For example, 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
QColor FromColorRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

uint32_t ToColorRef(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 | static_cast<uint32_t>(c.blue()) << 16;
}

CIconButton::CIconButton(QWidget* parent) : QPushButton(parent) {
  setFlat(true);
  setAutoDefault(false);
  const QPalette pal = QApplication::palette();
  const uint32_t face = ToColorRef(pal.color(QPalette::Button));
  const uint32_t text = ToColorRef(pal.color(QPalette::ButtonText));
  // Every background slot starts as the palette's button face and every text slot as its button
  // text, so a button with no colours set looks like the system one.
  m_colors = {face, text, face, text, face, text};
}

CIconButton::CIconButton(const QString& text, QWidget* parent) : CIconButton(parent) { setText(text); }

void CIconButton::ClearImages() {
  for (Img& i : m_images) i = Img();
}

bool CIconButton::MakeMask(QImage* image, uint32_t transparent, QImage* mask) {
  if (image->isNull()) return false;
  QImage rgb = image->convertToFormat(QImage::Format_RGB32);
  *mask = QImage(rgb.size(), QImage::Format_Mono);
  if (mask->isNull()) return false;
  mask->setColor(0, qRgb(0, 0, 0));
  mask->setColor(1, qRgb(255, 255, 255));
  // Alpha is masked off on both sides, so only the RGB bytes decide which pixels are transparent.
  const QRgb key = FromColorRef(transparent).rgb() & 0xFFFFFF;
  for (int y = 0; y < rgb.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(rgb.scanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
      const bool clear = (line[x] & 0xFFFFFF) == key;
      mask->setPixel(x, y, clear ? 1 : 0);
      if (clear) line[x] = qRgb(0, 0, 0);
    }
  }
  *image = rgb;
  return true;
}

int CIconButton::SetButtonImages(const QImage& image0, uint32_t transparent0, const QImage& image1,
                                 uint32_t transparent1) {
  // Old images are dropped first, so any early return leaves the button with no images rather than
  // a mix of old and new.
  ClearImages();
  // A null first image is not an error: the button keeps no images and shows only its text and
  // background.
  if (image0.isNull()) {
    update();
    return 0;
  }
  const QImage* sources[2] = {&image0, &image1};
  const uint32_t keys[2] = {transparent0, transparent1};
  for (int i = 0; i < 2; ++i) {
    // A null second image is skipped, and painting then falls back to image 0 in every state.
    if (sources[i]->isNull()) continue;
    if (sources[i]->width() < 1 || sources[i]->height() < 1) {
      // Any failure clears both slots, including an image 0 that was already prepared.
      ClearImages();
      return 1;
    }
    Img& img = m_images[static_cast<size_t>(i)];
    img.image = *sources[i];
    img.transparent = keys[i];
    if (!MakeMask(&img.image, keys[i], &img.mask)) {
      ClearImages();
      return 2;
    }
    // Drawn with alpha: the mask's pixels show the background.
    img.image = img.image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.image.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(img.image.scanLine(y));
      for (int x = 0; x < img.image.width(); ++x)
        if (img.mask.pixelIndex(x, y) == 1) line[x] = 0;
    }
  }
  update();
  return 0;
}

int CIconButton::SetButtonBitmaps(int id0, uint32_t transparent0, int id1, uint32_t transparent1) {
  // An id1 of 0 passes a null image, so the button has no separate image for its normal state.
  return SetButtonImages(res::LoadBitmap(id0), transparent0, id1 ? res::LoadBitmap(id1) : QImage(), transparent1);
}

int CIconButton::SetButtonColor(int slot, uint32_t colour, bool repaint) {
  if (slot < 0 || slot >= kSlotCount) return 3;
  m_colors[static_cast<size_t>(slot)] = colour;
  if (repaint) update();
  return 0;
}

int CIconButton::SetButtonCursor(int cursorId, bool repaint) {
  unsetCursor();
  m_bHasCursor = false;
  int result = 0;
  // Only the hand cursor is supported. Any other nonzero id leaves the cursor unset and returns 1.
  if (cursorId == res::kCurHand) {
    setCursor(skin::HandCursor());
    m_bHasCursor = true;
  } else if (cursorId != 0) {
    result = 1;
  }
  if (repaint) update();
  return result;
}

int CIconButton::SetDrawBorder(bool draw, bool repaint) {
  m_bDrawBorder = draw;
  if (repaint) update();
  return 0;
}

void CIconButton::SetTransparent(bool repaint) {
  m_bTransparent = true;
  if (repaint) update();
}

int CIconButton::DrawBackground(QPainter& dc, const QRect& r) {
  const bool pressed = isDown();
  // Hover or pressed comes first, then focus, then the normal colour. So a focused button that is
  // hovered shows the hover background.
  const uint32_t c = (m_bHover || pressed) ? m_colors[kBkHover] : hasFocus() ? m_colors[kBkFocus] : m_colors[kBkOut];
  dc.fillRect(r, FromColorRef(c));
  return 0;
}

int CIconButton::DrawBorder(QPainter& dc, const QRect& r) {
  const QPalette pal = QApplication::palette();
  const QColor light = pal.color(QPalette::Light), shadow = pal.color(QPalette::Dark);
  // Pressing swaps light and shadow, so the edge looks sunken instead of raised.
  const QColor& topLeft = isDown() ? shadow : light;
  const QColor& bottomRight = isDown() ? light : shadow;
  // The top and left edges stop one pixel short, so the bottom and right edges, drawn after them
  // at full length, own the corners.
  dc.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
  dc.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
  dc.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
  dc.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
  return 0;
}

void CIconButton::paintEvent(QPaintEvent*) {
  QPainter dc(this);
  const QRect item = rect();
  const bool pressed = isDown();
  // The parent's pixels show through where nothing is drawn.
  if (!m_bTransparent) DrawBackground(dc, item);
  // The border is drawn only while pressed or hovered, so an idle button looks flat.
  if (m_bDrawBorder && (pressed || m_bHover)) DrawBorder(dc, item);

  const Img& i0 = m_images[0];
  if (!i0.image.isNull()) {
    // Image 0 is shown while hovered or pressed. Otherwise image 1 is used if it exists, and image
    // 0 if not.
    const Img& i = (m_bHover || pressed) ? i0 : (!m_images[1].image.isNull() ? m_images[1] : i0);
    // The image is centred in the button. For example, a 16-pixel image in a 40-pixel button
    // starts 12 pixels in, and one pixel further in each direction while pressed.
    int x = item.left() + (item.width() - i.image.width()) / 2;
    int y = item.top() + (item.height() - i.image.height()) / 2;
    if (pressed) {
      ++x;
      ++y;
    }
    dc.drawImage(x, y, i.image);
  }
  if (!text().isEmpty()) {
    QRect caption = item;
    if (pressed) caption.translate(1, 1);
    const int flags = Qt::TextWordWrap | Qt::AlignHCenter;
    // The wrapped text's bounding box is measured within the caption and then centred in both
    // directions. The flags alone centre it only horizontally.
    QRect box = dc.fontMetrics().boundingRect(caption, flags, text());
    box.moveTo(caption.left() + (caption.width() - box.width()) / 2,
               caption.top() + (caption.height() - box.height()) / 2);
    dc.setPen(FromColorRef((m_bHover || pressed) ? m_colors[kFgHover] : m_colors[kFgOut]));
    dc.drawText(box, flags, text());
  }
}

void CIconButton::enterEvent(QEnterEvent* e) {
  QPushButton::enterEvent(e);
  // A drag that began elsewhere does not light the button up.
  if ((QApplication::mouseButtons() & Qt::LeftButton) && !m_bHover) return;
  if (!m_bHover) {
    m_bHover = true;
    update();
  }
}

void CIconButton::EndHover() {
  if (!m_bHover) return;
  m_bHover = false;
  update();
}

void CIconButton::leaveEvent(QEvent* e) {
  QPushButton::leaveEvent(e);
  EndHover();
}

void CIconButton::focusOutEvent(QFocusEvent* e) {
  QPushButton::focusOutEvent(e);
  EndHover();
}

void CIconButton::changeEvent(QEvent* e) {
  QPushButton::changeEvent(e);
  // Losing window activation ends the hover, because the leave event may never arrive once another
  // window has the mouse.
  if (e->type() == QEvent::ActivationChange && !isActiveWindow()) EndHover();
}

void CIconButton::mouseDoubleClickEvent(QMouseEvent* e) {
  // A double click is a second press: two clicks, two commands.
  mousePressEvent(e);
}
