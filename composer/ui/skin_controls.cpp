/*
 * Draws the composer's skinned controls by hand. Buttons get a gradient face and a coloured rim,
 * edits and text boxes a two-ring frame, and check boxes a redrawn square. Group boxes get a gap
 * in the frame for the caption, and scroll bar parts are cut from a skin image. The skin namespace
 * holds the drawing functions, while each widget class gathers its hover, focus, press and enabled
 * state and calls them from its paint handler. CBorderTextEdit also keeps its text within a byte
 * limit counted in GBK, with each line break as two bytes. It rejects typed input that would go
 * over the limit and trims pastes to fit.
 */
#include "skin_controls.h"

#include <QEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QStyleOptionButton>
#include <QTextBlock>

#include "gbk.h"
#include "skin_dialog.h"

namespace skin {
namespace {

QColor SkinColour() { return QColor::fromRgb(kSkinRgb); }

struct BorderPens {
  QColor left, right, top, bottom;
};
const BorderPens kHotPens = {QColor(250, 196, 88), QColor(251, 202, 106), QColor(252, 210, 121),
                             QColor(229, 151, 0)};
const BorderPens kFocusPens = {QColor(153, 198, 252), QColor(162, 189, 252), QColor(162, 201, 255),
                               QColor(162, 201, 255)};

// Text drawn grey with a white shadow, as disabled text is.
void DrawEmbossed(QPainter& dc, const QRect& box, int flags, const QString& text) {
  dc.setPen(Qt::white);
  dc.drawText(box.translated(1, 1), flags, text);
  dc.setPen(QColor(128, 128, 128));
  dc.drawText(box, flags, text);
}

}  // namespace

// i runs from 0 to 63 down the face. Red and green fall by i/3, or by i/4 when hot. Blue falls by
// i/5 when raised, and by i/4 (i/3 when hot) when down. Example: i = 63, not hot, not down gives
// (234, 234, 243).
QColor ButtonTone(int i, bool hot, bool down) {
  const int rg = 255 - (hot ? i / 4 : i / 3);
  const int b = 255 - (down ? (hot ? i / 3 : i / 4) : i / 5);
  return QColor(rg, rg, b);
}

void PaintSkinButton(QPainter& dc, const QRect& item, const QString& text, const QFont& font,
                     const ButtonState& s) {
  dc.save();
  dc.setRenderHint(QPainter::Antialiasing, false);
  dc.setPen(SkinColour());
  dc.setBrush(Qt::white);
  dc.drawRoundedRect(item.adjusted(0, 0, -1, -1), 2, 2);

  // Focus and default status draw the face in its pressed tones just as a real press does; only a
  // real press also shifts the text.
  const bool down = s.focus || s.pressed || s.isDefault;
  // The face: the item less the edge width (2) on every side; right and bottom exclusive.
  const int left = item.left() + 2, top = item.top() + 2;
  const int right = item.left() + item.width() - 2, bottom = item.top() + item.height() - 2;
  const int h = bottom - top, w = right - left;
  if (h > 0) {  // a button too short for a face has no gradient
    for (int y = top; y <= h + 2; ++y) {
      // Maps the row onto the 0–63 tone range against the face height; any row whose index falls
      // outside that range is skipped.
      const int i = y * 63 / h;
      if (i < 0 || i > 63) continue;
      if (w + 2 > left) dc.fillRect(QRect(left, y, w + 2 - left, 1), ButtonTone(i, s.hot, down));
    }
  }

  // The coloured rim appears only while the button is hot or focused; otherwise only the rounded
  // outline and the face are drawn.
  if (s.hot || s.focus) {
    const BorderPens& p = (s.focus && !s.hot) ? kFocusPens : kHotPens;
    dc.fillRect(QRect(left - 1, top + 1, 3, bottom - 1 - (top + 1)), p.left);
    dc.fillRect(QRect(right - 2, top, 3, bottom - 1 - top), p.right);
    dc.fillRect(QRect(left - 1, top - 1, right - 1 - (left - 1), 2), p.top);
    dc.fillRect(QRect(left, bottom - 1, right - 1 - left, 2), p.bottom);
  }

  dc.setFont(font);
  const int flags = Qt::TextShowMnemonic | Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
  const QSize ext = QFontMetrics(font).size(flags, text);
  // The text is centred on the face, and a press moves it one pixel right and down.
  int x = (left + right) / 2 - ext.width() / 2;
  int y = (top + bottom) / 2 - ext.height() / 2;
  if (s.pressed) {
    ++x;
    ++y;
  }
  const QRect box(x, y, ext.width(), ext.height());
  if (s.disabled) {
    DrawEmbossed(dc, box, flags, text);
  } else {
    dc.setPen(Qt::black);
    dc.drawText(box, flags, text);
  }
  dc.restore();
}

// Both rings are drawn in the outer colour, then the inner ring is drawn again in the inner
// colour. Right and bottom are pulled in by one because a one-pixel pen covers one pixel past the
// rectangle's width.
void PaintEditFrame(QPainter& dc, const QRect& r, const QColor& outer, const QColor& inner) {
  dc.save();
  dc.setRenderHint(QPainter::Antialiasing, false);
  dc.setBrush(Qt::NoBrush);
  dc.setPen(outer);
  dc.drawRect(r.adjusted(0, 0, -1, -1));
  dc.drawRect(r.adjusted(1, 1, -2, -2));
  dc.setPen(inner);
  dc.drawRect(r.adjusted(1, 1, -2, -2));
  dc.restore();
}

// Returns the source rectangle in the skin image for one scroll bar part. The bar (0 or 1) picks
// the first or last three rows. State bit 0x40 picks the hot row, otherwise the lowest bit picks
// the pressed row. Entry 4 has no column, so entries 5 to 7 move down one column; any other bar or
// entry gives an empty rectangle.
QRect ScrollSkinRect(int bar, int state, int entry) {
  // Rows: horizontal normal, hot, pressed; vertical normal, hot, pressed.
  // Columns: entries 0, 1, 2, 3, 5, 6, 7.
  static const int kTable[6][7][4] = {
      {{0, 0, 18, 18}, {0, 19, 18, 18}, {0, 83, 1, 18}, {0, 83, 1, 18}, {54, 0, 9, 18}, {63, 0, 1, 18}, {63, 0, 9, 18}},
      {{18, 0, 18, 18}, {18, 19, 18, 18}, {4, 83, 1, 18}, {4, 83, 1, 18}, {54, 19, 9, 18}, {63, 19, 1, 18}, {63, 19, 9, 18}},
      {{36, 0, 18, 18}, {36, 19, 18, 18}, {4, 83, 1, 18}, {4, 83, 1, 18}, {54, 38, 9, 18}, {63, 38, 1, 18}, {63, 38, 9, 18}},
      {{72, 0, 18, 18}, {72, 19, 18, 18}, {0, 112, 18, 1}, {0, 112, 18, 1}, {126, 0, 18, 9}, {126, 9, 18, 1}, {126, 9, 18, 9}},
      {{90, 0, 18, 18}, {90, 19, 18, 18}, {4, 83, 18, 1}, {4, 83, 18, 1}, {126, 19, 18, 9}, {126, 28, 18, 1}, {126, 28, 18, 9}},
      {{108, 0, 18, 18}, {108, 19, 18, 18}, {4, 83, 18, 1}, {4, 83, 18, 1}, {126, 38, 18, 9}, {126, 47, 18, 1}, {126, 47, 18, 9}},
  };
  if (bar != 0 && bar != 1) return QRect();
  // col is computed before the entry check but is used only after that check passes.
  int col = entry <= 3 ? entry : entry - 1;
  if (entry < 0 || entry == 4 || entry > 7) return QRect();
  // Example: bar 1 with state 0x41 takes row 3 + 1 = 4, because bit 0x40 is tested before the
  // lowest bit.
  int row = bar * 3 + ((state & 0x40) ? 1 : (state & 1) ? 2 : 0);
  const int* e = kTable[row][col];
  return QRect(e[0], e[1], e[2], e[3]);
}

// Returns 4 for every part it draws or skips, and 0 only for a bar other than 0, 1 or 3. Stage 1
// returns 4 before anything else.
int DrawSkinScrollBar(int /*code*/, const ScrollBarDraw& d, const QImage& skin) {
  if (d.drawStage == 1) return 4;
  const bool draw = d.dc && !skin.isNull();
  if (d.bar == 3) {
    if (draw) d.dc->drawImage(d.rc, skin, QRect(100, 100, 18, 18));
    return 4;
  }
  if (d.bar != 0 && d.bar != 1) return 0;
  if (!draw) return 4;
  const QRect& rc = d.rc;
  // Item 5 is drawn in three pieces along the bar: 9-pixel end caps from entries 5 and 7, and
  // entry 6 stretched between them. Example: a bar-0 rectangle 100 wide gets caps of 9 and a
  // middle of 82.
  if (d.item == 5) {
    const QRect a = ScrollSkinRect(d.bar, d.state, 5), m = ScrollSkinRect(d.bar, d.state, 6),
                b = ScrollSkinRect(d.bar, d.state, 7);
    if (d.bar == 0) {
      d.dc->drawImage(QRect(rc.left(), rc.top(), 9, rc.height()), skin, a);
      d.dc->drawImage(QRect(rc.left() + 9, rc.top(), rc.width() - 18, rc.height()), skin, m);
      d.dc->drawImage(QRect(rc.left() + rc.width() - 9, rc.top(), 9, rc.height()), skin, b);
    } else {
      d.dc->drawImage(QRect(rc.left(), rc.top(), rc.width(), 9), skin, a);
      d.dc->drawImage(QRect(rc.left(), rc.top() + 9, rc.width(), rc.height() - 18), skin, m);
      d.dc->drawImage(QRect(rc.left(), rc.top() + rc.height() - 9, rc.width(), 9), skin, b);
    }
    return 4;
  }
  const QRect src = ScrollSkinRect(d.bar, d.state, d.item);
  // Entries with no cell in the table draw nothing but still return 4.
  if (!src.isNull()) d.dc->drawImage(rc, skin, src);
  return 4;
}

}  // namespace skin

// ---- button ----

CSkinButton::CSkinButton(QWidget* parent) : QPushButton(parent) { setCursor(skin::HandCursor()); }

CSkinButton::CSkinButton(const QString& text, QWidget* parent) : CSkinButton(parent) { setText(text); }

void CSkinButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  skin::ButtonState s;
  s.hot = m_bHot;
  // Every flag is read fresh on each paint; only hover is tracked by the class itself.
  s.focus = hasFocus();
  s.pressed = isDown();
  s.isDefault = isDefault();
  s.disabled = !isEnabled();
  skin::PaintSkinButton(p, rect(), text(), font(), s);
}

void CSkinButton::enterEvent(QEnterEvent* e) {
  // Qt passes no hover flag to paintEvent, so entering and leaving keep m_bHot and request a
  // repaint.
  m_bHot = true;
  update();
  QPushButton::enterEvent(e);
}

void CSkinButton::leaveEvent(QEvent* e) {
  m_bHot = false;
  update();
  QPushButton::leaveEvent(e);
}

// ---- check box ----

CSkinCheckBox::CSkinCheckBox(QWidget* parent) : QCheckBox(parent) {}

CSkinCheckBox::CSkinCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

// Paints over the style's own box. A 3-pixel white square covers the native frame, then a
// one-pixel skin-coloured square follows the same path at x 1 to 12, 12 pixels tall around the
// middle.
void CSkinCheckBox::paintEvent(QPaintEvent* e) {
  QCheckBox::paintEvent(e);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  const int mid = height() / 2;
  const QPolygon square({QPoint(1, mid - 6), QPoint(1, mid + 6), QPoint(12, mid + 6), QPoint(12, mid - 6),
                         QPoint(1, mid - 6)});
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.drawPolyline(square);
  p.setPen(QPen(QColor::fromRgb(skin::kSkinRgb), 1));
  p.drawPolyline(square);
}

void CSkinCheckBox::mousePressEvent(QMouseEvent* e) {
  // Each press, release or enable change asks for a full repaint so the overdrawn square is
  // redrawn together with the style's box.
  update();
  QCheckBox::mousePressEvent(e);
}

void CSkinCheckBox::mouseReleaseEvent(QMouseEvent* e) {
  update();
  QCheckBox::mouseReleaseEvent(e);
}

void CSkinCheckBox::changeEvent(QEvent* e) {
  QCheckBox::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) update();
}

// ---- edits ----

CBorderEdit::CBorderEdit(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  setTextMargins(3, 2, 3, 2);
}

void CBorderEdit::SetDigitsOnly() {
  // The validator is parented to the edit, so it is deleted together with the edit.
  setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
}

void CBorderEdit::paintEvent(QPaintEvent* e) {
  QLineEdit::paintEvent(e);
  QPainter p(this);
  skin::PaintEditFrame(p, rect(), QColor(239, 243, 255), QColor::fromRgb(skin::kSkinRgb));
}

CBorderTextEdit::CBorderTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setFrameShape(QFrame::NoFrame);
  setViewportMargins(3, 3, 3, 3);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  connect(this, &QPlainTextEdit::textChanged, this, &CBorderTextEdit::OnChanged);
}

// Unicode line and paragraph separators become \n first, so every kind of break ends up as a
// single \r\n.
QString CBorderTextEdit::CrLfText() const {
  QString t = toPlainText();
  t.replace(QChar(0x2028), QChar('\n'));
  t.replace(QChar(0x2029), QChar('\n'));
  t.replace(QChar('\n'), QStringLiteral("\r\n"));
  return t;
}

void CBorderTextEdit::SetText(const QString& text) {
  // m_bReverting keeps OnChanged from checking text set by code against the limit. m_lastText is
  // then read back from the widget and becomes the baseline for the next check.
  m_bReverting = true;
  setPlainText(text);
  m_bReverting = false;
  m_lastText = toPlainText();
}

// The encoded text counts one byte per \n and the break count adds the second, matching the \r\n
// that CrLfText produces. Example: "a\nb" encodes to 3 bytes, plus 1 for the break, giving 4.
int CBorderTextEdit::GbkBytes(const QString& text) {
  QString t = text;
  t.replace(QChar(0x2028), QChar('\n'));
  t.replace(QChar(0x2029), QChar('\n'));
  const int breaks = static_cast<int>(t.count(QChar('\n')));
  std::string out;
  if (gbk::FromUnicode(t, &out)) return static_cast<int>(out.size()) + breaks;
  int n = 0;  // a character GBK cannot hold: counted as two bytes (refused later)
  for (QChar c : t) {
    if (c.isLowSurrogate()) continue;
    n += c == '\n' ? 2 : c.unicode() < 0x80 ? 1 : 2;
  }
  return n;
}

void CBorderTextEdit::OnChanged() {
  if (m_bReverting) return;
  const QString now = toPlainText();
  if (m_nLimit > 0) {
    const int bytes = GbkBytes(now);
    // Text is reverted only when it is over the limit and also larger than before, so deleting
    // from text that is already too long still works. Example: with limit 10, going from 12 bytes
    // to 11 is kept.
    if (bytes > m_nLimit && bytes > GbkBytes(m_lastText)) {
      // Refuse the input, as a limited edit control does.
      const int pos = std::max(0, textCursor().position() - static_cast<int>(now.size() - m_lastText.size()));
      m_bReverting = true;
      setPlainText(m_lastText);
      QTextCursor c = textCursor();
      c.setPosition(std::min(pos, static_cast<int>(m_lastText.size())));
      setTextCursor(c);
      m_bReverting = false;
      return;
    }
  }
  m_lastText = now;
}

// Pastes the longest leading part of the clipboard text that fits. The room is the limit minus the
// text outside the selection, because the selection will be replaced. The first character that
// does not fit ends the paste, even if shorter ones follow. Surrogate pairs are measured and taken
// as one piece.
void CBorderTextEdit::insertFromMimeData(const QMimeData* source) {
  // Without a limit, or without text in the data, the base class inserts everything unchanged.
  if (m_nLimit <= 0 || !source || !source->hasText()) return QPlainTextEdit::insertFromMimeData(source);
  QString selected = textCursor().selectedText();
  const int base = GbkBytes(toPlainText()) - GbkBytes(selected);
  int room = m_nLimit - base;
  QString in = source->text();
  QString part;
  for (int i = 0; i < in.size(); ++i) {
    int len = (i + 1 < in.size() && in[i].isHighSurrogate()) ? 2 : 1;
    const int need = GbkBytes(in.mid(i, len));
    if (need > room) break;
    room -= need;
    part += in.mid(i, len);
    i += len - 1;
  }
  if (!part.isEmpty()) textCursor().insertText(part);
}

bool CBorderTextEdit::event(QEvent* e) {
  const bool r = QPlainTextEdit::event(e);
  // The frame is painted after the base class handles the paint, so it lies on top of whatever the
  // base drew.
  if (e->type() == QEvent::Paint) {
    QPainter p(this);
    skin::PaintEditFrame(p, rect(), QColor(239, 243, 255), QColor::fromRgb(skin::kSkinRgb));
  }
  return r;
}

CFlatEdit::CFlatEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setFrameShape(QFrame::NoFrame);
  setViewportMargins(3, 3, 3, 3);
  // Read-only with both scroll bars off: a display box that is never typed into or scrolled by the
  // user.
  setReadOnly(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

bool CFlatEdit::event(QEvent* e) {
  const bool r = QPlainTextEdit::event(e);
  if (e->type() == QEvent::Paint) {
    QPainter p(this);
    // The two white frames cover the three outermost pixel rings, hiding any edge the base class
    // drew.
    skin::PaintEditFrame(p, rect(), Qt::white, Qt::white);
    skin::PaintEditFrame(p, rect().adjusted(1, 1, -1, -1), Qt::white, Qt::white);
  }
  return r;
}

// ---- group box ----

CSkinGroupBox::CSkinGroupBox(QWidget* parent) : QGroupBox(parent), m_clrFrame(QColor::fromRgb(skin::kSkinRgb)) {
  m_fontCaption.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("WenQuanYi Micro Hei")});
  m_fontCaption.setPixelSize(11);  // 8 points
  m_fontCaption.setWeight(QFont::Normal);
  // Mouse events pass through the box to the widgets behind it, so the frame never takes a click.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

CSkinGroupBox::CSkinGroupBox(const QString& title, QWidget* parent) : CSkinGroupBox(parent) { setTitle(title); }

namespace {
// The caption is measured in the paint context's font, the 16-pixel system font.
QFont MeasureFont(const QFont& base) {
  QFont f = base;
  f.setPixelSize(16);
  return f;
}
}  // namespace

// The caption, padded with a space on each side, is measured in a 16-pixel font. Its width is
// scaled by the fixed factor to give the gap width. The line sits at half the measured height from
// the top, minus one; for example, height 19 at top 0 gives y 8.
void CSkinGroupBox::CaptionSpan(int* start, int* width, int* lineY) const {
  const QRect r = rect();
  const QString text = QStringLiteral(" %1 ").arg(title());
  const QFontMetrics fm(MeasureFont(font()));
  const int cx = fm.horizontalAdvance(text), cy = fm.height();
  const int e = static_cast<int>(cx * 0.7407407407407407);
  *width = e;
  *lineY = cy / 2 + r.top() - 1;
  const Qt::Alignment a = alignment() & Qt::AlignHorizontal_Mask;
  const int rr = r.left() + r.width() - 1;
  // Right alignment ends the gap m_nMargin before the right edge, left alignment starts it
  // m_nMargin after the left edge, and centring uses half of what is left of the width.
  if (a & Qt::AlignRight)
    *start = rr - m_nMargin - e;
  else if (a & Qt::AlignHCenter)
    *start = (rr - r.left() - e) / 2;
  else
    *start = r.left() + m_nMargin;
}

void CSkinGroupBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QRect r = rect();
  const int L = r.left(), T = r.top(), R = r.left() + r.width() - 1, B = r.top() + r.height() - 1;
  // A disabled box draws its frame in pure blue rather than the skin colour.
  p.setPen(QPen(isEnabled() ? m_clrFrame : QColor(0, 0, 255), 1, Qt::SolidLine, Qt::SquareCap));
  p.setBrush(Qt::NoBrush);
  // Without a title the frame is a closed rectangle. With one, the frame starts at the gap's left
  // end, runs around the box and stops at the gap's right end.
  if (title().isEmpty()) {
    p.drawPolyline(QPolygon({QPoint(L, T), QPoint(L, B), QPoint(R, B), QPoint(R, T), QPoint(L, T)}));
    return;
  }
  int start = 0, e = 0, y = 0;
  CaptionSpan(&start, &e, &y);
  p.drawPolyline(QPolygon({QPoint(start, y), QPoint(L, y), QPoint(L, B), QPoint(R, B), QPoint(R, y),
                           QPoint(start + e, y)}));
  // A line drawn to a point stops short of it: the gap's far end stays clear.
  if (start + e > L && start + e < R) {
    p.setPen(Qt::white);
    p.drawPoint(start + e, y);
  }

  const QString text = QStringLiteral(" %1 ").arg(title());
  p.setFont(m_fontCaption);
  const int cy = QFontMetrics(MeasureFont(font())).height();
  // Enabled captions are centred vertically on the line, raised by m_nTextOffset, in an unclipped
  // box of zero height. Disabled captions are embossed, white under grey one pixel apart, across
  // the full measured height.
  if (isEnabled()) {
    p.setPen(m_clrText);
    p.drawText(QRect(start, y - m_nTextOffset, e, 0),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
  } else {
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic;
    p.setPen(Qt::white);
    p.drawText(QRect(start + 1, y - cy / 2 + 1, e, cy), flags, text);
    p.setPen(QColor(128, 128, 128));
    p.drawText(QRect(start, y - cy / 2, e, cy), flags, text);
  }
}
