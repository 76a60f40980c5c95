#pragma once
// The skin's controls. Each keeps its standard behaviour and paints itself in the skin.
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>

class QPainter;

namespace skin {

// What one drawing of a skinned push button depends on.
struct ButtonState {
  bool hot = false;       // the mouse rests over the button
  bool focus = false;
  bool pressed = false;
  bool isDefault = false;
  bool disabled = false;
};

// Paints a skinned push button into item (the button's own rectangle, at 0,0).
void PaintSkinButton(QPainter& dc, const QRect& item, const QString& text, const QFont& font,
                     const ButtonState& s);

// The gradient tone i (0..63) of a button face.
QColor ButtonTone(int i, bool hot, bool down);

// Paints the two edit frames: outer 2-pixel ring, then a 1-pixel ring one pixel in.
void PaintEditFrame(QPainter& dc, const QRect& r, const QColor& outer, const QColor& inner);

// Custom drawing of a skinned scroll bar part. Returns 4 (default drawing skipped) or 0.
struct ScrollBarDraw {
  int drawStage = 0;  // 1: before painting
  QPainter* dc = nullptr;
  QRect rc;           // the part
  int item = 0;       // 0, 1 arrows; 2, 3 page areas; 5 thumb
  int state = 0;      // 0x40 hot, 1 pressed
  int bar = 0;        // 0 horizontal, 1 vertical, 3 size box
};
// Where entry (0..3, 5..7) of a bar's state lies in the skin image; empty when unknown.
QRect ScrollSkinRect(int bar, int state, int entry);
// Draws from skin; with a null skin nothing is drawn (the caller lets its style draw).
int DrawSkinScrollBar(int code, const ScrollBarDraw& d, const QImage& skin);

}  // namespace skin

class CSkinButton : public QPushButton {
  Q_OBJECT
 public:
  explicit CSkinButton(QWidget* parent = nullptr);
  CSkinButton(const QString& text, QWidget* parent);
  bool Hot() const { return m_bHot; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  bool m_bHot = false;
};

class CSkinCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit CSkinCheckBox(QWidget* parent = nullptr);
  CSkinCheckBox(const QString& text, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;
};

// Single-line edit with the skin's two-tone frame.
class CBorderEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit CBorderEdit(QWidget* parent = nullptr);
  // Accept digits only, as a number edit does.
  void SetDigitsOnly();

 protected:
  void paintEvent(QPaintEvent* e) override;
};

// The multi-line form of CBorderEdit. Hands out text with CR LF line ends and can be
// limited to a number of GBK bytes of input (a line break counts as CR LF).
class CBorderTextEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit CBorderTextEdit(QWidget* parent = nullptr);
  QString CrLfText() const;
  // Sets the text from the program; the input limit does not apply to it.
  void SetText(const QString& text);
  void SetLimitBytes(int bytes) { m_nLimit = bytes; }
  int LimitBytes() const { return m_nLimit; }
  // GBK bytes the text takes, line breaks as CR LF.
  static int GbkBytes(const QString& text);
  // A paste is cut to what still fits, whole characters only.
  void insertFromMimeData(const QMimeData* source) override;

 protected:
  bool event(QEvent* e) override;

 private:
  void OnChanged();
  int m_nLimit = 0;  // 0: no limit
  QString m_lastText;
  bool m_bReverting = false;
};

// Read-only multi-line text whose frame is painted white.
class CFlatEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit CFlatEdit(QWidget* parent = nullptr);

 protected:
  bool event(QEvent* e) override;
};

class CSkinGroupBox : public QGroupBox {
  Q_OBJECT
 public:
  explicit CSkinGroupBox(QWidget* parent = nullptr);
  CSkinGroupBox(const QString& title, QWidget* parent);
  // Where the caption's gap in the top line starts and how wide it is; the line's y.
  void CaptionSpan(int* start, int* width, int* lineY) const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QFont m_fontCaption;
  QColor m_clrFrame;
  QColor m_clrText = Qt::black;
  int m_nTextOffset = 0;
  int m_nMargin = 8;
};
